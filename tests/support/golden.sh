# The golden key scripts through another build's simulator: sourced after
# xsession.sh (and make_work), not run.
#
#   check_golden GOLDEN_DIR ASSET_DIR COMMAND...
#
# COMMAND starts the simulator (wine SIM.exe, qemu-aarch64-static SIM). Every
# script's trace must be the checked-in one byte for byte, made by the native
# simulator, and its exit status the one the trace records; each difference
# is a fail. Sets checked to the number of scripts.
check_golden() {
  local golden=$1 assets=$2 keys name opts code want
  shift 2
  checked=0
  for keys in "$golden"/*.keys; do
    name=$(basename "$keys" .keys)
    # The first line may carry the simulator's options, as for regen-golden.sh.
    opts=$(sed -n '1s/^# sim://p' "$keys")
    # shellcheck disable=SC2086
    timeout 120 "$@" --dir "$assets" --keys "$keys" --trace "$work/$name.jsonl" $opts \
      >"$work/$name.out" 2>"$work/$name.err"
    code=$?
    want=$(sed -n 's/.*"ev":"exit","code":\([0-9]*\).*/\1/p' "$golden/$name.jsonl")
    if [[ "$code" != "${want:-0}" ]]; then
      fail "$name: exit status $code, the trace says ${want:-0}"
      sed 's/^/  sim: /' "$work/$name.err" | head -n 5
    fi
    if ! cmp -s "$work/$name.jsonl" "$golden/$name.jsonl"; then
      fail "$name: the trace differs from the golden one"
      diff <(head -c 100000 "$golden/$name.jsonl") <(head -c 100000 "$work/$name.jsonl") | head -n 6
    fi
    check_verify "$golden" "$assets" "$name" "$@"
    checked=$((checked + 1))
  done
  ((checked > 0)) || fail "no key scripts in $golden"
}

# check_verify GOLDEN_DIR ASSET_DIR NAME COMMAND...
#
# The one-line summary of --verify for the golden script NAME: the line of
# tests/game/verify-lines.txt, whose SHA-256 is the golden trace's own.
check_verify() {
  local golden=$1 assets=$2 name=$3 opts line want sum
  shift 3
  opts=$(sed -n '1s/^# sim://p' "$golden/$name.keys")
  want=$(sed -n "s/^$name: //p" "$golden/../verify-lines.txt")
  sum=$(sha256sum <"$golden/$name.jsonl" | cut -d' ' -f1)
  [[ "$want" == *" trace sha256 $sum" ]] ||
    fail "$name: verify-lines.txt has no line for it, or one whose SHA-256 is not its trace's ($sum)"
  # shellcheck disable=SC2086
  line=$(timeout 120 "$@" --dir "$assets" --verify "$golden/$name.keys" $opts 2>"$work/$name.verify.err")
  [[ "$line" == "$want" ]] || fail "$name: --verify printed '$line', not '$want'"
}
