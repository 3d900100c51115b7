#!/bin/bash
# A game of the Windows build under Wine with the keys and the pad moved, on
# Xvfb with openbox:
#
#   boundgame.sh path/to/blueknight.exe path/to/xinput1_4.dll path/to/blueknight-sim
#   (BK_WINE_PREFIX set)
#
# settings.ini (in the prefix's roaming application data) holds
# docs/playing.md's own keys: WASD walks, J draws the gun, K fires, L swings
# the sword, and the pad's A and B are swapped. Keys are typed with xdotool;
# the pad is the test's own xinput1_4.dll (tests/windows/xinput), as in
# padgame.sh: B held fires, A held ends the game, then Q at "Play once
# more?" ends the program. The game's recording holds the game's own codes,
# and the simulator's replay of it must give the game's trace byte for byte.
# Exit 0: passed; 1: failed; 77: a tool is missing (only outside CI).
set -u -o pipefail

usage="usage: boundgame.sh path/to/blueknight.exe path/to/xinput1_4.dll path/to/blueknight-sim"
game=${1:?$usage}
dll=${2:?$usage}
sim=${3:?$usage}
bindir=$(cd "$(dirname "$game")" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)

xs_name=windows-boundgame
. "$(dirname "$0")/../support/xsession.sh"
. "$(dirname "$0")/../support/gamewindow.sh"
. "$(dirname "$0")/wine.sh"
need_tools Xvfb openbox xdotool xwininfo jq timeout
need_wine
need_file "$game" "Windows game"
need_file "$dll" "scripted XInput"
make_work "the game's trace and recording, the pad's states"
XS_LIFETIME=200
own_prefix
sound_home "$work/home"

die() { fail "$*"; [[ -s "$work/game.err" ]] && sed 's/^/  game: /' "$work/game.err"; exit 1; }

# docs/playing.md's own keys, as a player copies them into settings.ini.
roaming=$(find "$WINEPREFIX/drive_c/users" -mindepth 3 -maxdepth 3 -path '*/AppData/Roaming' ! -path '*/Public/*' | head -n1)
[[ -d "$roaming" ]] || die "no AppData/Roaming in the Wine prefix"
mkdir -p "$roaming/blueknight" &&
  awk '/^## Your own keys/ { s = 1 } s && /^```ini$/ { on = 1; next } on && /^```$/ { exit } on' \
    "$src/docs/playing.md" >"$roaming/blueknight/settings.ini" &&
  grep -q '^fire = B$' "$roaming/blueknight/settings.ini" || die "no own keys in docs/playing.md"

mkdir "$work/game" && cp "$bindir"/* "$work/game/" && cp "$dll" "$work/game/xinput1_4.dll" ||
  die "cannot copy the game"
state=$work/pad.state
readonly A=4096 B=8192  # XINPUT_GAMEPAD's bits
pad() { printf '%d 0 0\n' "$1" >"$state.new" && mv "$state.new" "$state"; }
hold() { pad "$1"; sleep "$2"; pad 0; sleep 0.06; }
key() { xdotool keydown "$1" && sleep "$2" && xdotool keyup "$1"; sleep 0.06; }
pad 0

start_x 800 600 --wm || die "openbox did not come up"
(cd "$work/game" && HOME="$work/home" BK_TEST_PAD="Z:${state//\//\\}" \
  WINEDLLOVERRIDES="$WINEDLLOVERRIDES;xinput1_4=n" exec timeout 150 wine ./blueknight.exe \
  --record "$work/play.keys" --trace "$work/play.jsonl") >"$work/game.out" 2>"$work/game.err" &
game_pid=$!
track "$game_pid"
full_screen() { find_window && window_geometry "$wid" && ((WX == 0 && WY == 0 && WW == 800 && WH == 600)); }
wait_for 40 full_screen || die "the game never went full screen"
xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || xdotool windowfocus "$wid" 2>/dev/null

trace() { cat "$work/play.jsonl" 2>/dev/null; }  # written out every two seconds
count() { trace | grep -c -- "$1"; }
running() { [[ "$(awk '/^State:/ { print $2 }' /proc/$game_pid/status 2>/dev/null)" =~ ^[RSD]$ ]]; }
weapon() { trace | grep '"ev":"turn"' | tail -n1 | jq '.actors[0][4]' 2>/dev/null; }
did() { jq -s -r --arg what "$1" '
  [.[] | select(.ev == "turn")] as $turns
  | { gun: ([$turns[] | .actors[0][4]] | any(. == 1)),
      fired: ([.[] | select(.ev == "sound" and .call == "PlaySound" and .sample == "gun2.wav")] | length > 0) }
  | .[$what]' "$work/play.jsonl" 2>/dev/null; }
gun_drawn() { [[ "$(weapon)" == 1 ]]; }
fired() { [[ "$(did fired)" == true ]]; }

# Enter (the key for the waits) through the intro and the help screen.
tries=0
until (($(count '"ev":"turn"') > 0)); do
  ((tries++ < 40)) || die "the first game never began"
  key Return 0.08
  off_beat $tries
  sleep 0.5
done
sleep 0.3
# A press is heard only when an animation's first frame takes it, so under
# load the gun may take a while, and the opponents may end the game first:
# then Enter through GAME OVER and "Play once more?" and try again in the
# next game, three games at the most.
game_over() { trace | tail -n1 | grep -q 'GAME OVER\|No: Press q'; }
for ((game = 1; game <= 3; game++)); do
  if ((game > 1)); then
    turns=$(count '"ev":"turn"')
    for ((i = 1; i <= 20; i++)); do
      (($(count '"ev":"turn"') > turns)) && ! game_over && break
      game_over && key Return 0.08
      sleep 1
    done
  fi
  key d 0.9  # walk right
  key w 0.6  # and up
  # J, the gun, until a turn shows it drawn (the trace comes every two seconds).
  for ((i = 1; i <= 12; i++)); do
    off_beat $i
    key j 0.3
    wait_for 4 gun_drawn && break
    game_over && break
  done
  game_over && continue
  [[ "$(weapon)" == 1 ]] || die "J never drew the gun"
  for ((i = 1; i <= 8; i++)); do  # the pad's B fires now
    hold $B 0.7
    wait_for 2.5 fired && break
    game_over && break
  done
  fired && break
done
key s 0.9  # aims down
# The pad's A ends the game now, Q at "Play once more?" the program; GAME
# OVER (the knight fallen) waits for a key.
ended() { ! running; }
for ((i = 1; i <= 30; i++)); do
  running || break
  if trace | tail -n1 | grep -q 'No: Press q'; then
    xdotool keydown q
    wait_for 4 ended
    xdotool keyup q
  elif trace | tail -n1 | grep -q 'GAME OVER'; then
    key Return 0.1
    sleep 2
  else
    off_beat $i
    hold $A 0.3
    sleep 2
  fi
done
wait "$game_pid"
status=$?
forget "$game_pid"
((status == 0)) || die "the game ended with status $status"

[[ "$(did gun)" == true && "$(did fired)" == true ]] ||
  fail "the gun drawn: $(did gun), fired: $(did fired)"
# The game heard its own codes: 17 (the gun) from J, 57 (fire) from B, 1
# (Esc) from A, the cursor keys from W and D; never J's, S's or D's own.
for code in 17 57 1 72 77; do
  grep -qE "^[0-9]+ down $code$" "$work/play.keys" || fail "the recording has no press of $code"
done
for code in 36 31 32; do
  ! grep -qE "^[0-9]+ down $code$" "$work/play.keys" || fail "the recording has a press of $code, a key's own code"
done
"$sim" --dir "$bindir" --keys "$work/play.keys" --trace "$work/sim.jsonl" >/dev/null 2>"$work/sim.err" ||
  die "the simulator did not replay the recording: $(cat "$work/sim.err")"
cmp -s "$work/play.jsonl" "$work/sim.jsonl" ||
  fail "the simulator's replay differs from the game's trace: $(cmp "$work/play.jsonl" "$work/sim.jsonl")"
((failed == 0)) && echo "windows-boundgame: passed"
exit $failed
