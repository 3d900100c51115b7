#!/bin/sh
# Closing the real game's window, under Xvfb and openbox:
#   closing.sh BLUEKNIGHT BLUEKNIGHT_SIM X_CLOSE RENDER_TEXT
# The close button (a WM_DELETE_WINDOW message, as the window manager sends
# it) on the intro's slide, on the intro's wait, during a game, at "GAME OVER"
# and at "Play once more?" must end the game with exit code 0, quickly (the
# time is printed; only a generous bound is asserted). With no audio device
# the game shows "Can't initialize FMOD" and ends with exit code 1 after a
# key, standard error saying once which device is missing. SIGTERM and
# SIGINT end it with 128 + the signal's number, as quickly; with standard
# error closed and no audio device the message still shows.
# The screens are checked against the kit's own rendering of their texts.
# SIGHUP ends it as SIGTERM does; a trace whose reader does not read, and
# the X server gone, do not keep it from ending, and the recording and the
# trace it leaves are whole.
# CLOSING_CASES picks cases (slide intro game gameover again noaudio sigterm
# sigpaused sigint noerr sighup stalled xgone), played one after another;
# without it every case is played, each by a run of this script of its own
# on an X server of its own, CLOSING_JOBS (default 4) side by side.
# CLOSING_KEEP=DIR keeps the screenshots there.
# Exit 77 (skipped) when Xvfb, openbox, xdotool, xprop or ImageMagick is
# missing (1 under CI=true).
set -u

game=$1 sim=$2 xclose=$3 render=$4
bindir=$(cd "$(dirname "$game")" && pwd)
game=$bindir/$(basename "$game")
# The time to the end is printed; the bound is only what a hang reaches (on
# two loaded cores beside the builds an end has taken 4 s).
limit_ms=20000
. "$(dirname "$0")/../support/xsession.sh"
need_tools Xvfb openbox xdotool xprop import convert compare
make_work
pid=

all_cases="slide intro game gameover again noaudio sigterm sigpaused sigint noerr sighup stalled xgone"
if [ -z "${CLOSING_CASES+set}" ]; then
  # Each case waits on the game's real time: they are played side by side,
  # and what each printed is shown in the cases' order.
  running=
  end_case() {  # $1: case:pid
    wait "${1#*:}"
    echo $? >"$work/${1%%:*}.rc"
    forget "${1#*:}"
  }
  for c in $all_cases; do
    CLOSING_CASES=$c sh "$0" "$game" "$sim" "$xclose" "$render" >"$work/$c.log" 2>&1 &
    track $!
    running="$running $c:$!"
    # shellcheck disable=SC2086
    set -- $running
    if [ $# -ge "${CLOSING_JOBS:-4}" ]; then
      end_case "$1"
      shift
      running="$*"
    fi
  done
  for r in $running; do end_case "$r"; done
  for c in $all_cases; do
    grep -v '^closing: all passed$' "$work/$c.log"
    [ "$(cat "$work/$c.rc")" = 0 ] || fail "the case $c (exit code $(cat "$work/$c.rc"))"
  done
  [ "$failed" -eq 0 ] && echo "closing: all passed"
  [ "$failed" -eq 0 ]
  exit
fi

# 640 x 480: the 320 x 240 game display fills it at twice its size.
start_x 640 480 --wm || { echo "closing: openbox did not come up"; exit 1; }

"$render" "$work/gameover.bmp" 12 20 "GAME OVER" &&
"$render" "$work/again.bmp" 1 1 "Play once more?" 2 1 "Yes: Press key" 3 1 "No: Press q" &&
"$render" "$work/nofmod.bmp" 1 1 "Can't initialize FMOD" || { echo "closing: render-text failed"; exit 1; }

game_args=  # options for the game (words split by the shell)
start_game() {  # $1: SDL audio driver; $2: "noerr" to start it with standard error closed
  # A job started with & here ignores SIGINT: the game gets the default back.
  # shellcheck disable=SC2086
  if [ "${2:-}" = noerr ]; then
    (cd "$bindir" && SDL_AUDIODRIVER=$1 exec env --default-signal=INT "$game" $game_args 2>&-) \
      >"$work/game.log" &
  else
    (cd "$bindir" && SDL_AUDIODRIVER=$1 exec env --default-signal=INT "$game" $game_args) \
      >"$work/game.log" 2>&1 &
  fi
  pid=$!
  track "$pid"
  started=$(now_ms)
  window >/dev/null || fail "no window appeared"
  xdotool windowactivate --sync "$(window)" >/dev/null 2>&1
}
window() { timeout 10 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | tail -n 1; }
key() { xdotool key a; }  # scan code 30: no meaning to the game
until_ms() {  # sleeps until $1 ms after the start
  left=$(( $1 - ($(now_ms) - started) ))
  [ $left -gt 0 ] && sleep "$(awk "BEGIN { print $left / 1000 }")"
  return 0
}
pass_intro() {  # the same three presses as the script given to the simulator
  until_ms 4000; key; until_ms 4300; key; until_ms 4600; key
}
screen_is() {  # $1: reference BMP, $2: a name for the shot (kept in $CLOSING_KEEP)
  import -window "$(window)" "$work/shot.png" 2>/dev/null &&
    convert "$work/shot.png" -filter point -resize '320x240!' "$work/small.png" || return 1
  [ -n "${CLOSING_KEEP:-}" ] && cp "$work/shot.png" "$CLOSING_KEEP/$2.png"
  [ "$(compare -metric AE "$1" "$work/small.png" null: 2>&1)" = 0 ]
}
press_until() {  # $1 reference, $2 name, $3 most presses, $4 seconds between
  tries=0
  while [ $tries -lt "$3" ]; do
    off_beat "$tries"
    key
    sleep "$4"
    screen_is "$1" "$2" && return 0
    tries=$((tries + 1))
  done
  return 1
}
# Waits for the game to end, at most 10 s; sets rc and took (ms since $1).
wait_end() {
  (sleep 10; kill "$pid" 2>/dev/null) &
  dog=$!
  wait "$pid"
  rc=$?
  took=$(( $(now_ms) - $1 ))
  kill "$dog" 2>/dev/null
  forget "$pid"
  pid=
}
close_now() {  # $1: the state's name
  w=$(window)
  t0=$(now_ms)
  "$xclose" "$w"
  wait_end "$t0"
  printf '%-22s exit %d, ended %4d ms after the close\n' "$1" "$rc" "$took"
  [ "$rc" -eq 0 ] || fail "$1: exit code $rc, not 0"
  [ "$took" -lt $limit_ms ] || fail "$1: took $took ms to end"
}

# When the knight dies if nobody touches the keys after the intro: the
# simulator plays the same game on the same clock.
printf '4000 down 30\n4050 up 30\n4300 down 30\n4350 up 30\n4600 down 30\n4650 up 30\n' \
  >"$work/intro.keys"
death=$("$sim" --dir "$bindir" --keys "$work/intro.keys" --until 600000 --trace - |
  grep '"sample":"explos.wav"' | head -n 1 | sed 's/^{"t":\([0-9]*\).*/\1/')
[ -n "$death" ] || { echo "closing: the simulator's knight never dies"; exit 1; }

signal_now() {  # $1: signal name, $2: its number, $3: the state's name
  t0=$(now_ms)
  kill -"$1" "$pid"
  wait_end "$t0"
  printf '%-22s exit %d, ended %4d ms after SIG%s\n' "$3" "$rc" "$took" "$1"
  [ "$rc" -eq $((128 + $2)) ] || fail "$3: exit code $rc after SIG$1, not $((128 + $2))"
  [ "$took" -lt $limit_ms ] || fail "$3: took $took ms to end after SIG$1"
}

case_slide() {
  start_game dummy
  until_ms 1000
  close_now "during the slide"
}
case_intro() {
  start_game dummy
  until_ms 4000; key; until_ms 4700
  close_now "on the intro's wait"
}
case_game() {
  start_game dummy
  pass_intro; until_ms 7000
  close_now "during a game"
}
case_gameover() {
  start_game dummy
  pass_intro
  until_ms "$death"
  # A press ends the explosion's wait once the knight is dead; earlier ones
  # only reach the knight's handler, where a plain key does nothing.
  press_until "$work/gameover.bmp" gameover 60 1.5 || fail "GAME OVER is not on the screen"
  close_now "at GAME OVER"
}
case_again() {
  start_game dummy
  pass_intro; until_ms 6500
  # Esc held while presses of another key come in: a press only reaches the
  # knight's handler when an animation takes it on its first frame. No press
  # after the question shows, or it would start the next game.
  xdotool keydown Escape
  press_until "$work/again.bmp" again 20 1 || fail "Play once more? is not on the screen"
  xdotool keyup Escape
  close_now "at Play once more?"
}
# no_sound NAME LABEL [noerr]: with no audio device the game shows its FMOD
# message; a key then ends it with exit status 1. NAME names the screenshot,
# LABEL the case in the output; noerr starts it with standard error closed
# (else standard error names the missing device, once).
no_sound() {
  start_game nosuchdriver "${3:-}"
  tries=0
  until screen_is "$work/nofmod.bmp" "$1"; do
    tries=$((tries + 1))
    [ $tries -lt 40 ] || break
    sleep 0.25
  done
  screen_is "$work/nofmod.bmp" "$1" || fail "$2: the FMOD message is not on the screen"
  t0=$(now_ms)
  key
  wait_end "$t0"
  printf '%-22s exit %d, ended %4d ms after the key\n' "$2" "$rc" "$took"
  [ "$rc" -eq 1 ] || fail "$2: exit code $rc, not 1"
  [ "${3:-}" = noerr ] && return 0
  told=$(grep -c "^blueknight: no sound device (.*); blueknight --help says how to play without one\$" "$work/game.log")
  [ "$told" = 1 ] || fail "$2: $told lines naming the missing device, not 1: $(head -c 400 "$work/game.log")"
}
case_noaudio() { no_sound nofmod "no audio device"; }

# A signal ends the game as the shell's convention says: 128 + its number.
case_sigterm() {
  start_game dummy
  pass_intro; until_ms 7000
  signal_now TERM 15 "SIGTERM in a game"
}
case_sigpaused() {
  start_game dummy
  pass_intro; until_ms 6500
  xdotool key p
  sleep 0.5
  signal_now TERM 15 "SIGTERM while paused"
}
case_sigint() {
  start_game dummy
  until_ms 4000; key; until_ms 4700
  signal_now INT 2 "SIGINT at intro's wait"
}
# The outputs of a game that did not end by itself: the recording in whole
# lines with its closing note, which the simulator reads, and the trace
# (when $2 is "trace") in whole events. $1: the state's name.
outputs_whole() {
  rec=$work/rec.keys
  tail -n 1 "$rec" | grep -q '^# window closed at [0-9]* (blueknight-sim: --until [0-9]*)$' ||
    fail "$1: the recording does not end with its closing note: $(tail -n 1 "$rec")"
  "$sim" --dir "$bindir" --keys "$rec" --until 1 >/dev/null 2>"$work/sim.err" ||
    fail "$1: the simulator refuses the recording: $(cat "$work/sim.err")"
  [ "${2:-}" = trace ] || return 0
  tr=$work/trace.jsonl
  [ -s "$tr" ] && [ -z "$(tail -c 1 "$tr")" ] || fail "$1: the trace is empty or ends in half a line"
  [ "$(grep -c -v '^{"t":[0-9]*,.*}$' "$tr")" = 0 ] || fail "$1: the trace has a line that is no event"
}
outputs="--record $work/rec.keys --trace $work/trace.jsonl"

# SIGHUP (the terminal gone) as SIGTERM: 128 + 1, everything written out.
case_sighup() {
  game_args=$outputs
  start_game dummy
  pass_intro; until_ms 7000
  signal_now HUP 1 "SIGHUP in a game"
  outputs_whole "SIGHUP in a game" trace
  game_args=
}
# A trace into a FIFO whose reader does not read (the pipe is full before
# the game starts): the game goes on, SIGTERM still ends it within the
# bound, the trace is reported lost and the recording is whole.
case_stalled() {
  mkfifo "$work/fifo"
  sleep 600 <"$work/fifo" &
  reader=$!
  track "$reader"
  exec 9>"$work/fifo"
  timeout 2 cat /dev/zero >&9
  game_args="--trace $work/fifo --record $work/rec.keys"
  start_game dummy
  pass_intro; until_ms 9000  # past the first write-out, two seconds in
  signal_now TERM 15 "SIGTERM, trace unread"
  grep -q "(--trace): the reader stopped reading" "$work/game.log" ||
    fail "stalled trace: not reported lost: $(cat "$work/game.log")"
  outputs_whole "SIGTERM, trace unread"
  exec 9>&-
  kill "$reader" 2>/dev/null
  forget "$reader"
  game_args=
}
# The X server gone during a game: the game ends with 1, its outputs
# written out. On a server of its own, the last case.
case_xgone() {
  first=$DISPLAY
  start_x 640 480
  xserver=${xs_pids%% *}
  game_args=$outputs
  start_game dummy
  pass_intro; until_ms 7000
  t0=$(now_ms)
  kill "$xserver"
  forget "$xserver"
  wait_end "$t0"
  printf '%-22s exit %d, ended %4d ms after the server\n' "X server gone" "$rc" "$took"
  [ "$rc" -eq 1 ] || fail "X server gone: exit code $rc, not 1"
  [ "$took" -lt $limit_ms ] || fail "X server gone: took $took ms to end"
  outputs_whole "X server gone" trace
  DISPLAY=$first
  game_args=
}

# With standard error closed the X connection must not take descriptor 2:
# the "no sound device" line written there would break the protocol stream.
case_noerr() { no_sound noerr "stderr closed" noerr; }

for c in ${CLOSING_CASES:-$all_cases}; do
  case_$c
done

[ "$failed" -eq 0 ] && echo "closing: all passed"
[ "$failed" -eq 0 ]
