#!/bin/bash
# One recorded game on a real X server, then its two replays:
#
#   record-one.sh BLUEKNIGHT BLUEKNIGHT_SIM SEED PLAN OUT_DIR
#
# Xvfb with openbox, SDL's dummy audio driver (RECORD_AUDIO names another:
# one that does not exist leaves the game without a sound device). The game runs with --record R
# --trace T while xdotool types keys at random moments (SEED): taps and
# held keys with the server's auto-repeat, several at once, during the
# title's slide, the pause, the second sound, the help screen, the game,
# the explosion's waits and "Play once more?". PLAN picks the kind of game:
#   death  the knight stands still until the opponents kill it, keys rain
#          through the explosion and the three waits, then another game
#   busy   walking, the sword, Esc in the middle and another game
#   gun    the gun drawn and put away, aiming, Space tapped and held
# Every plan ends with Q at "Play once more?".
#
# Then `blueknight-sim --keys R` must give T byte for byte, and so must the
# game itself with --replay last --trace T3 (keyboard untouched): the game
# kept in the state folder, which must be R byte for byte (a replay is not
# kept again).
#
# OUT_DIR receives R, T, the simulator's and the replay's traces, the
# recorded game's standard error as `stderr`, and a line
# `result SEED PLAN match|MISMATCH ...` in OUT_DIR/result with what the game
# went through. Exit 0: both replays matched; 1: failed; 77: a tool is missing.
set -u -o pipefail

usage='usage: record-one.sh BLUEKNIGHT BLUEKNIGHT_SIM SEED death|busy|gun OUT_DIR'
game=${1:?$usage} sim=${2:?$usage} seed=${3:?$usage} plan=${4:?$usage} out=${5:?$usage}
bindir=$(cd "$(dirname "$game")" && pwd)
game=$bindir/$(basename "$game")
sim=$(cd "$(dirname "$sim")" && pwd)/$(basename "$sim")
mkdir -p "$out" && out=$(cd "$out" && pwd)
xs_name="record-one[$seed $plan]"

. "$(dirname "$0")/../support/xsession.sh"
. "$(dirname "$0")/../support/gamewindow.sh"
need_tools Xvfb openbox xdotool xwininfo xprop awk timeout cmp
make_work
RANDOM=$seed

note() { echo "$xs_name: $*"; }
die() { fail "$*"; echo "result $seed $plan ERROR $*" >"$out/result"; exit 1; }

start_x 800 600 --wm || die "openbox did not come up"
export XDG_STATE_HOME=$work/state
kept_dir=$XDG_STATE_HOME/blueknight/replays
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=${RECORD_AUDIO:-dummy}

# ---- keys ----------------------------------------------------------------------
rnd() { echo $((RANDOM % ($2 - $1 + 1) + $1)); }      # rnd LO HI: an integer
pause_ms() { sleep "$(awk -v m="$1" 'BEGIN { printf "%.3f", m / 1000 }')"; }
tap() { xdotool key "$1"; }
hold() { xdotool keydown "$1"; pause_ms "$2"; xdotool keyup "$1"; }  # hold KEY MS
alive() { kill -0 "$game_pid" 2>/dev/null; }

# A random act of play: one key tapped or held (past the auto-repeat delay
# now and then), sometimes a second one while the first is down.
arrows=(Left Right Up Down)
play_once() {
  local r key
  r=$(rnd 0 99)
  key=${arrows[$(rnd 0 3)]}
  if ((r < 30)); then hold "$key" "$(rnd 60 1400)"
  elif ((r < 40)); then tap "$key"
  elif ((r < 48)); then xdotool keydown "$key"; pause_ms "$(rnd 100 500)"
    tap "${arrows[$(rnd 0 3)]}"; pause_ms "$(rnd 50 600)"; xdotool keyup "$key"
  elif ((r < 56)); then tap k
  elif ((r < 62)); then hold k "$(rnd 200 900)"
  elif ((r < 70)); then tap w
  elif ((r < 76)); then tap space
  elif ((r < 82)); then hold space "$(rnd 300 1200)"
  elif ((r < 86)); then hold w "$(rnd 100 900)"
  elif ((r < 90)); then xdotool keydown shift; tap "$key"; xdotool keyup shift
  else pause_ms "$(rnd 200 1500)"
  fi
  pause_ms "$(rnd 0 400)"
}
play_for() {  # play_for MS [gun]
  local end=$(($(now_ms) + $1))
  while (($(now_ms) < end)) && alive; do
    if [[ ${2:-} == gun ]] && (($(rnd 0 2) == 0)); then
      case $(rnd 0 4) in
        0) tap w ;; 1) hold Up "$(rnd 50 900)" ;; 2) hold Down "$(rnd 50 900)" ;;
        3) tap space ;; 4) hold space "$(rnd 200 1500)" ;;
      esac
      pause_ms "$(rnd 0 300)"
    else
      play_once
    fi
  done
}
rain_for() {  # rain_for MS: any key at short random intervals
  local end=$(($(now_ms) + $1)) keys=(Return a Right space w k)
  while (($(now_ms) < end)) && alive; do
    tap "${keys[$(rnd 0 5)]}"
    pause_ms "$(rnd 100 700)"
  done
}
# Q held at "Play once more?" ends the program; anywhere else it is only a
# key, and Esc then leads to the question.
quit_game() {
  local end=$(($(now_ms) + 60000))
  while alive && (($(now_ms) < end)); do
    hold q "$(rnd 400 700)"
    pause_ms 300
    alive || break
    hold Escape "$(rnd 80 300)"
    pause_ms "$(rnd 300 700)"
  done
}

# ---- the recorded game ---------------------------------------------------------
(cd "$bindir" && exec timeout 240 "$game" --record "$out/R" --trace "$out/T") \
  >"$work/game.out" 2>"$out/stderr" &
game_pid=$!
track "$game_pid"
wait_for 20 find_window || die "no window called Blue Knight"
full_screen() { window_geometry "$wid"; ((WX == 0 && WY == 0 && WW == 800 && WH == 600)); }
wait_for 20 full_screen || die "the game display never went full screen"
xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || xdotool windowfocus "$wid" 2>/dev/null
started=$(now_ms)

# The slide (some 3.2 s from here), a key or two, one held.
pause_ms "$(rnd 100 900)"; tap "${arrows[$(rnd 0 3)]}"
pause_ms "$(rnd 100 700)"; hold Right "$(rnd 100 900)"
# The pause after it ends at the first key, the second sound's wait and the
# help screen each at the next.
pause_ms "$(rnd 800 3000)"; tap Return
pause_ms "$(rnd 300 1500)"; tap space
pause_ms "$(rnd 300 1500)"; tap Return
pause_ms 400

case $plan in
  death)
    play_for "$(rnd 1000 4000)"
    # Standing still, the knight lasts some 23 s; keys keep falling through
    # the explosion, its wait, "GAME OVER" and the question, which the
    # first of them answers: another game.
    pause_ms 20000
    rain_for 9000
    play_for "$(rnd 2000 5000)"
    ;;
  busy)
    play_for "$(rnd 9000 14000)"
    hold Escape 150
    pause_ms "$(rnd 300 1500)"
    rain_for 1500
    play_for "$(rnd 6000 10000)"
    ;;
  gun)
    tap w
    play_for "$(rnd 16000 22000)" gun
    ;;
  *) die "unknown plan $plan" ;;
esac
quit_game
ended() { ! alive; }
wait_for 10 ended || die "the game did not end after Q"
wait "$game_pid"
code=$?
forget "$game_pid"
played=$((($(now_ms) - started) / 1000))
((code == 0)) || die "the recorded game ended with status $code: $(head -c 300 "$out/stderr")"
[[ -s "$out/R" && -s "$out/T" ]] || die "no recording or no trace"
kept=$(ls -A "$kept_dir")
[[ $kept == *.keys && $kept != *$'\n'* ]] || die "the state folder holds '$kept', not one kept game"
cmp -s "$kept_dir/$kept" "$out/R" || die "the kept game $kept is not the recording"

# ---- the simulator and the replay ------------------------------------------------
"$sim" --dir "$bindir" --keys "$out/R" --trace "$out/T2" 2>"$work/sim.err" ||
  die "the simulator refused the recording: $(head -c 300 "$work/sim.err")"
sim_ok=match
cmp -s "$out/T" "$out/T2" || sim_ok=MISMATCH

(cd "$bindir" && exec timeout $((played + 60)) "$game" --replay last --trace "$out/T3") \
  >"$work/replay.out" 2>"$work/replay.err" &
replay_pid=$!
track "$replay_pid"
wait "$replay_pid"
rcode=$?
forget "$replay_pid"
[[ $(ls -A "$kept_dir") == "$kept" ]] || fail "the replay changed the kept games: $(ls -A "$kept_dir")"
replay_ok=match
((rcode == 0)) && cmp -s "$out/T" "$out/T3" || replay_ok=MISMATCH

# What the game went through, from its trace.
last_t=$(tail -n1 "$out/T" | sed 's/{"t":\([0-9]*\).*/\1/')
count() { grep -c "$1" "$out/T"; }
seen="designed ${last_t} ms, repeats $(grep -c ' repeat ' "$out/R"), deaths $(count '"explos.wav"}'),"
games=$(grep -o '"actors":\[\[[0-9]*,' "$out/T" | sort -u | wc -l)
seen="$seen questions $(count 'Play once more'), games $games"
echo "result $seed $plan sim:$sim_ok replay:$replay_ok $seen" >"$out/result"
note "simulator $sim_ok, replay $replay_ok; $seen"
if [[ $sim_ok != match ]]; then
  fail "the simulator's trace differs from the game's:"
  diff "$out/T" "$out/T2" | head -n 6 | cut -c1-200
fi
if [[ $replay_ok != match ]]; then
  fail "the replay's trace differs from the game's (status $rcode):"
  diff "$out/T" "$out/T3" | head -n 6 | cut -c1-200
fi
((last_t >= 20000)) || fail "the game lasted only $last_t ms of designed time"
((failed == 0))
