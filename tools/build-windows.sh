#!/bin/bash
# The Windows downloads, cross-compiled with mingw-w64:
#   build-win/dist/blueknight-VERSION-win64.zip    both executables, the ten
#                                                  generated files, README.txt
#                                                  and LICENSE.txt
#   build-win/dist/blueknight-VERSION-setup.exe    the installer (silent: /S)
# Both carry the game's icon, and the same sources give the same bytes
# (tools/source-date.sh). Installs what it needs through
# tools/install-deps.sh --windows. The ten files and the icons come from a
# native make-assets (build-win/host), as on Linux.
#
#   tools/build-windows.sh [--no-deps]
#
# --no-deps: skip tools/install-deps.sh --windows.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
if [[ "${1:-}" != "--no-deps" ]]; then bash tools/install-deps.sh --windows; fi
. tools/source-date.sh "$root"
for tool in cmake ninja x86_64-w64-mingw32-g++-posix zip makensis; do
  command -v $tool >/dev/null ||
    { echo "build-windows: $tool is missing (tools/install-deps.sh --windows installs it)" >&2; exit 1; }
done
host=$root/build-win/host
cmake -S . -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBK_TESTS=OFF -DBK_WINDOWS=OFF \
  -DBK_ARM64=OFF >/dev/null
cmake --build "$host" --target game-assets desktop-icons
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DBK_HOST_ASSETS_DIR="$host/bin" \
  -DBK_HOST_ICONS_DIR="$host/packaging/icons" >/dev/null
cmake --build build-win --target windows-dist
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-win/CMakeCache.txt)
for f in "blueknight-$version-win64.zip" "blueknight-$version-setup.exe"; do
  [[ -s "build-win/dist/$f" ]] || { echo "build-windows: build-win/dist/$f was not made" >&2; exit 1; }
  echo "build-windows: build-win/dist/$f ($(stat -c %s "build-win/dist/$f") bytes)"
done
