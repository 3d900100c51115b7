#!/bin/bash
# The Windows downloads, cross-compiled with mingw-w64:
#   build-win/dist/blueknight-VERSION-win64.zip    both executables, the ten
#                                                  generated files, README.txt
#   build-win/dist/blueknight-VERSION-setup.exe    the installer (silent: /S)
# Installs what it needs through tools/install-deps.sh --windows. The ten
# files come from a native make-assets (build-win/host), as on Linux.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh --windows
cmake -S . -B build-win/host -G Ninja -DCMAKE_BUILD_TYPE=Release -DBK_TESTS=OFF -DBK_WINDOWS=OFF
cmake --build build-win/host --target game-assets
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DBK_HOST_ASSETS_DIR="$PWD/build-win/host/bin"
cmake --build build-win
ls -l build-win/dist
