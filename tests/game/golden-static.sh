#!/bin/bash
# The golden key scripts through the statically linked simulator: every
# trace and exit status exactly the checked-in one.
#   golden-static.sh SIM ASSET_DIR GOLDEN_DIR
set -u
sim=${1:?usage: golden-static.sh SIM ASSET_DIR GOLDEN_DIR}
assets=${2:?} golden=${3:?}
work=$(mktemp -d "${TMPDIR:-/tmp}/golden-static.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0 checked=0
for keys in "$golden"/*.keys; do
  name=$(basename "$keys" .keys)
  opts=$(sed -n '1s/^# sim://p' "$keys")
  # shellcheck disable=SC2086
  timeout 120 "$sim" --dir "$assets" --keys "$keys" --trace "$work/$name.jsonl" $opts >/dev/null 2>&1
  code=$?
  want=$(sed -n 's/.*"ev":"exit","code":\([0-9]*\).*/\1/p' "$golden/$name.jsonl")
  if [[ "$code" != "${want:-0}" ]]; then
    echo "$name: exit status $code, the trace says ${want:-0}"
    failed=1
  fi
  if ! cmp -s "$work/$name.jsonl" "$golden/$name.jsonl"; then
    echo "$name: the trace differs from the golden one"
    failed=1
  fi
  checked=$((checked + 1))
done
((checked > 0)) || { echo "no key scripts in $golden"; exit 1; }
((failed == 0)) || exit 1
echo "golden-static: $checked traces identical"
