#!/bin/bash
# Builds the browser version into build-web/ and writes the site, ready for
# any static web server, to build-web/site/:
#   index.html, blueknight.js, blueknight.wasm, blueknight.data (the pictures
#   and sounds), audio-worklet.js, favicon.svg
# The pictures and sounds come from the native make-assets (build-web/native).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-web

if [[ "${1:-}" != "--no-deps" ]]; then bash tools/install-deps.sh --web; fi

# Debian's emcc runs its JavaScript tools with the system's node, which must
# find the modules the package brings along.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

cmake -S . -B "$out/native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBK_TESTS=OFF >/dev/null
cmake --build "$out/native" --target make-assets blueknight-sim
mkdir -p "$out/assets"
"$out/native/bin/make-assets" "$out/assets" >/dev/null

emcmake cmake -S . -B "$out/wasm" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBK_TESTS=OFF \
  -DBK_WEB_ASSETS="$out/assets" >/dev/null
cmake --build "$out/wasm"

site=$out/site
rm -rf "$site.new"
mkdir -p "$site.new"
cp "$out/wasm/bin/blueknight.js" "$out/wasm/bin/blueknight.wasm" "$out/wasm/bin/blueknight.data" \
   "$site.new/"
cp platform/web/index.html platform/web/audio-worklet.js platform/web/favicon.svg "$site.new/"
rm -rf "$site"
mv "$site.new" "$site"
echo "build-web: the site is in $site ($(du -sk "$site" | cut -f1) KB)"
