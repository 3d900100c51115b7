#!/bin/sh
# The long soak: random key scripts through the sanitized simulator for a
# given number of real hours, on several cores.
#   tests/reliability/soak.sh HOURS [BUILD_DIR]
# BUILD_DIR (default build-asan next to the sources) is configured with
# -DBK_SANITIZE=ON and built if needed. SOAK_JOBS workers (default: half the
# cores) each play scripts of SOAK_MINUTES (20) virtual minutes, seeds
# interleaved so no two scripts are the same. Prints the virtual hours played,
# the turns checked and the findings; failing runs are kept in
# BUILD_DIR/soak/findings-*.txt. The exit status is 0 only with no finding.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
hours=${1:?usage: soak.sh HOURS [BUILD_DIR]}
build=${2:-$src/build-asan}
jobs=${SOAK_JOBS:-$(( $(nproc) / 2 ))}
[ "$jobs" -ge 1 ] || jobs=1
minutes=${SOAK_MINUTES:-20}
batch=5

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$src" -B "$build" -G Ninja -DBK_SANITIZE=ON
fi
cmake --build "$build" --target reliability_soak blueknight-sim game-assets
exe=$build/bin/reliability_soak

out=$build/soak
rm -rf "$out"
mkdir -p "$out"
end=$(( $(date +%s) + $(awk "BEGIN { printf \"%d\", $hours * 3600 }") ))
echo "soak: $hours h real time, $jobs workers, scripts of $minutes virtual minutes, in $out"

worker() {
  w=$1
  round=0
  while [ "$(date +%s)" -lt "$end" ]; do
    seed=$(( 1000000 + (round * jobs + w) * batch ))
    if ! BK_SOAK_SEED=$seed BK_SOAK_SCRIPTS=$batch BK_SOAK_MINUTES=$minutes \
        "$exe" >"$out/run-$w.txt" 2>&1; then
      cp "$out/run-$w.txt" "$out/findings-$seed.txt"
    fi
    grep '^soak:' "$out/run-$w.txt" >>"$out/figures-$w.txt" || true
    round=$(( round + 1 ))
  done
}

i=0
while [ $i -lt "$jobs" ]; do
  worker $i &
  i=$(( i + 1 ))
done
wait

cat "$out"/figures-*.txt | awk '
  { scripts += $3; hours += $5; turns += $8; games += $10; findings += $12 }
  END { printf "soak total: scripts %d, virtual %.1f h, turns %d, games %d, findings %d\n",
               scripts, hours, turns, games, findings }' | tee "$out/total.txt"
failed=$(ls "$out" | grep -c '^findings-' || true)
echo "soak: $failed failing batches"
[ "$failed" -eq 0 ]
