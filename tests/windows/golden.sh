#!/bin/bash
# The golden key scripts through the Windows simulator under Wine: every
# trace byte for byte the checked-in one (made by the Linux simulator), as a
# file and, for one script, through standard output with the keys on
# standard input (no line-end translation either way).
#   golden.sh SIM.exe ASSET_DIR GOLDEN_DIR     (BK_WINE_PREFIX set)
set -u
xs_name=windows-golden
. "$(dirname "$0")/../support/xsession.sh"
. "$(dirname "$0")/wine.sh"
. "$(dirname "$0")/../support/golden.sh"
sim=${1:?usage: golden.sh SIM.exe ASSET_DIR GOLDEN_DIR}
assets=${2:?} golden=${3:?}
need_wine
need_file "$sim" "Windows simulator"
make_work "the traces written under Wine"
own_prefix

check_golden "$golden" "$assets" wine "$sim"

# Standard input and output are bytes too.
first=$(ls "$golden"/*.keys | head -n1)
name=$(basename "$first" .keys)
opts=$(sed -n '1s/^# sim://p' "$first")
# shellcheck disable=SC2086
timeout 120 wine "$sim" --dir "$assets" --keys - --trace - $opts <"$first" >"$work/stdout.jsonl" 2>"$work/stdout.err"
cmp -s "$work/stdout.jsonl" "$golden/$name.jsonl" ||
  fail "$name through standard input and output: the trace differs (line ends translated?)"

# A game shared by the page's link (one Chromium packed) read by the
# Windows simulator's zlib: the hunter game's trace.
link=$(head -n1 "$golden/../../platform/data/chromium-link.txt")
opts=$(sed -n '1s/^# sim://p' "$golden/hunter.keys")
# shellcheck disable=SC2086
timeout 120 wine "$sim" --dir "$assets" --link "https://games.example.org/blueknight/#$link" \
  --trace "$work/link.jsonl" $opts 2>"$work/link.err"
cmp -s "$work/link.jsonl" "$golden/hunter.jsonl" ||
  fail "the hunter game's link: the trace differs ($(head -c 300 "$work/link.err"))"

if ((failed)); then
  echo "windows-golden: FAILED"
  exit 1
fi
echo "windows-golden: $checked traces identical, $name through standard streams, and a shared link"
