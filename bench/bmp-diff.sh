#!/bin/bash
# The BMP reader against its own history on generated bit-field pictures:
#
#   bench/bmp-diff.sh BUILD_DIR [COUNT [SEED]]
#
# Builds bench/bmp_diff.cpp with today's reader from BUILD_DIR (its kit and
# base libraries) and two readers from the history: the first one (8-8-8 bit
# fields only, alpha mask never looked at) and the last round's (bit fields
# of any width, alpha mask checked). COUNT generated files (300000 unless
# given) from SEED (1) are read by all three; every picture an older reader
# read must be read today, to the same pixels. Exit 0: none lost; 1: some
# lost (the first few are described); 2: cannot build.
set -uo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: bench/bmp-diff.sh BUILD_DIR [COUNT [SEED]]}" && pwd) || exit 2
count=${2:-300000}
seed=${3:-1}
# The first reader: before bit fields of any width (8741c6b); the last
# round's: as it stood before the alpha mask went unchecked (feac98b).
readonly FIRST=8741c6b^ LAST=feac98b
tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT
# The decoders only: each file up to its file loader and writer, whose calls
# would meet today's functions by their arguments' type.
for old in first:$FIRST last:$LAST; do
  git -C "$src" show "${old#*:}:platform/kit/bmp.cpp" >"$tmp/all.cpp" ||
    { echo "bmp-diff: the older readers are not in this clone's history"; exit 2; }
  sed '/^bool decodeBmpFromHead(\|^bool loadBmpFile(/,$d' "$tmp/all.cpp" >"$tmp/${old%%:*}_bmp.cpp"
done
for lib in platform/kit/libbk_platform_kit.a platform/base/libbk_platform_base.a; do
  [[ -f $build/$lib ]] || { echo "bmp-diff: no $lib in $build (build it first)"; exit 2; }
done
g++ -std=c++17 -O2 -w -I"$src" -I"$tmp" "$src/bench/bmp_diff.cpp" \
  "$build/platform/kit/libbk_platform_kit.a" "$build/platform/base/libbk_platform_base.a" \
  -pthread -o "$tmp/bmp_diff" || { echo "bmp-diff: cannot build the check"; exit 2; }
"$tmp/bmp_diff" "$count" "$seed"
