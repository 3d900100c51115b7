#!/bin/sh
# Runs a fuzz target for a given time:
#   fuzz/run.sh bmp|wav|keyscript|simargs|settings|all SECONDS [BUILD_DIR]
# BUILD_DIR (default build-fuzz next to this folder) must hold a clang build
# configured with -DBK_FUZZ=ON; the targets are built if they are not there.
# `all` runs the five targets in parallel. Each target keeps its corpus in
# BUILD_DIR/fuzz/corpus/NAME (seeded on the first run), puts every failing
# input in BUILD_DIR/fuzz/artifacts/NAME/ and logs to BUILD_DIR/fuzz/logs/.
# FUZZ_FORKS (default 2) worker processes per target; a finding does not stop
# the run, the worker is restarted and the input kept.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
target=${1:?usage: run.sh bmp|wav|keyscript|simargs|settings|all SECONDS [BUILD_DIR]}
seconds=${2:?usage: run.sh bmp|wav|keyscript|simargs|settings|all SECONDS [BUILD_DIR]}
build=${3:-$here/../build-fuzz}
forks=${FUZZ_FORKS:-2}

case $target in
  all)
    "$0" bmp "$seconds" "$build" & a=$!
    "$0" wav "$seconds" "$build" & b=$!
    "$0" keyscript "$seconds" "$build" & c=$!
    "$0" simargs "$seconds" "$build" & d=$!
    "$0" settings "$seconds" "$build" & e=$!
    status=0
    wait $a || status=1
    wait $b || status=1
    wait $c || status=1
    wait $d || status=1
    wait $e || status=1
    exit $status ;;
  bmp) max_len=4096 ;;
  wav) max_len=4096 ;;
  keyscript) max_len=2048 ;;
  simargs) max_len=512 ;;
  settings) max_len=4096 ;;
  *) echo "run.sh: unknown target '$target' (bmp, wav, keyscript, simargs, settings or all)" >&2; exit 2 ;;
esac

exe=$build/fuzz/fuzz_$target
if [ ! -x "$exe" ]; then
  cmake --build "$build" --target "fuzz_$target"
fi

out=$build/fuzz
corpus=$out/corpus/$target
artifacts=$out/artifacts/$target
mkdir -p "$corpus" "$artifacts" "$out/logs"
if [ -z "$(ls -A "$corpus")" ]; then
  python3 "$here/make_seeds.py" "$out/seeds"
  cp "$out/seeds/$target"/* "$corpus"/
fi

log=$out/logs/$target.log
echo "fuzz_$target: $seconds s, $forks workers, log $log"
# Leaks are findings too; UBSan stops at the first report so it counts.
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1} \
"$exe" "$corpus" \
  -max_total_time="$seconds" -max_len=$max_len \
  -malloc_limit_mb=64 -rss_limit_mb=1024 -timeout=10 \
  -fork="$forks" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
  -artifact_prefix="$artifacts/" -print_final_stats=1 >"$log" 2>&1 || true

found=$(ls "$artifacts" | wc -l)
execs=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#')
echo "fuzz_$target: ${execs:-0} executions, $found failing inputs in $artifacts"
[ "$found" -eq 0 ]
