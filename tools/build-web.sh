#!/bin/bash
# Builds the browser version and writes the site, ready for any static web
# server, to build-web/site/:
#   index.html, blueknight.js, blueknight.wasm, blueknight.data (the pictures
#   and sounds), the page's scripts (page.js, sound.js, game.js),
#   audio-worklet.js, favicon.svg; the touch controls (touch.js,
#   touch.css) and gamepads (pads.js); for the page as an app that plays
#   offline, manifest.webmanifest, its icons and the service worker sw.js
#   (stamped with this build's version and file list)
#
#   tools/build-web.sh [--no-deps]
#
# --no-deps: skip tools/install-deps.sh --web (the tests have run it).
# BK_WEB_OUT=DIR builds into DIR instead of build-web/; BK_MAKE_ASSETS=PATH
# takes that native make-assets instead of building one in DIR/native.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${BK_WEB_OUT:-build-web}")

if [[ "${1:-}" != "--no-deps" ]]; then bash tools/install-deps.sh --web; fi
for tool in emcmake emcc cmake ninja; do
  command -v $tool >/dev/null || { echo "build-web: $tool is missing (tools/install-deps.sh --web)" >&2; exit 1; }
done

# Debian's emcc runs its JavaScript tools with the node on the PATH, which
# must find the modules the package brings along.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# The pictures and sounds: generated natively, packed into the site.
make_assets=${BK_MAKE_ASSETS:-}
if [[ -z "$make_assets" ]]; then
  cmake -S . -B "$out/native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBK_TESTS=OFF >/dev/null
  cmake --build "$out/native" --target make-assets
  make_assets=$out/native/bin/make-assets
fi
mkdir -p "$out/assets"
"$make_assets" "$out/assets" >/dev/null

emcmake cmake -S . -B "$out/wasm" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBK_TESTS=OFF \
  -DBK_WEB_ASSETS="$out/assets" >/dev/null
cmake --build "$out/wasm"

site=$out/site
rm -rf "$site.new"
mkdir -p "$site.new"
cp "$out/wasm/bin/blueknight.js" "$out/wasm/bin/blueknight.wasm" "$out/wasm/bin/blueknight.data" \
   platform/web/{index.html,page.js,sound.js,game.js,audio-worklet.js,favicon.svg,touch.js,touch.css,pads.js,manifest.webmanifest} \
   "$site.new/"
"$make_assets" --icons "$site.new" >/dev/null
rm -f "$site.new"/icon-{16,32}.png  # the page has favicon.svg
bash tools/stamp-web.sh "$site.new" platform/web/sw.js
rm -rf "$site"
mv "$site.new" "$site"
echo "build-web: the site is in $site ($(du -sk "$site" | cut -f1) KB)"
