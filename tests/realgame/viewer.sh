#!/bin/bash
# The replay viewer in the real game, on Xvfb with openbox:
#
#   viewer.sh path/to/blueknight path/to/blueknight-sim
#
# A golden recording replayed with `blueknight --window --replay FILE
# --trace FILE` while the player presses the viewer's keys at random (the
# speed up to x8 and down, pauses with steps, seeks back and on, a start
# again): the trace must be the golden one byte for byte, once, and the game
# must end with its status. With the pause held, the overlay's line stands
# at the bottom left of the window. The random actions' seed is printed;
# BK_VIEWER_SEED=N runs the same actions again.
# Exit 0: passed; 1: failed; 77: a tool is missing (only outside CI).
set -u -o pipefail

usage="usage: viewer.sh path/to/blueknight path/to/blueknight-sim"
game=${1:?$usage}
: "${2:?$usage}"
here=$(cd "$(dirname "$0")" && pwd)
bindir=$(cd "$(dirname "$game")" && pwd)
game=$bindir/$(basename "$game")
golden=$here/../game/golden

. "$here/../support/xsession.sh"
. "$here/../support/gamewindow.sh"
need_tools Xvfb openbox xdotool xwininfo xwd convert timeout cmp
make_work "the trace and the game's output"
XS_LIFETIME=150
start_x 640 480 --wm || exit 1

seed=${BK_VIEWER_SEED:-$((($(date +%s%N) / 1000) % 32768))}
RANDOM=$seed
echo "  viewer: seed $seed (BK_VIEWER_SEED=$seed repeats these actions)"

running() { [[ "$(awk '/^State:/ { print $2 }' /proc/$game_pid/status 2>/dev/null)" =~ ^[RSD]$ ]]; }
ended() { ! running; }
press() { xdotool key --window "$wid" "$1" 2>/dev/null; }
# The overlay's box at the bottom left of the window: some pixel of its
# lower left quarter is the box's own dark blue, which the game never draws.
# (grep reads all of od's output: one that quit at the first match would
# fail the pipe.)
overlay_shown() {
  window_geometry "$wid" &&
    xwd -root -silent >"$work/now.xwd" &&
    convert "$work/now.xwd" -crop "$((WW / 2))x$((WH / 4))+$WX+$((WY + WH * 3 / 4))" +repage \
      -depth 8 rgb:"$work/now.rgb" 2>/dev/null &&
    od -An -tx1 -v -w3 "$work/now.rgb" | grep ' 10 10 18$' >/dev/null
}

name=clear-field
room="$work/a player's replays"
mkdir -p "$room"
cp "$golden/$name.keys" "$room/$name.keys"
(cd "$room" && SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy exec timeout 120 "$game" --window \
  --replay "$name.keys" --trace trace.jsonl) >"$work/game.out" 2>"$work/game.err" &
game_pid=$!
track "$game_pid"
if ! wait_for 30 find_window; then
  fail "the game's window never came"
  stop_game
  exit 1
fi
xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || xdotool windowfocus "$wid" 2>/dev/null

# x8 at once, so that the whole game takes a few seconds.
press Up
press Up
press Up
speed=8
actions=""
for ((i = 0; i < 14; i++)); do
  running || break
  case $((RANDOM % 8)) in
    0 | 1) press Left && actions+=" back" ;;
    2) press Right && actions+=" on" ;;
    3)
      press space && actions+=" pause"
      for ((k = RANDOM % 4; k > 0; k--)); do press period && actions+=" step"; done
      if ((RANDOM % 2 == 0)); then
        # At x8 the replay may have reached its end before the pause came.
        if wait_for 5 overlay_shown; then
          actions+="(shown)"
        elif running; then
          fail "paused, no overlay at the bottom left"
        else
          actions+="(ended first)"
        fi
      fi
      press space && actions+=" play"
      ;;
    4) ((speed > 1)) && press Down && speed=$((speed / 2)) && actions+=" x$speed" ;;
    5) ((speed < 8)) && press Up && speed=$((speed * 2)) && actions+=" x$speed" ;;
    6) ((RANDOM % 3 == 0)) && press r && actions+=" restart" ;;
    7) sleep 0.3 ;;
  esac
  sleep "0.$((RANDOM % 4 + 1))"
done
while ((speed < 8)); do press Up; speed=$((speed * 2)); done
echo "  viewer: actions$actions"
if ! wait_for 60 ended; then
  fail "the replay did not end within a minute of its last action"
  stop_game
fi
wait "$game_pid"
code=$?
forget "$game_pid"
((code == 0)) || fail "the replay ended with status $code: $(head -c 400 "$work/game.err")"
if ! cmp -s "$room/trace.jsonl" "$golden/$name.jsonl"; then
  fail "the viewed replay's trace is not the golden one: $(diff "$golden/$name.jsonl" "$room/trace.jsonl" | head -n 6)"
fi
((failed == 0)) && echo "  viewer: $name viewed with random actions, its trace the golden one byte for byte"
((failed == 0)) && echo "viewer: passed"
((failed == 0))
