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
#   bench/web.sh [--quick] [--cpu [--rounds N]] [--waits]
#
# --cpu: only the CPU per second of play, the page's and the native game's
# played at the same time, and their ratio; with --rounds N, N rounds,
# each round's figures and the ratio's min / median / max.
# --waits: only the page's wake-ups a second (its timers and messages) and
# its CPU at "Play once more?" and paused there.
# BK_WEB_SITE=DIR measures the site in DIR (another build's) instead of
# building this one's.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
RUNS=5; PLAY_S=15; PARTS=all; ROUNDS=1
usage() { echo "usage: bench/web.sh [--quick] [--cpu [--rounds N]] [--waits]" >&2; exit 2; }
while (( $# )); do
  case $1 in
    --quick) RUNS=2; PLAY_S=6 ;;
    --cpu) PARTS=cpu ;;
    --waits) PARTS=waits; PLAY_S=5 ;;
    --rounds) [[ ${2:-} =~ ^[1-9][0-9]*$ ]] || usage; ROUNDS=$2; shift ;;
    *) usage ;;
  esac
  shift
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

web() { NODE_PATH=$ROOT/build-web/npm/node_modules node "$ROOT/bench/web.js" "$URL" "$RUNS" "$PLAY_S" "$1"; }
get() { awk -v k="$1" '$1 == k {print $2}' "$WORK/web.txt"; }
if [[ $PARTS == waits ]]; then
  echo "== browser: the page's wake-ups, $PLAY_S s at \"Play once more?\" and $PLAY_S s paused there"
  web waits | tee "$WORK/web.txt"
  echo
  printf '%-52s %12s\n' "figure" "value"
  printf '%-52s %12s\n' "wake-ups per s at \"Play once more?\"" "$(get question_wakes_per_s)"
  printf '%-52s %12s\n' "CPU ms per s at \"Play once more?\": Chromium" "$(get question_cpu_ms_per_s)"
  printf '%-52s %12s\n' "wake-ups per s, paused" "$(get paused_wakes_per_s)"
  printf '%-52s %12s\n' "CPU ms per s, paused: Chromium" "$(get paused_cpu_ms_per_s)"
  exit 0
fi

exec 3> "$WORK/displayfd"
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp > "$WORK/xvfb.log" 2>&1 &
PIDS+=($!)
exec 3>&-
for _ in $(seq 100); do [[ -s "$WORK/displayfd" ]] && break; sleep 0.05; done
export DISPLAY=:$(head -1 "$WORK/displayfd")
openbox > /dev/null 2>&1 &
PIDS+=($!)
sleep 1
cpu_ms() { awk '{print ($14 + $15) * 10}' "/proc/$1/stat"; }
key() { xdotool key --clearmodifiers "$1"; }
# Held as the browser test holds: a repeat every 33 ms after half a second.
hold() { xdotool keydown "$1"; sleep "$2"; xdotool keyup "$1"; }
# The native game's CPU ms per s of play.
native() {
  (cd "$NATIVE/bin" && SDL_AUDIODRIVER=dummy exec ./blueknight >/dev/null 2>&1) &
  local game=$!
  PIDS+=($game)
  sleep 7; key space; sleep 0.5; key space; sleep 1
  local c0 t0 c1 t1 end
  c0=$(cpu_ms $game); t0=$(date +%s%N)
  end=$(( $(date +%s) + PLAY_S ))
  while (( $(date +%s) < end )); do
    hold Up 0.6; sleep 0.3; hold Left 0.4; sleep 0.3
    key w; sleep 0.4; key space; sleep 0.5; key Down; key space; sleep 0.4; key w; sleep 0.3
    hold Down 0.6; sleep 0.3; hold Right 0.3; sleep 0.3
  done
  c1=$(cpu_ms $game); t1=$(date +%s%N)
  kill "$game" 2>/dev/null || true
  wait "$game" 2>/dev/null || true
  awk -v a="$c0" -v b="$c1" -v s="$t0" -v e="$t1" 'BEGIN{printf "%.1f", (b-a)/((e-s)/1e9)}'
}

if [[ $PARTS == cpu ]]; then
  printf '%-6s %14s %14s %8s\n' "round" "Chromium ms/s" "native ms/s" "ratio"
  : > "$WORK/ratios"
  for r in $(seq "$ROUNDS"); do
    # The two at once, so that what else the machine does weighs on both.
    native > "$WORK/native" &
    playing=$!
    page=$(web cpu | awk '$1 == "play_cpu_ms_per_s" {print $2}')
    wait "$playing"
    game=$(cat "$WORK/native")
    ratio=$(awk -v a="$page" -v b="$game" 'BEGIN{printf "%.2f", a/b}')
    echo "$ratio" >> "$WORK/ratios"
    printf '%-6s %14s %14s %8s\n' "$r" "$page" "$game" "$ratio"
  done
  echo
  sort -g "$WORK/ratios" | awk '{v[NR]=$1} END {m = NR % 2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2;
    printf "%-52s %s / %.2f / %s   goal <= 1.5\n", "CPU per s of play, browser / native (min/median/max)", v[1], m, v[NR]}'
  exit 0
fi

echo "== browser ($RUNS runs of the intro, $PLAY_S s of play)"
web "$PARTS" | tee "$WORK/web.txt"
echo "== native ($PLAY_S s of play on Xvfb, the same keys)"
NATIVE_CPU=$(native)
echo "play_cpu_ms_per_s $NATIVE_CPU"

RATIO=$(awk -v a="$(get play_cpu_ms_per_s)" -v b="$NATIVE_CPU" 'BEGIN{printf "%.2f", a/b}')
echo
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
