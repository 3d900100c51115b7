#!/bin/bash
# Builds Blue Knight (Release, into build/) and starts it from build/bin,
# where the executable and the files it reads sit together.
#
#   ./play.sh          the game in a window (or full screen)
#   ./play.sh --web    the browser version: builds build-web/site/ and serves
#                      it on http://127.0.0.1:8000/ (PORT=N for another port)
set -euo pipefail
cd "$(dirname "$0")"

case "${1:-}" in
  "") ;;
  --web)
    bash tools/build-web.sh
    port=${PORT:-8000}
    echo "play: open http://127.0.0.1:$port/ in a browser (Ctrl+C stops the server)"
    cd build-web/site && exec python3 -m http.server "$port" --bind 127.0.0.1
    ;;
  *) echo "usage: ./play.sh [--web]" >&2; exit 2 ;;
esac

bash tools/install-deps.sh --game
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBK_TESTS=OFF
# Only the game, its simulator and the ten files they read: the Windows and
# arm64 builds made beside it, the kit demo and the benchmarks wait for a
# build of everything (ninja -C build), which still has them, as no option
# that leaves them out is written into build/'s cache.
cmake --build build --target blueknight blueknight-sim game-assets
cd build/bin && exec ./blueknight
