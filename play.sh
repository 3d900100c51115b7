#!/bin/bash
# Builds Blue Knight (Release, into build/) and starts it from build/bin,
# where the executable and the files it reads sit together.
set -euo pipefail
cd "$(dirname "$0")"

bash tools/install-deps.sh --game
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBK_TESTS=OFF
cmake --build build
cd build/bin && exec ./blueknight
