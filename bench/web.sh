#!/usr/bin/env bash
# The browser build's figures beside the native game's: the title's slide on
# the canvas against 81 x 40 ms, navigation to the first intro frame on
# 127.0.0.1, the site's sizes, and the CPU of all of Chromium's processes per
# second of play against the native game's (on Xvfb, same keys); on a phone
# (844 x 390, DPR 3), a touch to its key reaching the game beside a key's,
# the CPU with the touch controls shown and without, and the reload with the
# network off to the first intro frame. Measured, never asserted; see
# docs/benchmarks.md.
#
#   bench/web.sh [--quick] [--cpu]
#
# --cpu: only the CPU per second of play, the page's and the native game's,
# and their ratio. BK_WEB_SITE=DIR measures the site in DIR (another
# build's) instead of building this one's.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
RUNS=5; PLAY_S=15; PARTS=all
for a in "$@"; do
  case $a in
    --quick) RUNS=2; PLAY_S=6 ;;
    --cpu) PARTS=cpu ;;
    *) echo "usage: bench/web.sh [--quick] [--cpu]" >&2; exit 2 ;;
  esac
done

if [[ -n "${BK_WEB_SITE:-}" ]]; then
  SITE=$(cd "$BK_WEB_SITE" && pwd)
else
  bash "$ROOT/tools/build-web.sh" >/dev/null
  SITE=$ROOT/build-web/site
fi
NATIVE=$ROOT/build-web/native
cmake --build "$NATIVE" --target blueknight game-assets >/dev/null
WORK=$(mktemp -d /tmp/bk-webbench.XXXXXX)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$SITE" > "$WORK/http.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do grep -q 'port [0-9]' "$WORK/http.log" && break; sleep 0.05; done
URL="http://127.0.0.1:$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$WORK/http.log" | head -1)/"

echo "== browser ($RUNS runs of the intro, $PLAY_S s of play)"
NODE_PATH=$ROOT/build-web/npm/node_modules node "$ROOT/bench/web.js" "$URL" "$RUNS" "$PLAY_S" "$PARTS" | tee "$WORK/web.txt"
get() { awk -v k="$1" '$1 == k {print $2}' "$WORK/web.txt"; }

echo "== native ($PLAY_S s of play on Xvfb, the same keys)"
exec 3> "$WORK/displayfd"
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp > "$WORK/xvfb.log" 2>&1 &
PIDS+=($!)
exec 3>&-
for _ in $(seq 100); do [[ -s "$WORK/displayfd" ]] && break; sleep 0.05; done
export DISPLAY=:$(head -1 "$WORK/displayfd")
openbox > /dev/null 2>&1 &
PIDS+=($!)
sleep 1
(cd "$NATIVE/bin" && SDL_AUDIODRIVER=dummy exec ./blueknight) &
GAME=$!
PIDS+=($GAME)
cpu_ms() { awk '{print ($14 + $15) * 10}' "/proc/$1/stat"; }
key() { xdotool key --clearmodifiers "$1"; }
# Held as the browser test holds: a repeat every 33 ms after half a second.
hold() { xdotool keydown "$1"; sleep "$2"; xdotool keyup "$1"; }
sleep 7; key space; sleep 0.5; key space; sleep 1
C0=$(cpu_ms $GAME); T0=$(date +%s%N)
END=$(( $(date +%s) + PLAY_S ))
while (( $(date +%s) < END )); do
  hold Up 0.6; sleep 0.3; hold Left 0.4; sleep 0.3
  key w; sleep 0.4; key space; sleep 0.5; key Down; key space; sleep 0.4; key w; sleep 0.3
  hold Down 0.6; sleep 0.3; hold Right 0.3; sleep 0.3
done
C1=$(cpu_ms $GAME); T1=$(date +%s%N)
NATIVE_CPU=$(awk -v a="$C0" -v b="$C1" -v s="$T0" -v e="$T1" 'BEGIN{printf "%.1f", (b-a)/((e-s)/1e9)}')
echo "play_cpu_ms_per_s $NATIVE_CPU"

RATIO=$(awk -v a="$(get play_cpu_ms_per_s)" -v b="$NATIVE_CPU" 'BEGIN{printf "%.2f", a/b}')
echo
if [[ $PARTS == cpu ]]; then
  printf '%-52s %12s %s\n' "figure" "value" "goal"
  printf '%-52s %12s %s\n' "CPU ms per s of play: Chromium (all processes)" "$(get play_cpu_ms_per_s)" ""
  printf '%-52s %12s %s\n' "CPU ms per s of play: native game" "$NATIVE_CPU" ""
  printf '%-52s %12s %s\n' "CPU per s of play, browser / native" "$RATIO" "<= 1.5"
  exit 0
fi
JS=$(stat -c %s "$SITE/blueknight.js"); WASM=$(stat -c %s "$SITE/blueknight.wasm.pack")
TOTAL=$(du -cb "$SITE"/* | tail -1 | cut -f1)
printf '%-52s %12s %s\n' "figure" "value" "goal"
printf '%-52s %12s %s\n' "pace: title slide on the canvas / (81 steps, 40 ms apart)" "$(get slide_pace)" "1 +- 1 %"
printf '%-52s %12s %s\n' "navigation to the first intro frame, ms (median)" "$(get first_frame_ms)" "< 1000"
printf '%-52s %12s %s\n' ".wasm (packed) + .js, KB" "$(( (JS + WASM) / 1024 ))" "< 500"
printf '%-52s %12s %s\n' "whole site (its bytes on the wire), KB" "$(( TOTAL / 1024 ))" "< 1536"
printf '%-52s %12s %s\n' "CPU ms per s of play: Chromium (all processes)" "$(get play_cpu_ms_per_s)" ""
printf '%-52s %12s %s\n' "CPU ms per s of play: native game" "$NATIVE_CPU" ""
printf '%-52s %12s %s\n' "touch to its key in the game, ms (median)" "$(get touch_to_kit_ms)" "reported"
printf '%-52s %12s %s\n' "touch to its key in the game, ms (worst)" "$(get touch_to_kit_worst_ms)" "reported"
printf '%-52s %12s %s\n' "the same for a key, ms (median / worst)" "$(get key_to_kit_ms) / $(get key_to_kit_worst_ms)" "reported"
printf '%-52s %12s %s\n' "CPU ms per s, intro waiting: touch controls shown" "$(get touch_controls_cpu_ms_per_s)" "reported"
printf '%-52s %12s %s\n' "CPU ms per s, intro waiting: no controls" "$(get no_controls_cpu_ms_per_s)" "reported"
printf '%-52s %12s %s\n' "offline reload to the first intro frame, ms (median)" "$(get offline_first_frame_ms)" "< 1000"
printf '%-52s %12s %s\n' "CPU per s of play, browser / native" "$RATIO" "<= 1.5"
