#!/bin/bash
# blueknight-sim --verify: every golden script's one line (the table of
# verify-lines.txt, its SHA-256 the golden trace's own), a run its window
# ended summed up as the real game's trace would be, and the bad cases:
# a clear message and status 2 or 3, never a line.
#   verify.sh SIM ASSET_DIR GOLDEN_DIR
set -u
xs_name=sim-verify
. "$(dirname "$0")/../support/xsession.sh"
. "$(dirname "$0")/../support/golden.sh"
sim=${1:?usage: verify.sh SIM ASSET_DIR GOLDEN_DIR}
assets=${2:?} golden=${3:?}
make_work
checked=0
for keys in "$golden"/*.keys; do
  check_verify "$golden" "$assets" "$(basename "$keys" .keys)" "$sim"
  checked=$((checked + 1))
done

# A recording whose window was closed: the summary is that of the real
# game's trace, which is the simulator's to T-1 without its "stop" line.
mkdir -p "$work/a folder"
rec="$work/a folder/closed game.keys"
head -n 40 "$golden/clear-field.keys" >"$rec"
last=$(grep -E '^[0-9]+ ' "$rec" | tail -n1 | cut -d' ' -f1)
end=$((last + 700))
echo "# window closed at $end (blueknight-sim: --until $((end - 1)))" >>"$rec"
"$sim" --dir "$assets" --keys "$rec" --until $((end - 1)) --trace "$work/closed.jsonl"
grep -v '"ev":"stop"' "$work/closed.jsonl" >"$work/closed-real.jsonl"
sum=$(sha256sum <"$work/closed-real.jsonl" | cut -d' ' -f1)
events=$(grep -cE '^[0-9]+ ' "$rec")
want="1 game, designed time $end ms, $events key events, trace sha256 $sum"
(cd "$work/a folder" && "$sim" --dir "$assets" --verify "closed game.keys") >"$work/line" ||
  fail "the closed game: status $?"
[[ "$(cat "$work/line")" == "$want" ]] || fail "the closed game: '$(cat "$work/line")', not '$want'"
# The same note with a crash's words: played to T itself.
sed 's/^# window closed at \([0-9]*\).*/# ended by signal SIGSEGV at \1 (blueknight-sim: --until \1)/' \
  "$rec" >"$work/crash.keys"
"$sim" --dir "$assets" --keys "$work/crash.keys" --until "$end" --trace - | grep -v '"ev":"stop"' >"$work/crash.jsonl"
sum=$(sha256sum <"$work/crash.jsonl" | cut -d' ' -f1)
line=$("$sim" --dir "$assets" --verify "$work/crash.keys")
[[ "$line" == "1 game, designed time $end ms, $events key events, trace sha256 $sum" ]] ||
  fail "the crashed game: '$line'"

# Bad cases: STATUS|WORDS OF THE MESSAGE|ARGUMENTS
printf '100 down 57\n50 up 57\n' >"$work/backwards.keys"
mkfifo "$work/fifo.keys"
while IFS='|' read -r status words args; do
  [[ -n "$status" ]] || continue
  # shellcheck disable=SC2086
  out=$(cd "$work" && timeout 30 "$sim" --dir "$assets" $args 2>"$work/err")
  code=$?
  [[ "$code" == "$status" ]] || fail "$args: status $code, not $status"
  [[ -z "$out" ]] || fail "$args: printed '$out'"
  grep -q -- "$words" "$work/err" || fail "$args: the message '$(head -c 300 "$work/err")' lacks '$words'"
done <<'CASES'
2|cannot read recording 'missing.keys' (--verify)|--verify missing.keys
2|key script backwards.keys: line 2|--verify backwards.keys
2|cannot go with --keys|--verify backwards.keys --keys backwards.keys
2|cannot go with --trace|--verify backwards.keys --trace t.jsonl
2|cannot go with --snap|--verify backwards.keys --snap 10:a.bmp
2|option --verify needs a value|--verify
2|cannot read recording '.' (--verify)|--verify .
CASES
# A closed standard output: the line cannot be written, status 3.
"$sim" --dir "$assets" --verify "$golden/hunter.keys" >&- 2>"$work/err"
code=$?
[[ "$code" == 3 ]] || fail "closed standard output: status $code, not 3"
grep -q "standard output" "$work/err" || fail "closed standard output: no message"
if [[ -w /dev/full ]]; then
  "$sim" --dir "$assets" --verify "$golden/hunter.keys" >/dev/full 2>"$work/err"
  code=$?
  [[ "$code" == 3 ]] || fail "a full standard output: status $code, not 3"
fi

if ((failed)); then
  echo "$xs_name: FAILED"
  exit 1
fi
echo "$xs_name: $checked golden lines, a closed and a crashed game, the bad cases"
