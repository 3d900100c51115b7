#!/bin/bash
# The real game's soak: blueknight built with AddressSanitizer and
# UndefinedBehaviorSanitizer, on its own Xvfb with openbox, played with
# random keys through xdotool for a given real time:
#   window_soak.sh SECONDS X_CLOSE [BUILD_DIR]
# The game records and traces itself; both files must end in a whole line.
# Taps and holds of the arrows, W, Space, K, Esc, Enter and a plain key;
# Alt+Enter (full screen and back), P (pause and go on), M, - and = (mute and
# volume), the focus taken away to another window and given back (which
# pauses the game: P goes on), Q (which ends the game at "Play once more?"),
# now and then the close button (X_CLOSE) or SIGTERM, paused or not. Every
# session must end as it was ended (Q or the close button: 0; SIGTERM: 143),
# without a sanitizer report and without hanging (20 s from the request: on
# two loaded cores beside the builds an end has taken over 2 s); a new
# session starts after each. The end
# prints the figures and the findings; failing sessions' logs are kept.
# BUILD_DIR (default build-window-soak next to the sources) is configured
# with -DCMAKE_BUILD_TYPE=Debug -DBK_SANITIZE=ON -DBK_TESTS=OFF and built if needed. SOAK_SEED picks
# the random sequence (default 1). Exit 77 (skipped) when Xvfb, openbox,
# xdotool or xlogo is missing (1 under CI=true).
set -u

seconds=${1:?usage: window_soak.sh SECONDS X_CLOSE [BUILD_DIR]}
xclose=${2:?usage: window_soak.sh SECONDS X_CLOSE [BUILD_DIR]}
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
build=$(realpath -m "${3:-$src/build-window-soak}")
RANDOM=${SOAK_SEED:-1}

. "$here/../support/xsession.sh"
need_tools Xvfb openbox xdotool xlogo
make_work "the logs of the failing sessions"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBK_SANITIZE=ON -DBK_TESTS=OFF >/dev/null ||
    { echo "window_soak: cannot configure $build"; exit 1; }
fi
cmake --build "$build" --target blueknight game-assets >/dev/null ||
  { echo "window_soak: cannot build $build"; exit 1; }
bindir=$build/bin

start_x 640 480 --wm || { echo "window_soak: openbox did not come up"; exit 1; }
xs_start "$work/xlogo.log" xlogo -geometry 100x100+500+350
other=
wait_for 10 sh -c 'xdotool search --class xlogo >/dev/null 2>&1' &&
  other=$(xdotool search --class xlogo | head -n 1)
[ -n "$other" ] || { echo "window_soak: the other window did not appear"; exit 1; }

sessions=0 actions=0 focus=0 fullscreen=0 pauses=0 findings=0 pid= log=

start_game() {
  sessions=$((sessions + 1))
  log=$work/session-$sessions.log
  rm -f "$work/rec.keys" "$work/trace.jsonl"
  (cd "$bindir" && SDL_AUDIODRIVER=dummy \
    ASAN_OPTIONS=exitcode=86:detect_leaks=0 UBSAN_OPTIONS=exitcode=86:halt_on_error=1:print_stacktrace=1 \
    exec env --default-signal=INT "$bindir/blueknight" --record "$work/rec.keys" --trace "$work/trace.jsonl") \
    >"$log" 2>&1 &
  pid=$!
  track "$pid"
  win=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | tail -n 1)
  [ -n "$win" ] && xdotool windowactivate --sync "$win" >/dev/null 2>&1
}

# The session ended: $1 the exit code it should have ($2 what ended it).
finish() {
  local rc=$1 want=$2 why=$3
  forget "$pid"
  # The recording and the trace end in a whole line, however the game ended.
  local out
  for out in "$work/rec.keys" "$work/trace.jsonl"; do
    if [ -s "$out" ] && [ -n "$(tail -c 1 "$out")" ]; then
      echo "== $(basename "$out") ends in half a line" >>"$log"
      rc=254
    fi
  done
  if [ "$rc" -ne "$want" ] || grep -q -e 'runtime error' -e 'Sanitizer' "$log"; then
    findings=$((findings + 1))
    cp "$log" "$work/finding-$sessions.log"
    fail "session $sessions ($why): exit code $rc, wanted $want; log kept"
  fi
  rm -f "$log"
  pid=
}

# Ends the session with $1 (close or term) and waits for the end: at most
# 20 s, what only a hang reaches; the time it took goes into the log.
end_session() {
  local want=0 waited=0
  if [ "$1" = close ]; then
    # The window as it is now: the one found at the start may not have been
    # mapped yet, or the search may have run out under load.
    local now_win
    now_win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | tail -n 1)
    [ -n "$now_win" ] && win=$now_win
    echo "== close requested for window ${win:-(none found)}" >>"$log"
    [ -n "$win" ] && "$xclose" "$win" >/dev/null 2>&1
  else
    echo "== SIGTERM sent" >>"$log"
    kill -TERM "$pid" 2>/dev/null
    want=143
  fi
  while kill -0 "$pid" 2>/dev/null && [ $waited -lt 400 ]; do
    sleep 0.05
    waited=$((waited + 1))
  done
  if kill -0 "$pid" 2>/dev/null; then
    # Where it is stuck, for the kept log.
    { echo "== still running 20 s after the request:"
      grep -h -e '^State' /proc/"$pid"/task/*/status 2>/dev/null
      command -v gdb >/dev/null && timeout 30 gdb -p "$pid" -batch -ex 'thread apply all bt' 2>&1
    } >>"$log"
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    finish 255 "$want" "$1: still running 20 s later"
    return
  fi
  wait "$pid"
  finish $? "$want" "$1"
}

hold() {  # $1 key, $2 ms
  xdotool keydown "$1"
  sleep "$(awk -v m="$2" 'BEGIN { print m / 1000 }')"
  xdotool keyup "$1"
}

keys=(Left Right Up Down Left Right Up Down w space k a Return)
end=$(( $(date +%s) + seconds ))
start_game
while [ "$(date +%s)" -lt "$end" ]; do
  if ! kill -0 "$pid" 2>/dev/null; then  # Q at "Play once more?"
    wait "$pid"
    finish $? 0 "q"
    start_game
    continue
  fi
  actions=$((actions + 1))
  r=$((RANDOM % 1000))
  if [ $r -lt 600 ]; then
    xdotool key "${keys[RANDOM % ${#keys[@]}]}"
    sleep 0.0$((RANDOM % 10))
  elif [ $r -lt 850 ]; then
    hold "${keys[RANDOM % ${#keys[@]}]}" $((50 + RANDOM % 900))
  elif [ $r -lt 900 ]; then
    hold Escape $((100 + RANDOM % 2000))
  elif [ $r -lt 915 ]; then
    xdotool key q
  elif [ $r -lt 930 ]; then
    pauses=$((pauses + 1))
    xdotool key p
    sleep 0.$((RANDOM % 10))
    [ $((RANDOM % 4)) -ne 0 ] && xdotool key "$(printf '%s\n' m minus equal | sed -n "$((RANDOM % 3 + 1))p")"
    [ $((RANDOM % 8)) -ne 0 ] && xdotool key p
  elif [ $r -lt 955 ]; then
    fullscreen=$((fullscreen + 1))
    xdotool key alt+Return
    sleep 0.2
  elif [ $r -lt 985 ]; then
    focus=$((focus + 1))
    xdotool windowactivate "$other" >/dev/null 2>&1
    sleep 0.$((RANDOM % 10))
    [ -n "$win" ] && xdotool windowactivate "$win" >/dev/null 2>&1
    sleep 0.1
    xdotool key p  # the lost focus paused it
  elif [ $r -lt 993 ]; then
    end_session close
    start_game
  else
    end_session term
    start_game
  fi
done
end_session term

printf 'window soak: %d s, %d sessions, %d actions, %d focus changes, %d full-screen toggles, %d pauses, %d findings\n' \
  "$seconds" "$sessions" "$actions" "$focus" "$fullscreen" "$pauses" "$findings"
[ "$failed" -eq 0 ]
