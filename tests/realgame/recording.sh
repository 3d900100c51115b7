#!/bin/bash
# Recorded games replayed: the real game played by xdotool with --record and
# --trace, each recording replayed by the simulator and by the game itself,
# and every replay's trace byte for byte the game's own (record-one.sh does
# one game). The games run side by side, each on an X server of its own.
#
#   recording.sh BLUEKNIGHT BLUEKNIGHT_SIM [GAMES [FIRST_SEED [PARALLEL]]]
#
# GAMES (default 3) take the plans death, busy, gun in turn, with seeds from
# FIRST_SEED (default: one from the clock, printed, so that a failure can be
# run again); PARALLEL (default GAMES, at most 8) at a time. A mismatch keeps
# its recording and traces and names the folder.
# Exit 0: all matched; 1: a game failed or did not match; 77: a tool is missing.
set -u -o pipefail

usage='usage: recording.sh BLUEKNIGHT BLUEKNIGHT_SIM [GAMES [FIRST_SEED [PARALLEL]]]'
game=${1:?$usage} sim=${2:?$usage}
games=${3:-3}
first=${4:-$(($(date +%s) % 100000))}
parallel=${5:-$games}
((parallel > 8)) && parallel=8
here=$(cd "$(dirname "$0")" && pwd)

. "$here/../support/xsession.sh"
need_tools Xvfb openbox xdotool xwininfo xprop awk timeout cmp
make_work "the recordings and traces of the games that failed"
echo "recording: $games game(s) from seed $first, $parallel at a time"

plans=(death busy gun)
pids=()
for ((k = 0; k < games; k++)); do
  seed=$((first + k)) plan=${plans[$((k % 3))]}
  bash "$here/record-one.sh" "$game" "$sim" "$seed" "$plan" "$work/game$k" >"$work/game$k.log" 2>&1 &
  pids+=($!)
  track $!
  if ((${#pids[@]} >= parallel)); then
    wait "${pids[0]}"
    forget "${pids[0]}"
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p"; forget "$p"; done

matched=0
for ((k = 0; k < games; k++)); do
  line=$(cat "$work/game$k/result" 2>/dev/null || echo "result ? ? ERROR no result")
  echo "  ${line#result }"
  if [[ $line == *sim:match*replay:match* ]] && ! grep -q '^FAIL' "$work/game$k.log"; then
    matched=$((matched + 1))
    rm -rf "$work/game$k"
  else
    sed 's/^/    /' "$work/game$k.log"
    failed=1
  fi
done
echo "recording: $matched of $games recorded games replayed exactly"
((failed == 0))
