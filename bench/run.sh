#!/usr/bin/env bash
# The benchmarks, side by side in one run: builds Release, starts a virtual X
# display with a window manager, measures the game against its designed pace,
# against a bare SDL2 program, the simulator's speed and the mixer, and
# prints a table of ratios with their goals. See docs/benchmarks.md.
#
#   bench/run.sh [--quick] [--long] [--sound]
#
# --quick: shorter windows (a smoke run, noisier figures).
# --long:  adds ten minutes of sleepUnbroken(50) (the drift check).
# --sound: the sound through a sound server with a null sink
#          (bench/soundserver.sh: PulseAudio, for the bench only) instead of
#          SDL's dummy driver; the server's CPU is counted in every CPU
#          figure of the game and of the bare program.
# BUILD=DIR chooses the build directory (default: build-bench).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(realpath -m "${BUILD:-$ROOT/build-bench}")
QUICK=0
LONG=0
SOUND=0
for a in "$@"; do
  case $a in
    --quick) QUICK=1 ;;
    --long) LONG=1 ;;
    --sound) SOUND=1 ;;
    *) echo "usage: bench/run.sh [--quick] [--long] [--sound]" >&2; exit 2 ;;
  esac
done

if [ $QUICK = 1 ]; then
  PLAY_S=6; IDLE_S=5; BARE_S=6; STARTS=3; SLEEP_S=5; MIX_S=30; REC_RUNS=2
else
  PLAY_S=15; IDLE_S=15; BARE_S=15; STARTS=7; SLEEP_S=30; MIX_S=300; REC_RUNS=3
fi

for tool in cmake Xvfb openbox xdotool; do
  command -v $tool >/dev/null || { echo "bench/run.sh: needs $tool (tools/install-deps.sh)" >&2; exit 1; }
done

echo "== building Release into $BUILD"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBK_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target blueknight blueknight-sim game-assets bk-bare bk-probe \
  bk-mixbench bk-sleepbench bk-repeatbench blueknight-ledger bk-spawn >/dev/null
# Where the toolchain links it (a static C library): the simulator for many games.
cmake --build "$BUILD" --target blueknight-sim-static >/dev/null 2>&1 ||
  echo "   no statically linked simulator here: the ordinary one is measured for both"
BIN=$BUILD/bin
PROBE=$BIN/bk-probe

# ---- the display ------------------------------------------------------------
# The X session as the tests have it (tests/support/xsession.sh): the work
# folder $work (and the game's settings in it: the defaults, whatever the
# person running this chose for their own games), Xvfb on a free display
# with openbox, all ended and removed on the way out.
xs_name=bk-bench
. "$ROOT/tests/support/xsession.sh"
make_work
WORK=$work
CHILD=""
end_child() { [ -n "$CHILD" ] && kill -9 "$CHILD" 2>/dev/null || true; }
xs_exit_hook=end_child
start_x 640 480 --wm || { echo "bench/run.sh: openbox did not start" >&2; exit 1; }
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
. "$ROOT/bench/soundserver.sh"
if [ $SOUND = 1 ]; then
  start_sound_server "$WORK/pulse" || exit 1
  echo "== display $DISPLAY (640 x 480, openbox), sound: PulseAudio with a null sink (its CPU counted)"
else
  echo "== display $DISPLAY (640 x 480, openbox), SDL_AUDIODRIVER=dummy"
fi

# Ends the program under test: a polite close, then for good.
stop() {
  local pid=$1
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  CHILD=""
}
key() { xdotool key --clearmodifiers "$1"; }
hold() { xdotool keydown "$1"; sleep "$2"; xdotool keyup "$1"; }
# stats PID -> "ms cpu_ns ticks vmhwm_kb", the sound server's CPU (with
# --sound) added to the program's
stats() {
  local server
  server=$(sound_cpu_ns)
  "$PROBE" stats "$1" | awk -v s="$server" '{printf "%s %.0f %s %s\n", $1, $2 + s, $3, $4}'
}
# CPU ms per wall second between two stats lines.
cpu_rate() { awk -v a="$1" -v b="$2" 'BEGIN{split(a,x," ");split(b,y," ");
  printf "%.2f", (y[2]-x[2])/1e6/((y[1]-x[1])/1e3)}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.3f", a/b}'; }
median() { sort -n | awk '{v[NR]=$1} END{print (NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2}'; }

RESULTS=$WORK/results
: > "$RESULTS"
row() { printf '%-46s %10s %-14s %s\n' "$1" "$2" "$3" "$4" | tee -a "$RESULTS"; }
meets() { awk -v v="$1" -v g="$2" -v op="$3" 'BEGIN{
  ok = (op=="le") ? (v<=g) : (op=="ge") ? (v>=g) : (op=="lt") ? (v<g) : (v>=1-g && v<=1+g);
  print ok ? "met" : "MISSED"}'; }

# The intro keys as the simulator gets them: the pause runs out at 6240 ms,
# then one key ends the second sound's wait and one the help screen.
cat > "$WORK/intro.keys" <<'EOF'
7000 down 57
7050 up 57
7500 down 57
7550 up 57
EOF

# The "Play once more?" page: Esc tapped in the simulator until the question
# is printed (every 70 ms, so that not every tap falls on a second frame),
# then a run with only the taps before it, snapped after.
{ cat "$WORK/intro.keys"; for t in $(seq 9000 70 12000); do echo "$t down 1"; echo "$((t + 30)) up 1"; done; } \
  > "$WORK/esc.keys"
"$BIN/blueknight-sim" --dir "$BIN" --keys "$WORK/esc.keys" --until 13000 --trace "$WORK/esc.jsonl"
ASKED=$(grep -m1 '"text":"Play once more?"' "$WORK/esc.jsonl" | sed 's/{"t":\([0-9]*\).*/\1/')
awk -v t="$ASKED" '$1 < t' "$WORK/esc.keys" > "$WORK/esc2.keys"
"$BIN/blueknight-sim" --dir "$BIN" --keys "$WORK/esc2.keys" --until $((ASKED + 200)) \
  --snap "$((ASKED + 100)):$WORK/again.bmp" >/dev/null

# ---- c. start-up: exec to the first frame on the display ---------------------
echo "== start-up ($STARTS runs each, alternating)"
"$BIN/blueknight-sim" --dir "$BIN" --until 100 --snap "0:$WORK/intro0.bmp" >/dev/null
"$BIN/bk-bare" --dump "$WORK/bare.bmp"
: > "$WORK/start.game"; : > "$WORK/start.bare"
for _ in $(seq "$STARTS"); do
  (cd "$BIN" && "$PROBE" startup --expect "$WORK/intro0.bmp" -- ./blueknight) >> "$WORK/start.game"
  "$PROBE" startup --expect "$WORK/bare.bmp" -- "$BIN/bk-bare" >> "$WORK/start.bare"
done
START_GAME=$(median < "$WORK/start.game")
START_BARE=$(median < "$WORK/start.bare")
echo "   game ms: $(tr '\n' ' ' < "$WORK/start.game")"
echo "   bare ms: $(tr '\n' ' ' < "$WORK/start.bare")"

# ---- a. the intro slide against 81 x 40 ms ---------------------------------
echo "== intro slide"
TRACK_ARGS=()
SNAP_ARGS=()
for k in $(seq 0 80); do
  SNAP_ARGS+=(--snap "$((40 * k)):$WORK/slide$k.bmp")
  TRACK_ARGS+=("$((40 * k)):$WORK/slide$k.bmp")
done
"$BIN/blueknight-sim" --dir "$BIN" --until 3300 "${SNAP_ARGS[@]}" >/dev/null
(cd "$BIN" && exec ./blueknight) &
CHILD=$!
"$PROBE" track --timeout 30 "${TRACK_ARGS[@]}" > "$WORK/track.txt" || true
stop "$CHILD"
SLIDE_FIT=$(awk '/^fit/{print $2}' "$WORK/track.txt")
SLIDE_ENDS=$(awk '/^ends/{print $2}' "$WORK/track.txt")
SLIDE_MS=$(awk '/^frame 80 /{print $6}' "$WORK/track.txt")
echo "   $(grep '^seen' "$WORK/track.txt"), frame 0 to frame 80: ${SLIDE_MS} ms (designed 3200)"

# ---- b. cost against the bare program; a. pace of scripted play ------------
# The game: intro, PLAY_S seconds of play with keys, then the "Play once
# more?" screen for IDLE_S seconds. The same keys go to the ledger build,
# which counts the sleeps the game asks for. Esc is tapped until the "Play
# once more?" page is on the screen: a key taken on an animation's second
# frame is dropped, so one tap may be lost; held, its repeats would end the
# question's wait and start the next game.
play_keys() {
  local end=$(( $(date +%s%N) / 1000000 + PLAY_S * 1000 ))
  while [ $(( $(date +%s%N) / 1000000 )) -lt "$end" ]; do
    hold Up 0.6; sleep 0.3
    hold Left 0.4; sleep 0.3
    key w; sleep 0.4; key space; sleep 0.5; key Down; key space; sleep 0.4; key w; sleep 0.3
    hold Down 0.6; sleep 0.3
    hold Right 0.3; sleep 0.3
  done
}
escape_to_question() {
  for _ in $(seq 40); do
    key Escape
    "$PROBE" wait --expect "$WORK/again.bmp" --timeout 0.4 >/dev/null 2>&1 && return 0
  done
  echo "bench/run.sh: Esc did not reach \"Play once more?\"" >&2
}
start_game() {  # $1: program and arguments, run from the bin folder
  (cd "$BIN" && exec "$@") &
  CHILD=$!
  "$PROBE" wait --expect "$WORK/intro0.bmp" --timeout 30 >/dev/null
  sleep 7  # the slide and the pause: 6.24 s
  key space; sleep 0.5; key space; sleep 1
}

echo "== cost: game ($PLAY_S s play, $IDLE_S s at \"Play once more?\")"
start_game ./blueknight
S0=$(stats "$CHILD"); play_keys; S1=$(stats "$CHILD")
escape_to_question; sleep 1
S2=$(stats "$CHILD"); sleep "$IDLE_S"; S3=$(stats "$CHILD")
stop "$CHILD"
GAME_PLAY_CPU=$(cpu_rate "$S0" "$S1")
GAME_IDLE_CPU=$(cpu_rate "$S2" "$S3")
GAME_HWM=$(echo "$S3" | awk '{print $4}')

# What keeping a trace and a recording costs: one game played with
# --record and --trace, then that recording replayed again and again, with
# and without --record and --trace, alternating. A replay plays the same
# game each time, so the two differ only in the writing; CPU is user + sys
# of the whole run.
echo "== cost: recording and tracing ($REC_RUNS replays each way)"
start_game ./blueknight --record "$WORK/rec.keys" --trace "$WORK/rec.jsonl"
play_keys
escape_to_question; sleep 0.5; hold q 0.5
for _ in $(seq 60); do kill -0 "$CHILD" 2>/dev/null || break; sleep 0.1; done
stop "$CHILD"
cpu_of() {  # cpu_of ARGS...: CPU seconds (user + sys) of one run from the bin folder
  ( cd "$BIN" && TIMEFORMAT='%3U %3S' && { time "$@" >/dev/null 2>&1 ; } 2>&1 ) | awk '{print $1 + $2}'
}
: > "$WORK/cpu.plain"; : > "$WORK/cpu.rec"
for i in $(seq "$REC_RUNS"); do
  cpu_of ./blueknight --replay "$WORK/rec.keys" >> "$WORK/cpu.plain"
  cpu_of ./blueknight --replay "$WORK/rec.keys" --record "$WORK/again.keys" \
    --trace "$WORK/again.jsonl" >> "$WORK/cpu.rec"
done
cmp -s "$WORK/rec.jsonl" "$WORK/again.jsonl" || echo "   the replay's trace differs from the game's!"
REC_PLAIN=$(median < "$WORK/cpu.plain")
REC_CPU=$(median < "$WORK/cpu.rec")
REC_COST=$(awk -v a="$REC_CPU" -v b="$REC_PLAIN" 'BEGIN{printf "%.1f", (a / b - 1) * 100}')
# The recording's bytes a second of designed time, for ten minutes.
REC_MS=$(tail -1 "$WORK/rec.jsonl" | sed 's/{"t":\([0-9]*\).*/\1/')
REC_10MIN=$(awk -v b="$(wc -c < "$WORK/rec.keys")" -v ms="$REC_MS" \
  'BEGIN { printf "%.0f", (ms > 0 ? b / (ms / 1000) * 600 / 1024 : 0) }')
echo "   CPU s a replay: plain $(tr '\n' ' ' < "$WORK/cpu.plain"), recorded $(tr '\n' ' ' < "$WORK/cpu.rec");" \
  "$REC_MS ms of game: recording $(wc -c < "$WORK/rec.keys") bytes, trace $(wc -c < "$WORK/rec.jsonl") bytes"
echo "== cost: paused ($IDLE_S s, in the first game)"
start_game ./blueknight
key p; sleep 1
P0=$(stats "$CHILD"); sleep "$IDLE_S"; P1=$(stats "$CHILD")
stop "$CHILD"
GAME_PAUSED_CPU=$(cpu_rate "$P0" "$P1")
PAUSED_SHARE=$(awk -v c="$GAME_PAUSED_CPU" 'BEGIN{printf "%.2f", c / 10}')  # ms per s -> % of a core

echo "== cost: bare ($BARE_S s)"
"$BIN/bk-bare" &
CHILD=$!
"$PROBE" wait --expect "$WORK/bare.bmp" --timeout 30 >/dev/null
sleep 2
B0=$(stats "$CHILD"); sleep "$BARE_S"; B1=$(stats "$CHILD")
stop "$CHILD"
BARE_CPU=$(cpu_rate "$B0" "$B1")
BARE_HWM=$(echo "$B1" | awk '{print $4}')
echo "   CPU ms per s: play $GAME_PLAY_CPU, play-again screen $GAME_IDLE_CPU, bare $BARE_CPU;" \
  "VmHWM kB: game $GAME_HWM, bare $BARE_HWM"

echo "== pace of play (ledger build, same keys)"
start_game ./blueknight-ledger "$WORK/ledger.txt"
play_keys
escape_to_question; sleep 0.5; hold q 0.5  # at "Play once more?": Q held ends the program
for _ in $(seq 60); do kill -0 "$CHILD" 2>/dev/null || break; sleep 0.1; done
stop "$CHILD"
cat "$WORK/ledger.txt" | sed 's/^/   /'
pace() { awk -v p="$1" '$1==p{printf "%.4f", ($2-$3)/$4}' "$WORK/ledger.txt"; }
PLAY_PACE=$(pace play)
SLIDE_PACE=$(pace slide)
INTRO_PACE=$(pace intro)
PLAY_DETAIL=$(awk '$1=="play"{printf "%.0f ms wall less waits, %.0f ms of sleeps asked (%d, %d cut), %.0f ms in them",
  $2-$3, $4, $6, $7, $5}' "$WORK/ledger.txt")

echo "== kit sleeps on the SDL backend ($SLEEP_S s a run)"
"$BIN/bk-sleepbench" --seconds "$SLEEP_S" | tee "$WORK/sleep.txt" | sed 's/^/   /'
# The same sleeps on an absolute schedule (what the kit would give with one).
for only in unbroken50 sleep20; do
  "$BIN/bk-sleepbench" --seconds "$SLEEP_S" --chained --only $only | tee -a "$WORK/sleep.txt" | sed 's/^/   /'
done
if [ $LONG = 1 ]; then
  echo "== ten minutes of sleepUnbroken(50)"
  "$BIN/bk-sleepbench" --seconds 600 --only unbroken50 | tee "$WORK/sleep10.txt" | sed 's/^/   /'
fi

# ---- d. the simulator's speed ------------------------------------------------
echo "== simulator: a whole game without shots"
{ cat "$WORK/intro.keys"; cat <<'EOF'
9000 down 72
9800 up 72
12000 down 75
12400 up 75
15000 down 80
16000 up 80
EOF
} > "$WORK/walk.keys"
"$BIN/blueknight-sim" --dir "$BIN" --keys "$WORK/walk.keys" --until 600000 --trace "$WORK/walk1.jsonl"
DEATH=$(grep -m1 '"sample":"explos.wav"' "$WORK/walk1.jsonl" | sed 's/{"t":\([0-9]*\).*/\1/')
{ cat "$WORK/walk.keys"
  echo "$((DEATH + 3000)) down 28"; echo "$((DEATH + 3050)) up 28"
  echo "$((DEATH + 3500)) down 28"; echo "$((DEATH + 3550)) up 28"
  echo "$((DEATH + 4000)) down 16"; echo "$((DEATH + 4500)) up 16"; } > "$WORK/game.keys"
# Each run started by bk-spawn (posix_spawn; the child's own CPU from wait4).
SIM_RUNS=20
"$BIN/bk-spawn" --runs $SIM_RUNS -- "$BIN/blueknight-sim" --dir "$BIN" --keys "$WORK/game.keys" \
  --trace "$WORK/walk2.jsonl" > "$WORK/walk.spawn"
SIM_CPU_MS=$(awk '$1=="cpu_ms"{print $2}' "$WORK/walk.spawn")
SIM_LAST=$(tail -1 "$WORK/walk2.jsonl")
SIM_VIRT=$(echo "$SIM_LAST" | sed 's/{"t":\([0-9]*\).*/\1/')
echo "   last event: $SIM_LAST; a run takes $SIM_CPU_MS ms of CPU (median of $SIM_RUNS)"
SIM_SPEED=$(awk -v v="$SIM_VIRT" -v c="$SIM_CPU_MS" 'BEGIN{printf "%.0f", v/c}')

echo "== simulator: the golden game that shoots all twenty (clear-field), a process each and in batches"
"$ROOT/bench/sim.sh" "$BIN" $((QUICK ? 50 : 200)) > "$WORK/sim.txt"
sed -n 's/^details/   details/p' "$WORK/sim.txt"

# ---- e. the mixer ---------------------------------------------------------------
echo "== mixer: 32 channels, $MIX_S s of audio"
"$BIN/bk-mixbench" --seconds "$MIX_S" --wav "$BIN/gun2.wav" | tee "$WORK/mix.txt" | sed 's/^/   /'
MIX=$(awk '/^core_fraction/{printf "%.3f", $2*100}' "$WORK/mix.txt")

# ---- f. auto-repeat with many keys held ------------------------------------------
echo "== auto-repeat: 1, 16 and 125 keys held, a repeat a key every ms"
"$BIN/bk-repeatbench" --ms $((QUICK ? 100000 : 600000)) | tee "$WORK/repeat.txt" | sed 's/^/   /'

# ---- the table -------------------------------------------------------------------
echo
printf '%-46s %10s %-14s %s\n' "figure" "value" "goal" "" | tee -a "$RESULTS"
row "pace: intro slide, fit per step / 40 ms" "$SLIDE_FIT" "1 +- 0.005" "$(meets "$SLIDE_FIT" 0.005 within)"
row "pace: intro slide, frame 0..80 / 3200 ms" "$SLIDE_ENDS" "1 +- 0.005" "$(meets "$SLIDE_ENDS" 0.005 within)"
row "pace: intro slide (ledger), wall / sleeps" "$SLIDE_PACE" "1 +- 0.005" "$(meets "$SLIDE_PACE" 0.005 within)"
row "pace: intro (ledger), wall / sleeps" "$INTRO_PACE" "1 +- 0.005" "$(meets "$INTRO_PACE" 0.005 within)"
row "pace: play (ledger), wall / sleeps" "$PLAY_PACE" "1 +- 0.005" "$(meets "$PLAY_PACE" 0.005 within)"
while read -r name c r; do
  row "pace: kit $name x $c" "$r" "1 +- 0.005" "$(meets "$r" 0.005 within)"
done < <(awk '{print $1, $3, $11}' "$WORK/sleep.txt")
if [ $LONG = 1 ]; then
  read -r name c r drift < <(awk '{print $1, $3, $11, $17}' "$WORK/sleep10.txt")
  row "pace: 10 min of $name, wall / designed" "$r" "1 +- 0.005" "$(meets "$r" 0.005 within)"
  row "drift over 10 min of $name, us per sleep" "$drift" "~0" ""
fi
R=$(ratio "$GAME_PLAY_CPU" "$BARE_CPU"); row "CPU per s of play, game / bare" "$R" "<= 1.0" "$(meets "$R" 1.0 le)"
R=$(ratio "$GAME_IDLE_CPU" "$BARE_CPU"); row "CPU per s at \"Play once more?\", game / bare" "$R" "<= 0.2" "$(meets "$R" 0.2 le)"
R=$(ratio "$GAME_HWM" "$BARE_HWM"); row "peak memory (VmHWM), game / bare" "$R" "<= 1.2" "$(meets "$R" 1.2 le)"
R=$(ratio "$START_GAME" "$START_BARE"); row "start-up to first frame, game / bare" "$R" "<= 1.5" "$(meets "$R" 1.5 le)"
row "simulator: virtual time / CPU time" "${SIM_SPEED}x" ">= 1000x" "$(meets "$SIM_SPEED" 1000 ge)"
grep -v '^details' "$WORK/sim.txt" | tee -a "$RESULTS"
row "CPU of a game, recorded and traced / plain - 1, %" "$REC_COST" "<= 2" "$(meets "$REC_COST" 2 le)"
row "recording of ten minutes of such play, kB" "$REC_10MIN" "< 1024" "$(meets "$REC_10MIN" 1024 lt)"
row "mixer: 32 channels, % of one core" "$MIX" "< 2" "$(meets "$MIX" 2 lt)"
row "CPU while paused, % of one core" "$PAUSED_SHARE" "< 0.5" "$(meets "$PAUSED_SHARE" 0.5 lt)"
while read -r keys _ ns; do
  row "auto-repeat, $keys keys held: ns per repeat" "$ns" "<= 100" "$(meets "$ns" 100 le)"
done < "$WORK/repeat.txt"
echo
echo "details: play $PLAY_DETAIL; start-up medians game $START_GAME ms, bare $START_BARE ms;" \
  "CPU ms/s play $GAME_PLAY_CPU, idle $GAME_IDLE_CPU, bare $BARE_CPU; VmHWM kB game $GAME_HWM, bare $BARE_HWM"
