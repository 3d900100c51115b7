#!/bin/bash
# Builds Blue Knight (Release, into build/) and starts it from build/bin,
# where the executable and the files it reads sit together.
set -euo pipefail
cd "$(dirname "$0")"

bash tools/install-deps.sh --game
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBK_TESTS=OFF
if ! cmake --build build; then
  # While the game is still being put together, the kit demo shows that the
  # display and the keyboard work.
  if [[ ! -x build/bin/blueknight ]] && cmake --build build --target kitdemo; then
    echo "play.sh: the game did not build; starting the kit demo instead (Esc ends it)" >&2
    cd build/bin && exec ./kitdemo
  fi
  exit 1
fi
cd build/bin && exec ./blueknight
