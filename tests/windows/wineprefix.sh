#!/bin/bash
# Makes the Wine prefix the Windows tests share, once per build:
#   wineprefix.sh DIR
# A prefix that finished before is used as it is.
set -u
xs_name=wineprefix
. "$(dirname "$0")/../support/xsession.sh"
. "$(dirname "$0")/wine.sh"
need_wine
prefix=${1:?usage: wineprefix.sh DIR}
[[ -f "$prefix/.bk-ready" ]] && exit 0
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
use_prefix "$prefix"
start=$(now_ms)
# No display needed: nothing here opens a window.
if ! env -u DISPLAY timeout 120 wine wineboot -i >"$prefix.log" 2>&1 || ! timeout 60 wineserver -w; then
  echo "wineprefix: wineboot failed"
  cat "$prefix.log"
  exit 1
fi
touch "$prefix/.bk-ready"
echo "wineprefix: $prefix made in $(($(now_ms) - start)) ms"
