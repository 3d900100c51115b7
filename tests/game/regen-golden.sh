#!/bin/sh
# Writes the golden traces of tests/game/golden anew from their key scripts.
# Run it only after a deliberate change of the game's behaviour, and review
# the diff of the .jsonl files before committing them.
#   usage: tests/game/regen-golden.sh BUILD_DIR
set -eu
build=${1:?usage: $0 BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
sim="$build/bin/blueknight-sim"
[ -x "$sim" ] || { echo "no $sim: build the blueknight-sim and game-assets targets first" >&2; exit 1; }
for keys in "$here"/golden/*.keys; do
  name=${keys%.keys}
  # The first line may carry the game's options: "# sim: --until 90000".
  opts=$(sed -n '1s/^# sim://p' "$keys")
  # shellcheck disable=SC2086
  "$sim" --dir "$build/bin" --keys "$keys" --trace "$name.jsonl" $opts
  echo "wrote $name.jsonl ($(wc -l < "$name.jsonl") events)"
done
