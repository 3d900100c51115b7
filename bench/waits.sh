#!/usr/bin/env bash
# The waits' cost, builds side by side in interleaved rounds (see
# docs/benchmarks.md): for each build and each sound output, CPU of play
# against the bare SDL2 program, at "Play once more?" (CPU, and wake-ups a
# second of the game's own thread and of all its threads), paused, and the
# pace of play (the ledger build, where the build has one: wall time less
# the waits' own lateness, against the sleeps the game asked for). Each
# figure is printed per round and as min / median / max over the rounds.
#
#   bench/waits.sh [--rounds N] [--sound dummy|server|both] BIN_DIR...
#
# BIN_DIR: the bin folder of a Release build (the game, its assets,
# blueknight-sim, bk-bare and bk-probe; bench/run.sh's build has them all).
# --sound: SDL's dummy audio driver (the default), a sound server with a
# null sink (bench/soundserver.sh: PulseAudio; its CPU is counted in the
# game's, and in the bare program's, which plays nothing), or both in each
# round.
set -euo pipefail

ROUNDS=3
SOUND=dummy
BINS=()
usage() { echo "usage: bench/waits.sh [--rounds N] [--sound dummy|server|both] BIN_DIR..." >&2; exit 2; }
while [ $# -gt 0 ]; do
  case $1 in
    --rounds) ROUNDS=$2; shift 2 ;;
    --sound) SOUND=$2; shift 2 ;;
    -*) usage ;;
    *) BINS+=("$(realpath "$1")"); shift ;;
  esac
done
[ ${#BINS[@]} -ge 1 ] || usage
case $SOUND in
  dummy) OUTPUTS=(dummy) ;;
  server) OUTPUTS=(server) ;;
  both) OUTPUTS=(dummy server) ;;
  *) usage ;;
esac

ROOT=$(cd "$(dirname "$0")/.." && pwd)
xs_name=waits
. "$ROOT/tests/support/xsession.sh"
need_tools Xvfb openbox xdotool
make_work
start_x 640 480 --wm || { echo "waits: no window manager" >&2; exit 1; }
export SDL_VIDEODRIVER=x11
. "$ROOT/bench/soundserver.sh"
if [ "$SOUND" != dummy ]; then start_sound_server "$work/pulse" || exit 1; fi
SERVER_PID=$SOUND_PID
# use_output dummy|server: where the next program's sound goes, and whether
# the server's CPU is counted with it.
use_output() {
  if [ "$1" = server ]; then
    SDL_AUDIODRIVER=pulseaudio SOUND_PID=$SERVER_PID
  else
    SDL_AUDIODRIVER=dummy SOUND_PID=
  fi
  export SDL_AUDIODRIVER
}
A=${BINS[0]}
PROBE=$A/bk-probe
PLAY_S=8 IDLE_S=8

# The pictures the probe waits for: the intro's first frame and the
# question, as the simulator draws them (the Esc taps as bench/run.sh has them).
"$A/blueknight-sim" --dir "$A" --until 100 --snap "0:$work/intro0.bmp" >/dev/null
"$A/bk-bare" --dump "$work/bare.bmp"
{ printf '7000 down 57\n7050 up 57\n7500 down 57\n7550 up 57\n'
  for t in $(seq 9000 70 12000); do echo "$t down 1"; echo "$((t + 30)) up 1"; done; } > "$work/esc.keys"
"$A/blueknight-sim" --dir "$A" --keys "$work/esc.keys" --until 13000 --trace "$work/esc.jsonl"
ASKED=$(grep -m1 '"text":"Play once more?"' "$work/esc.jsonl" | sed 's/{"t":\([0-9]*\).*/\1/')
awk -v t="$ASKED" '$1 < t' "$work/esc.keys" > "$work/esc2.keys"
"$A/blueknight-sim" --dir "$A" --keys "$work/esc2.keys" --until $((ASKED + 200)) \
  --snap "$((ASKED + 100)):$work/again.bmp" >/dev/null

key() { xdotool key --clearmodifiers "$1"; }
hold() { xdotool keydown "$1"; sleep "$2"; xdotool keyup "$1"; }
# "ms cpu_ns main all server_ns" now: the context switches (each a
# wake-up) of the main thread and of all threads, and the sound server's
# CPU when it is counted.
sample() {
  local pid=$1 main=0 all=0 t v n server
  server=$(sound_cpu_ns)
  read -r ms cpu _ < <("$PROBE" stats "$pid")
  for t in /proc/"$pid"/task/*; do
    v=$(awk '/^voluntary_ctxt_switches/{print $2}' "$t/status" 2>/dev/null || echo 0)
    n=$(awk '/^nonvoluntary_ctxt_switches/{print $2}' "$t/status" 2>/dev/null || echo 0)
    all=$((all + v + n))
    [ "${t##*/}" = "$pid" ] && main=$((v + n))
  done
  echo "$ms $cpu $main $all $server"
}
# rates A B -> "cpu_ms_per_s main_wakeups_per_s all_wakeups_per_s server_ms_per_s":
# the CPU is the program's and the server's together.
rates() {
  awk -v a="$1" -v b="$2" 'BEGIN{split(a,x," ");split(b,y," "); s=(y[1]-x[1])/1e3;
    srv=(y[5]-x[5])/1e6/s;
    printf "%.2f %.1f %.1f %.2f", (y[2]-x[2])/1e6/s + srv, (y[3]-x[3])/s, (y[4]-x[4])/s, srv}'
}
stop() {
  kill -TERM "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
play_keys() {
  local end=$(( $(now_ms) + PLAY_S * 1000 ))
  while [ "$(now_ms)" -lt "$end" ]; do
    hold Up 0.6; sleep 0.3; hold Left 0.4; sleep 0.3
    key w; sleep 0.4; key space; sleep 0.5; key Down; key space; sleep 0.4
    hold Down 0.6; sleep 0.3; hold Right 0.3; sleep 0.3
  done
}
escape_to_question() {
  for _ in $(seq 40); do
    key Escape
    "$PROBE" wait --expect "$work/again.bmp" --timeout 0.4 >/dev/null 2>&1 && return 0
  done
  echo "waits: Esc did not reach \"Play once more?\"" >&2
}
start_game() {  # start_game BIN_DIR: the game, to the first game
  (cd "$1" && exec ./blueknight) &
  GAME=$!
  "$PROBE" wait --expect "$work/intro0.bmp" --timeout 30 >/dev/null
  sleep 7
  key space; sleep 0.5; key space; sleep 1
}

: > "$work/rows"
for round in $(seq "$ROUNDS"); do
  for out in "${OUTPUTS[@]}"; do
    use_output "$out"
    for i in "${!BINS[@]}"; do
      bin=${BINS[$i]}
      # The bare program right before each build's play: on a shared
      # machine the load moves within minutes, and a ratio is only as good
      # as its two figures' nearness.
      "$A/bk-bare" &
      bare=$!
      "$PROBE" wait --expect "$work/bare.bmp" --timeout 30 >/dev/null
      sleep 1
      b0=$(sample "$bare"); sleep "$PLAY_S"; b1=$(sample "$bare")
      stop "$bare"
      bare_rates=$(rates "$b0" "$b1")
      echo "round $round bare-$out $bare_rates" | tee -a "$work/rows"
      start_game "$bin"
      s0=$(sample "$GAME"); play_keys; s1=$(sample "$GAME")
      # Measured once the question has waited 3 s: a sound device that rests
      # has closed by then, and a thread that ends takes its CPU time with it
      # out of the sum of the threads'.
      escape_to_question; sleep 3
      s2=$(sample "$GAME"); sleep "$IDLE_S"; s3=$(sample "$GAME")
      stop "$GAME"
      start_game "$bin"
      key p; sleep 1
      p0=$(sample "$GAME"); sleep "$IDLE_S"; p1=$(sample "$GAME")
      stop "$GAME"
      pace=-
      if [ -x "$bin/blueknight-ledger" ]; then
        rm -f "$work/ledger.txt"
        (cd "$bin" && exec ./blueknight-ledger "$work/ledger.txt") &
        GAME=$!
        "$PROBE" wait --expect "$work/intro0.bmp" --timeout 30 >/dev/null
        sleep 7
        key space; sleep 0.5; key space; sleep 1
        play_keys
        escape_to_question; sleep 0.5; hold q 0.5
        for _ in $(seq 60); do kill -0 "$GAME" 2>/dev/null || break; sleep 0.1; done
        stop "$GAME"
        pace=$(awk '$1=="play"{printf "%.4f", ($2-$3)/$4}' "$work/ledger.txt" 2>/dev/null)
        pace=${pace:--}
      fi
      play=$(rates "$s0" "$s1") question=$(rates "$s2" "$s3") paused=$(rates "$p0" "$p1")
      ratio=$(awk -v g="${play%% *}" -v b="${bare_rates%% *}" 'BEGIN{printf "%.3f", g / b}')
      qratio=$(awk -v g="${question%% *}" -v b="${bare_rates%% *}" 'BEGIN{printf "%.3f", g / b}')
      echo "round $round build$i-$out play $play x_bare $ratio question $question x_bare $qratio" \
        "paused $paused pace $pace" | tee -a "$work/rows"
    done
  done
done

# min / median / max of a column over the rounds.
stat3() {
  sort -n | awk '{v[NR]=$1} END{m=(NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2; printf "%s / %s / %s", v[1], m, v[NR]}'
}
col() { awk -v w="$1" -v c="$2" '$3==w{print $c}' "$work/rows"; }
echo
echo "min / median / max over $ROUNDS rounds (CPU in ms a second, the sound server's counted where" \
  "there is one, its share after \"server\"; wake-ups a second: the game's thread, all threads)"
for out in "${OUTPUTS[@]}"; do
  echo "== sound: $out"
  echo "bare program: CPU $(col bare-$out 4 | stat3) (server $(col bare-$out 7 | stat3))," \
    "wake-ups $(col bare-$out 5 | stat3) / all $(col bare-$out 6 | stat3)"
  for i in "${!BINS[@]}"; do
    w=build$i-$out
    echo "${BINS[$i]}:"
    echo "  play:     CPU $(col $w 5 | stat3) (server $(col $w 8 | stat3)), x bare $(col $w 10 | stat3)"
    echo "  question: CPU $(col $w 12 | stat3) (server $(col $w 15 | stat3)), x bare $(col $w 17 | stat3)," \
      "wake-ups $(col $w 13 | stat3), all threads $(col $w 14 | stat3)"
    echo "  paused:   CPU $(col $w 19 | stat3) (server $(col $w 22 | stat3)), % of a core" \
      "$(col $w 19 | awk '{printf "%.3f\n", $1 / 10}' | stat3)," \
      "wake-ups $(col $w 20 | stat3), all threads $(col $w 21 | stat3)"
    echo "  pace of play (ledger): $(col $w 24 | grep -v -- - | stat3)"
  done
done
