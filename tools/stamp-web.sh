#!/bin/bash
# Writes the site's service worker: SITE/sw.js from SW_SOURCE, with the
# site's version (a digest of every other file in SITE) and the list of
# those files to keep, each with its SHA-256 and size, so that any change to
# the site is a new version and the worker keeps only the build's own bytes.
#
#   tools/stamp-web.sh SITE SW_SOURCE
set -euo pipefail
export LC_ALL=C
site=${1:?usage: stamp-web.sh SITE SW_SOURCE}
source=${2:?usage: stamp-web.sh SITE SW_SOURCE}
[[ -d "$site" && -f "$site/index.html" ]] || { echo "stamp-web: $site holds no site" >&2; exit 1; }
[[ -f "$source" ]] || { echo "stamp-web: no $source" >&2; exit 1; }
mapfile -t files < <(cd "$site" && find . -maxdepth 1 -type f ! -name sw.js ! -name '*.new' -printf '%P\n' | sort)
list=
for f in "${files[@]}"; do
  [[ "$f" =~ ^[A-Za-z0-9._-]+$ ]] || { echo "stamp-web: '$f': a site file's name is letters, digits, '.', '_' and '-'" >&2; exit 1; }
  sum=$(sha256sum <"$site/$f" | cut -c1-64)
  size=$(stat -c %s "$site/$f")
  name=$f
  [[ "$f" == index.html ]] && name=./
  list+="${list:+, }'$name': ['$sum', $size]"
done
version=$(cd "$site" && sha256sum "${files[@]}" | sha256sum | cut -c1-16)
sed -e "s|^const VERSION = .*|const VERSION = '$version';|" \
    -e "s|^const FILES = .*|const FILES = { $list };|" "$source" > "$site/sw.js.new"
grep -q "^const VERSION = '$version';" "$site/sw.js.new" || { echo "stamp-web: $source has no VERSION line" >&2; exit 1; }
grep -q "^const FILES = { '" "$site/sw.js.new" || { echo "stamp-web: $source has no FILES line" >&2; exit 1; }
mv "$site/sw.js.new" "$site/sw.js"
