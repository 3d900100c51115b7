#!/usr/bin/env bash
# The size and time of clips (blueknight-sim --gif) and of --verify, for a
# ten-minute game of random keys (the same every run: a fixed seed), at 1x
# and 2x. Measured, never asserted; see docs/benchmarks.md.
#
#   bench/clip.sh [BUILD_DIR]     (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
sim=$build/bin/blueknight-sim
[[ -x $sim ]] || { echo "clip.sh: no simulator at $sim (build first)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Ten minutes of play: a key at a time, held 50 to 400 ms, now and then Esc
# and Enter (another game), never Q.
RANDOM=33
codes=(72 75 77 80 57 17 37 72 75 77 80 57)
t=500
{
  echo "#! repeat off"
  while ((t < 600000)); do
    r=$((RANDOM % 100))
    if ((r < 3)); then code=1; elif ((r < 10)); then code=28; else code=${codes[$((RANDOM % 12))]}; fi
    echo "$t down $code"
    t=$((t + 50 + RANDOM % 350))
    echo "$t up $code"
    t=$((t + 20 + RANDOM % 300))
  done
} >"$work/ten.keys"

seconds() { local a b; a=$(date +%s%N); "$@" >/dev/null; b=$(date +%s%N); echo "$(((b - a) / 1000000))"; }
echo "clip.sh: a ten-minute game of $(grep -c ' down ' "$work/ten.keys") key presses"
ms=$(seconds "$sim" --dir "$build/bin" --keys "$work/ten.keys" --trace "$work/t.jsonl")
echo "  the trace:      $ms ms, $(stat -c %s "$work/t.jsonl") bytes"
ms=$(seconds "$sim" --dir "$build/bin" --verify "$work/ten.keys")
echo "  --verify:       $ms ms"
for scale in 1 2; do
  ms=$(seconds "$sim" --dir "$build/bin" --keys "$work/ten.keys" --gif "$work/clip$scale.gif" --scale $scale)
  frames=$(identify "$work/clip$scale.gif" 2>/dev/null | wc -l || echo '?')
  echo "  --gif --scale $scale: $ms ms, $(stat -c %s "$work/clip$scale.gif") bytes, $frames frames"
done
ms=$(seconds "$sim" --dir "$build/bin" --keys "$work/ten.keys" --gif "$work/minute.gif" --from 60000 --to 120000)
echo "  one minute at 1x (--from 60000 --to 120000): $ms ms, $(stat -c %s "$work/minute.gif") bytes"
