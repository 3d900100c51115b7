#!/bin/bash
# Builds everything (Release, into build/) and runs every test, the
# real-window test included. Exits with ctest's status.
set -euo pipefail
cd "$(dirname "$0")"

# The build as CONTRIBUTING.md gives it, command for command (the docs' test
# leaves its last line to this script).
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBK_TESTS=ON
ninja -C build
cd build
# Three tests more than cores: most real-window tests wait on the game's
# pace (tests/CMakeLists.txt says what each claims).
exec ctest --output-on-failure -j "$(($(nproc) + 3))"
