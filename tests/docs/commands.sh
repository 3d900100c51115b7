#!/bin/bash
# The commands the README, CONTRIBUTING.md and docs/*.md give, tried as a user
# types them, from a copy of the tree whose path has a space.
#
#   commands.sh SOURCE_DIR BUILD_DIR
#
# A block fenced as ```sh holds commands a user types (unmarked blocks hold
# synopses, key scripts and output). Each command is matched against the
# table below, which says how it is tried:
#   run      the block runs as written, in "<tmp>/a folder with space/blueknight"
#            (the sources and the build's bin/ copied there), build/bin on the
#            PATH as an installed game's /usr/games is; it must exit 0
#   ctest    a ctest line of the build: listed (-N added) in the copy's
#            build/, it must select a test; a filter that leaves labels out
#            (-LE) must keep exactly the tests without a label, so that "the
#            quick part" runs nothing on Xvfb, in Chromium, under Wine or qemu
#   elsewhere  a command that builds, installs or plays for minutes (play.sh,
#            test.sh, the packages, the cross builds, the interactive game):
#            the test named beside it runs the same script, or CI does
# A command the table does not know fails this test: a new command comes
# with its way of being tried.
#
# Beside the commands: every folder of the repository has its row in
# docs/layout.md's table, and every link from one page to another (or to a
# picture) leads to a file that is there.
set -uo pipefail

src=${1:?usage: commands.sh SOURCE_DIR BUILD_DIR}
build=${2:?usage: commands.sh SOURCE_DIR BUILD_DIR}
src=$(cd "$src" && pwd) && build=$(cd "$build" && pwd) || exit 1

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tree="$tmp/a folder with space/blueknight"
mkdir -p "$tree/build"

# ---- the commands ----------------------------------------------------------

pages=("$src/README.md" "$src/CONTRIBUTING.md" "$src"/docs/*.md)

# Every block as one record: FILE:LINE, then its lines (a line ending in a
# backslash joined with the next), records split by a NUL.
extract_blocks() {
  awk '
    FNR == 1 { inblock = 0 }
    /^```sh[[:space:]]*$/ { inblock = 1; start = FNR; text = ""; pending = ""; next }
    /^```/ && inblock {
      inblock = 0
      printf "%s:%d\n%s%c", FILENAME, start, text, 0
      next
    }
    inblock {
      line = pending $0
      if (line ~ /\\$/) { pending = substr(line, 1, length(line) - 1); next }
      pending = ""
      text = text line "\n"
    }
  ' "$@"
}

# How a command is tried (see the top). The first pattern that matches wins.
# clang-format off
mode_of() {
  case "$1" in
    "cd build && ctest "*)                                  echo ctest ;;
    "git clone <this repository> blueknight && cd blueknight") echo "elsewhere: CI's fresh clone (.ci/run)" ;;
    "./play.sh"|"./play.sh --web")                          echo "elsewhere: not here (a whole build and a window); its build is test.sh's, its game realgame's, its site web_site's" ;;
    "./test.sh"*)                                           echo "elsewhere: CI (.ci/run runs bash test.sh)" ;;
    "bash tools/package.sh"*|"scp "*|"ssh "*)               echo "elsewhere: not here; the package tests pack this build with tools/package.sh --from (tests/package, tests/arm64)" ;;
    "bash tools/build-windows.sh"*)                         echo "elsewhere: not here; the windows tests check what the same build makes (tests/windows)" ;;
    "bash tools/build-web.sh"*)                             echo "elsewhere: web_site builds the site the same way (tests/web)" ;;
    "tools/install-deps.sh"*|"bash tools/install-deps.sh"*) echo "elsewhere: test.sh and play.sh run it" ;;
    "cmake -S . -B build "*|"ninja -C build")               echo "elsewhere: test.sh runs the same build" ;;
    "cmake -S . -B build-asan "*)                           echo "elsewhere: not here (a second whole build)" ;;
    "cmake --build build --target readme-"*)                echo "elsewhere: not here; assetgen_tests runs make-assets --docs" ;;
    "./blueknight --record "*|"./blueknight --replay "*|"./blueknight --window"*|"cd build/bin && ./blueknight --window")
                                                            echo "elsewhere: recording and comfort (tests/realgame)" ;;
    "./blueknight-sim --keys game.keys "*|"cmp game.jsonl "*) echo "elsewhere: recording (tests/realgame)" ;;
    "cd build/bin"|"tools/check-format.sh"*)                echo run ;;
    "blueknight-sim "*|"printf "*"| blueknight-sim "*)      echo run ;;
    *)                                                      echo unknown ;;
  esac
}
# clang-format on

strip_comment() { sed -E 's/[[:space:]]+#[[:space:]].*$//; s/[[:space:]]+$//' <<<"$1"; }

# The copy: the sources (without build folders), the build's bin/, its ctest
# files, and a key script named as the pages name one a user wrote.
(cd "$src" && tar --exclude='./build*' --exclude=./.git --exclude=./dist -cf - .) | (cd "$tree" && tar -xf -) ||
  fail "cannot copy the sources"
cp -a "$build/bin" "$tree/build/bin" || fail "cannot copy $build/bin"
(cd "$build" && find . -name CTestTestfile.cmake -print0 | tar --null -T - -cf -) | (cd "$tree/build" && tar -xf -)
cp "$src/tests/game/golden/hunter.keys" "$tree/game.keys"

ran=0
while IFS= read -r -d '' record; do
  where=${record%%$'\n'*}
  where=${where#"$src/"}
  body=${record#*$'\n'}
  block_modes=""
  while IFS= read -r line; do
    [[ -z $line ]] && continue
    cmd=$(strip_comment "$line")
    mode=$(mode_of "$cmd")
    case "$mode" in
      unknown) fail "$where: no way to try this command is known here: $cmd" ;;
      ctest)
        # cd build && ctest ARGS: listed from the copy's build/.
        args=${cmd#cd build && ctest }
        if ! listing=$(cd "$tree/build" && eval "ctest -N $args --show-only=json-v1" 2>&1); then
          fail "$where: $cmd: ctest refuses it: $listing"
          continue
        fi
        verdict=$(python3 -c '
import json, sys
data = json.loads(sys.stdin.read())
def labels(t):
    for p in t.get("properties", []):
        if p["name"] == "LABELS":
            return p["value"]
    return []
tests = data["tests"]
if not tests:
    print("selects no test"); sys.exit()
if sys.argv[1] == "exclude":
    labelled = [t["name"] for t in tests if labels(t)]
    if labelled:
        print("keeps labelled tests: " + ", ".join(labelled[:8])); sys.exit()
print("ok %d" % len(tests))
' "$([[ $args == *-LE* ]] && echo exclude || echo select)" <<<"$listing")
        case "$verdict" in
          ok*) echo "ok: $where: $cmd (${verdict#ok } tests)" ;;
          *) fail "$where: $cmd: $verdict" ;;
        esac
        if [[ $args == *-LE* && $verdict == ok* ]]; then
          # The quick part keeps every test without a label.
          all_unlabelled=$(cd "$tree/build" && ctest -N --show-only=json-v1 | python3 -c '
import json, sys
print(sum(1 for t in json.load(sys.stdin)["tests"]
          if not any(p["name"] == "LABELS" for p in t.get("properties", []))))')
          [[ $verdict == "ok $all_unlabelled" ]] ||
            fail "$where: $cmd keeps ${verdict#ok } tests of the $all_unlabelled without a label"
        fi
        ;;
      run) block_modes+=" run" ;;
      *)
        block_modes+=" elsewhere"
        echo "elsewhere: $where: $cmd (${mode#elsewhere: })"
        ;;
    esac
  done <<<"$body"
  # A block of commands tried here runs whole, as a user pastes it.
  if [[ $block_modes == *run* && $block_modes != *elsewhere* ]]; then
    out=$(cd "$tree" && PATH="$tree/build/bin:$PATH" bash -e -o pipefail -c "$body" 2>&1 </dev/null)
    status=$?
    # grep and head end a pipe early; what counts is that the block ran.
    if ((status != 0)) && ! [[ $body == *"| head"* || $body == *"| grep"* && -n $out ]]; then
      fail "$where: the block ended with status $status:"$'\n'"$body$out"
    elif [[ -z $out && $body == *"--trace -"* ]]; then
      fail "$where: the block printed no trace:"$'\n'"$body"
    else
      echo "ran: $where (status $status)"
      ran=$((ran + 1))
    fi
  fi
done < <(extract_blocks "${pages[@]}")
((ran > 0)) || fail "no block was run: the pages' blocks are no longer marked sh?"

# ---- the layout table --------------------------------------------------------

if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
  folders=$(git -C "$src" ls-files | awk -F/ 'NF > 1 { d = $1; print d; for (i = 2; i < NF; i++) { d = d "/" $i; print d } }' | sort -u)
else
  folders=$(cd "$src" && find . -mindepth 1 -type d -not -path './build*' -not -path './.git*' -not -path './dist*' | sed 's|^\./||' | sort)
fi
while IFS= read -r dir; do
  [[ -z $dir ]] && continue
  grep -qF "| \`$dir/\` |" "$src/docs/layout.md" || fail "docs/layout.md has no row for $dir/"
done <<<"$folders"
# And no row for a folder that is gone.
while IFS= read -r dir; do
  [[ -d $src/$dir ]] || fail "docs/layout.md has a row for $dir/, which is not there"
done < <(sed -nE 's/^\| `([^`]+)\/` \|.*/\1/p' "$src/docs/layout.md")

# ---- the links between the pages ---------------------------------------------

for page in "${pages[@]}"; do
  dir=$(dirname "$page")
  while IFS= read -r target; do
    target=${target%%#*}
    [[ -z $target || $target == http* ]] && continue
    [[ -e $dir/$target ]] || fail "${page#"$src/"} links to $target, which is not there"
  done < <(grep -oE '\]\([^)]+\)' "$page" | sed -E 's/^\]\(//; s/\)$//')
done

# ---- the README stays a player's page ----------------------------------------

lines=$(wc -l <"$src/README.md")
((lines <= 160)) || fail "README.md has $lines lines: move what is not for players into docs/"
keys_at=$(grep -n '^## Keys' "$src/README.md" | head -1 | cut -d: -f1)
[[ -n $keys_at && $keys_at -le 40 ]] || fail "README.md: the Keys section should start in the first screenful (line ${keys_at:-none})"

if ((failed)); then
  echo "doc-commands: FAILED"
  exit 1
fi
echo "doc-commands: every command known, the blocks run from '$tree', the layout table and the links hold"
