#!/bin/bash
# Builds the browser version and writes the site, ready for any static web
# server, to build-web/site/:
#   index.html, blueknight.js, blueknight.wasm.pack and blueknight.data.pack
#   (the game and its pictures and sounds, packed by tools/pack-web.js: they
#   cross the network compressed from any plain server, and the page unpacks
#   them to the build's very bytes), the page's scripts (page.js, sound.js,
#   unpack.js, game.js, replays.js); the touch controls
#   (touch.js, touch.css) and gamepads
#   (pads.js); the game's icons (icon-SIZE.png: the tab's, the app's);
#   LICENSE.txt; for the page as an app that plays offline,
#   manifest.webmanifest and the service worker sw.js (stamped with this
#   build's version and its files' digests)
# and the same site as one zip, index.html at its root, for game portals:
#   dist/blueknight-VERSION-web.zip
# The same sources give the same bytes (tools/source-date.sh).
#
#   tools/build-web.sh [--no-deps]
#
# --no-deps: skip tools/install-deps.sh --web (the tests have run it).
# BK_WEB_OUT=DIR builds into DIR instead of build-web/; BK_MAKE_ASSETS=PATH
# takes that native make-assets instead of building one in DIR/native;
# BK_DIST_OUT=DIR writes the zip into DIR instead of dist/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$(realpath -m "${BK_WEB_OUT:-build-web}")
dist=$(realpath -m "${BK_DIST_OUT:-dist}")

if [[ "${1:-}" != "--no-deps" ]]; then bash tools/install-deps.sh --web; fi
for tool in emcmake emcc cmake ninja zip node; do
  command -v $tool >/dev/null || { echo "build-web: $tool is missing (tools/install-deps.sh --web)" >&2; exit 1; }
done
. tools/source-date.sh "$root"

# Debian's emcc runs its JavaScript tools with the node on the PATH, which
# must find the modules the package brings along.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# The pictures and sounds: generated natively, packed into the site.
make_assets=${BK_MAKE_ASSETS:-}
if [[ -z "$make_assets" ]]; then
  cmake -S . -B "$out/native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBK_TESTS=OFF -DBK_WINDOWS=OFF \
    -DBK_ARM64=OFF >/dev/null
  cmake --build "$out/native" --target make-assets
  make_assets=$out/native/bin/make-assets
fi
mkdir -p "$out/assets"
"$make_assets" "$out/assets" >/dev/null

emcmake cmake -S . -B "$out/wasm" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBK_TESTS=OFF \
  -DBK_WEB_ASSETS="$out/assets" >/dev/null
cmake --build "$out/wasm"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/wasm/CMakeCache.txt")

site=$out/site
rm -rf "$site.new"
mkdir -p "$site.new"
cp "$out/wasm/bin/blueknight.js" \
   platform/web/{index.html,page.js,sound.js,unpack.js,game.js,replays.js,touch.js,touch.css,pads.js,manifest.webmanifest} \
   "$site.new/"
cp LICENSE "$site.new/LICENSE.txt"
# The packer names its data with a random id, which nothing here reads back:
# the data's own digest instead, so that the same data gives the same page.
id=$(sha256sum <"$out/wasm/bin/blueknight.data" | sed -E 's/^(.{8})(.{4})(.{4})(.{4})(.{12}).*/\1-\2-\3-\4-\5/')
sed -i -E "s/(\"package_uuid\": *\")[0-9a-f-]+\"/\1$id\"/" "$site.new/blueknight.js"
grep -q "\"package_uuid\": *\"$id\"" "$site.new/blueknight.js" ||
  { echo "build-web: no package_uuid in blueknight.js to set" >&2; exit 1; }
for f in data wasm; do
  node tools/pack-web.js pack "$out/wasm/bin/blueknight.$f" "$site.new/blueknight.$f.pack"
done
"$make_assets" --icons "$site.new" >/dev/null
rm -f "$site.new/blueknight.ico"  # Windows' icon; the page has its PNGs
node tools/pack-web.js png "$site.new"/icon-*.png
bash tools/stamp-web.sh "$site.new" platform/web/sw.js
# Readable by any web server, whatever the umask.
chmod -R u=rwX,go=rX "$site.new"
rm -rf "$site"
mv "$site.new" "$site"

# The portal's zip: the site's files at its root.
zip_stage=$out/zip-stage
rm -rf "$zip_stage"
cp -r "$site" "$zip_stage"
mkdir -p "$dist"
zip_file=$dist/blueknight-$version-web.zip
(cd "$zip_stage" && mapfile -t entries < <(ls -A) && bash "$root/tools/make-zip.sh" "$zip_file" . "${entries[@]}")
rm -rf "$zip_stage"
echo "build-web: the site is in $site ($(du -sb "$site" | cut -f1) bytes)"
echo "build-web: the portal's zip is $zip_file ($(stat -c %s "$zip_file") bytes)"
