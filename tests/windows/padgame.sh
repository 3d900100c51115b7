#!/bin/bash
# A game of the Windows build under Wine played with a pad alone, on Xvfb
# with openbox:
#
#   padgame.sh path/to/blueknight.exe path/to/xinput1_4.dll path/to/blueknight-sim
#   (BK_WINE_PREFIX set)
#
# The pad is the test's own xinput1_4.dll (tests/windows/xinput), loaded
# from beside a copy of the game in place of Wine's: slot 0 holds what the
# file BK_TEST_PAD names says, which this script rewrites as it plays,
# looking at the game's trace: A through the intro, the d-pad and the stick
# held to walk, Y for the gun, the d-pad held to aim, A held to fire, B held
# to end the game and Back (Q) at "Play once more?". The knight must walk,
# draw the gun, aim and fire, for a held button repeats as a held key does;
# the simulator's replay of the game's recording must give its trace byte
# for byte.
# Exit 0: passed; 1: failed; 77: a tool is missing (only outside CI).
set -u -o pipefail

usage="usage: padgame.sh path/to/blueknight.exe path/to/xinput1_4.dll path/to/blueknight-sim"
game=${1:?$usage}
dll=${2:?$usage}
sim=${3:?$usage}
bindir=$(cd "$(dirname "$game")" && pwd)

xs_name=windows-padgame
. "$(dirname "$0")/../support/xsession.sh"
. "$(dirname "$0")/../support/gamewindow.sh"
. "$(dirname "$0")/wine.sh"
need_tools Xvfb openbox xdotool xwininfo jq timeout
need_wine
need_file "$game" "Windows game"
need_file "$dll" "scripted XInput"
make_work "the game's trace and recording, the pad's states"
XS_LIFETIME=240
own_prefix
sound_home "$work/home"

die() { fail "$*"; [[ -s "$work/game.err" ]] && sed 's/^/  game: /' "$work/game.err"; exit 1; }

# The game and its files, with the scripted XInput beside them.
mkdir "$work/game" && cp "$bindir"/* "$work/game/" && cp "$dll" "$work/game/xinput1_4.dll" ||
  die "cannot copy the game"
state=$work/pad.state
# XINPUT_GAMEPAD's bits.
readonly UP=1 DOWN=2 RIGHT=8 BACK=32 SHOULDER=256 A=4096 B=8192 Y=32768
pad() {  # BUTTONS [LX LY]: the pad's state, replaced whole
  printf '%d %d %d\n' "$1" "${2:-0}" "${3:-0}" >"$state.new" && mv "$state.new" "$state"
}
hold() { pad "$1"; sleep "$2"; pad 0; sleep 0.06; }
pad 0

start_x 800 600 --wm || die "openbox did not come up"
(cd "$work/game" && HOME="$work/home" BK_TEST_PAD="Z:${state//\//\\}" \
  WINEDLLOVERRIDES="$WINEDLLOVERRIDES;xinput1_4=n" exec timeout 200 wine ./blueknight.exe \
  --record "$work/play.keys" --trace "$work/play.jsonl") >"$work/game.out" 2>"$work/game.err" &
game_pid=$!
track "$game_pid"
full_screen() { find_window && window_geometry "$wid" && ((WX == 0 && WY == 0 && WW == 800 && WH == 600)); }
wait_for 40 full_screen || die "the game never went full screen"
xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || xdotool windowfocus "$wid" 2>/dev/null

# The trace as written so far (the game writes it out every two seconds).
trace() { cat "$work/play.jsonl" 2>/dev/null; }
count() { trace | grep -c -- "$1"; }
running() { [[ "$(awk '/^State:/ { print $2 }' /proc/$game_pid/status 2>/dev/null)" =~ ^[RSD]$ ]]; }
weapon() { trace | grep '"ev":"turn"' | tail -n1 | jq '.actors[0][4]' 2>/dev/null; }

# The intro and the help screen: A until the first game's turns come.
tries=0
until (($(count '"ev":"turn"') > 0)); do
  ((tries++ < 60)) || die "the first game never began"
  hold $A 0.08
  off_beat $tries
  sleep 0.5
done
sleep 0.3
hold $RIGHT 1.2                       # walk, held well past the repeat delay
pad 0 0 -32768 && sleep 0.8 && pad 0  # the stick down (XInput's y grows upwards)
sleep 0.1
# Y draws the gun when the handler sees it, which a press may miss (the
# handler runs on an animation's first frame only): tried until a turn after
# the press's release (its time in the recording, written out with the
# trace every two seconds) shows it drawn.
presses=0
flushed() { (($(grep -cE '^[0-9]+ up 17$' "$work/play.keys") >= presses)); }
turn_after() { local t; t=$(trace | grep '"ev":"turn"' | tail -n1 | jq .t); ((${t:-0} > released)); }
for ((i = 1; i <= 12; i++)); do
  off_beat $i
  hold $Y 0.3
  presses=$((presses + 1))
  wait_for 6 flushed || continue
  released=$(grep -E '^[0-9]+ up 17$' "$work/play.keys" | tail -n1 | cut -d' ' -f1)
  wait_for 8 turn_after
  [[ "$(weapon)" == 1 ]] && break
done
[[ "$(weapon)" == 1 ]] || die "Y never drew the gun in $((i - 1)) tries"
echo "the gun drawn at try $i"
for ((i = 0; i < 5; i++)); do hold $A 0.7; done  # fire
hold $UP 1.2                          # aim

# B (Esc) ends the game and Back (Q) at "Play once more?" the program. B is
# held shorter than the repeat delay: a repeat at the question would answer
# it. A press on its way may answer it all the same and begin another game,
# which B ends in its turn; GAME OVER (the knight fallen) waits for a key.
next_write() { size=$(stat -c %s "$work/play.jsonl" 2>/dev/null || echo 0); wait_for 3 written; }
ended() { ! running; }
for ((i = 1; i <= 30; i++)); do
  running || break
  if trace | tail -n1 | grep -q 'No: Press q'; then
    pad $BACK
    wait_for 4 ended
    pad 0
  elif trace | tail -n1 | grep -q 'GAME OVER'; then
    hold $SHOULDER 0.1  # Enter
    next_write
  else
    off_beat $i
    hold $B 0.3
    next_write
  fi
done
wait "$game_pid"
status=$?
forget "$game_pid"
((status == 0)) || die "the game ended with status $status"

did=$(jq -s -c '
  [.[] | select(.ev == "turn")] as $turns
  | { walked: ([$turns[] | .actors[0][1:3]] | unique | length > 1),
      gun: ([$turns[] | .actors[0][4]] | any(. == 1)),
      aimed: ([$turns[] | select(.cross != null and .cross[1] != .actors[0][2])] | length > 0),
      fired: ([.[] | select(.ev == "sound" and .call == "PlaySound" and .sample == "gun2.wav")] | length > 0) }' \
  "$work/play.jsonl") || die "the trace is no JSON Lines"
echo "the knight: $did"
[[ "$did" == '{"walked":true,"gun":true,"aimed":true,"fired":true}' ]] ||
  fail "with the pad alone the knight did not walk, draw the gun, aim and fire: $did"
grep -q ' repeat ' "$work/play.keys" || fail "no held button repeated in the recording"
"$sim" --dir "$bindir" --keys "$work/play.keys" --trace "$work/sim.jsonl" >/dev/null 2>"$work/sim.err" ||
  die "the simulator did not replay the recording: $(cat "$work/sim.err")"
cmp -s "$work/play.jsonl" "$work/sim.jsonl" ||
  fail "the simulator's replay differs from the game's trace: $(cmp "$work/play.jsonl" "$work/sim.jsonl")"
((failed == 0)) && echo "windows-padgame: passed ($(grep -c ' repeat ' "$work/play.keys") repeats in the recording)"
exit $failed
