#!/bin/bash
# Builds everything (Release, into build/) and runs every test, the
# real-window test included. Exits with ctest's status.
set -euo pipefail
cd "$(dirname "$0")"

bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBK_TESTS=ON
cmake --build build
cd build
exec ctest --output-on-failure -j "$(nproc)"
