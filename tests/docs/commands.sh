#!/bin/bash
# The commands the README, CONTRIBUTING.md and docs/*.md give, tried as a user
# types them, from a folder whose path has a space.
#
#   commands.sh SOURCE_DIR BUILD_DIR           the quick part (ctest doc_commands)
#   commands.sh --real SOURCE_DIR BUILD_DIR [KEEP_DIR]
#                                              from a fresh clone, on Xvfb
#                                              (ctest doc_commands_real); the
#                                              clone is made in KEEP_DIR and
#                                              left there when given (the
#                                              downloads test builds on it)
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
#   real     tried by --real: the pages' blocks run in order, as written, in a
#            clone of the repository made by the README's own `git clone`
#            into "<tmp or KEEP_DIR>/a folder with space" (the placeholder for the
#            repository's address given as SOURCE_DIR: what is committed
#            there), on an Xvfb server with a window manager. Every game
#            window that comes up is played: the
#            intro's waits, a walk, the gun and a shot, Esc, then Q; a replay's
#            window is left to play itself out. Each block must exit 0, and
#            the pictures the docs' targets make again must be the ones in docs/
#   elsewhere  a command this test cannot run here (it installs onto the
#            machine, needs a Pi, runs the whole suite or a cross build): the
#            test or job named beside it runs the same script
# A command the table does not know fails this test: a new command comes
# with its way of being tried.
#
# The quick part also checks that every folder of the repository has its row
# in docs/layout.md's table, that every link from one page to another (or to
# a picture) leads to a file that is there, that the README's tables name
# every key and pad button of packaging/player.txt, and that the README stays
# short with its keys near the top.
set -uo pipefail

real=0
if [[ ${1:-} == --real ]]; then
  real=1
  shift
fi
src=${1:?usage: commands.sh [--real] SOURCE_DIR BUILD_DIR}
build=${2:?usage: commands.sh SOURCE_DIR BUILD_DIR}
src=$(cd "$src" && pwd) && build=$(cd "$build" && pwd) || exit 1

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# ---- the commands ----------------------------------------------------------

pages=("$src/README.md" "$src/CONTRIBUTING.md" "$src"/docs/*.md)

# Every block as one record: FILE:LINE, then its lines (a line ending in a
# backslash joined with the next), records split by a NUL.
extract_blocks() {
  awk '
    FNR == 1 { inblock = 0 }
    /^[[:space:]]*```sh[[:space:]]*$/ {
      inblock = 1; start = FNR; text = ""; pending = ""
      indent = match($0, /[^[:space:]]/) - 1
      next
    }
    /^[[:space:]]*```/ && inblock {
      inblock = 0
      printf "%s:%d\n%s%c", FILENAME, start, text, 0
      next
    }
    inblock {
      line = $0
      if (substr(line, 1, indent) ~ /^[[:space:]]*$/) line = substr(line, indent + 1)
      line = pending line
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
    "git clone <this repository> blueknight && cd blueknight") echo real ;;
    "./play.sh"|"./play.sh --web")                          echo real ;;
    "tools/install-deps.sh"|"bash tools/install-deps.sh --game") echo real ;;
    "cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBK_TESTS=ON") echo real ;;
    "ninja -C build")                                       echo "elsewhere: CI (test.sh runs it as typed, after the same cmake line, in a fresh clone in a folder whose path has a space: .ci/run)" ;;
    "bash tools/package.sh")                                echo real ;;
    "sudo apt-get install ./dist/blueknight_"*)             echo "elsewhere: installs onto the machine; --real asks apt-get install --simulate the same, the package test unpacks the package and starts its game" ;;
    "cmake --build build --target readme-"*)                echo real ;;
    "cd build/bin && ./blueknight --window"|"cd build/bin") echo real ;;
    "./blueknight --record "*|"./blueknight --replay "*)    echo real ;;
    "SDL_AUDIODRIVER=dummy blueknight"|"cd build/bin && SDL_AUDIODRIVER=dummy ./blueknight") echo real ;;
    "./blueknight-sim --keys game.keys "*|"cmp game.jsonl "*) echo real ;;
    "tools/check-format.sh"|"tools/check-format.sh --fix")  echo run ;;
    "blueknight-sim "*|"printf "*"| blueknight-sim "*)      echo run ;;
    "cd build/bin && ./blueknight-sim "*)                   echo run ;;
    "./test.sh")                                            echo "elsewhere: CI (.ci/run runs bash test.sh on a fresh clone)" ;;
    "bash tools/package.sh --arch arm64")                   echo "elsewhere: downloads runs it in this test's clone after these blocks, again in a second copy, and compares (tests/package/downloads.sh); arm64-package packs the arm64 build with it" ;;
    "scp "*|"ssh "*)                                        echo "elsewhere: needs a Pi; arm64-package checks the package and starts its game under qemu" ;;
    "bash tools/build-windows.sh")                          echo "elsewhere: downloads runs it in this test's clone after these blocks and compares its zip and installer with the build's (tests/package/downloads.sh)" ;;
    "bash tools/build-web.sh")                              echo "elsewhere: downloads runs it in this test's clone after these blocks (./play.sh --web ran it there) and compares the site and its zip with web_site's (tests/package/downloads.sh)" ;;
    "sha256sum "*)                                          echo "elsewhere: downloads makes every download twice, in two folders, time zones and umasks, and compares them byte for byte (tests/package/downloads.sh)" ;;
    "tar -xzf dist/blueknight-"*)                           echo "elsewhere: portable unpacks the tarball into a root without SDL and plays both programs there (tests/package/portable.sh)" ;;
    "cmake -S . -B build-asan "*|"cmake --build build-asan "*) echo "elsewhere: by hand (a second whole build, its whole suite under the sanitizers); reliability_window_soak builds the sanitized game" ;;
    "CC=clang CXX=clang++ cmake -S . -B build-fuzz "*|"cmake --build build-fuzz "*|"fuzz/run.sh "*)
                                                            echo "elsewhere: by hand (a clang build, half an hour a target); the InputRegressions tests replay every input a fuzzer broke" ;;
    "bench/"*|"BUILD="*" bench/"*|"BK_WEB_SITE="*" bench/"*|"TAPS_STEP="*" bench/"*)
                                                            echo "elsewhere: by hand (measures for minutes; bench/ is never a test)" ;;
    *)                                                      echo unknown ;;
  esac
}
# clang-format on

strip_comment() { sed -E 's/[[:space:]]+#[[:space:]].*$//; s/[[:space:]]+$//' <<<"$1"; }

# ---- --real: the pages' blocks from a fresh clone, on Xvfb ---------------------

if ((real)); then
  xs_name=doc-commands-real
  . "$src/tests/support/xsession.sh"
  . "$src/tests/support/gamewindow.sh"
  need_tools git Xvfb openbox xdotool xwininfo xprop timeout cmp apt-get
  make_work
  git -C "$src" rev-parse --git-dir >/dev/null 2>&1 || {
    echo "doc-commands-real: $src is no git repository: nothing to clone"
    exit 77
  }
  start_x 800 600 --wm || { fail "openbox did not come up"; exit 1; }
  export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
  parent="${3:-$work}/a folder with space"
  clone="$parent/blueknight"
  rm -rf "$parent"
  mkdir -p "$parent"

  # The game windows that come up while a block runs: each is played for a
  # moment and quit, except a replay's, which plays itself out.
  tap() { xdotool key "$1"; }
  hold() { xdotool keydown "$1"; sleep "$2"; xdotool keyup "$1"; }
  game_alive() { [[ -e /proc/$1 ]] && ! grep -q '^State:.*Z' "/proc/$1/status" 2>/dev/null; }
  play_window() {
    local pid=$1 end
    xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || xdotool windowfocus "$wid" 2>/dev/null
    sleep 4 # the title's slide
    tap Return; sleep 1; tap space; sleep 1; tap Return; sleep 1
    hold Right 0.6; tap w; sleep 0.3; tap space; sleep 1
    end=$(($(now_ms) + 60000))
    while game_alive "$pid" && (($(now_ms) < end)); do
      hold Escape 0.15; sleep 0.5
      game_alive "$pid" || break
      hold q 0.5; sleep 0.3
    done
    game_alive "$pid" && fail "a game window did not end on Esc and Q"
  }
  drive_windows() { # drive_windows BLOCK_PID: until the block ends
    local seen=" " pid cmdline
    while kill -0 "$1" 2>/dev/null; do
      if find_window; then
        pid=$(xdotool getwindowpid "$wid" 2>/dev/null)
        if [[ -n $pid && $seen != *" $pid "* ]]; then
          seen+="$pid "
          cmdline=$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)
          if [[ $cmdline == *--replay* ]]; then
            echo "doc-commands-real: a replay's window ($cmdline): left to play"
          else
            echo "doc-commands-real: a game window ($cmdline): played, then Esc and Q"
            play_window "$pid"
          fi
        fi
      fi
      sleep 0.2
    done
  }

  free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
  }
  page_served() { # page_served PORT: the page and the game's files answer
    python3 - "$1" <<'PY' 2>/dev/null
import sys, urllib.request
base = "http://127.0.0.1:%s/" % sys.argv[1]
page = urllib.request.urlopen(base, timeout=5).read().decode()
assert "blueknight.js" in page
for name in ("blueknight.js", "blueknight.wasm.pack", "blueknight.data.pack", "sw.js"):
    assert len(urllib.request.urlopen(base + name, timeout=5).read()) > 0
PY
  }

  blocks=0
  while IFS= read -r -d '' record; do
    where=${record%%$'\n'*}
    where=${where#"$src/"}
    body=${record#*$'\n'}
    script="" tried=0 serves=0
    while IFS= read -r line; do
      [[ -z $line ]] && continue
      cmd=$(strip_comment "$line")
      mode=$(mode_of "$cmd")
      if [[ $cmd == "sudo apt-get install ./dist/"* ]]; then
        # Not installed onto the machine: apt-get says what it would do.
        script+="apt-get install --simulate ${cmd#sudo apt-get install } >/dev/null"$'\n'
      elif [[ $mode == real ]]; then
        tried=1
        [[ $cmd == "./play.sh --web" ]] && serves=1
        script+="${line//<this repository>/\"$src\"}"$'\n'
      elif [[ $mode == run ]]; then
        script+="echo 'doc-commands-real: tried by doc_commands: ${cmd//\'/}'"$'\n'
      else
        script+="echo 'doc-commands-real: not here: ${cmd//\'/}'"$'\n'
      fi
    done <<<"$body"
    ((tried)) || continue
    # The README's first block starts where the clone is made; the others
    # in the clone, as the user who made it.
    at=$clone
    [[ $script == *"git clone "* ]] && at=$parent
    [[ -d $at ]] || { fail "$where: no $at to run the block in (the clone failed?)"; break; }
    echo "doc-commands-real: $where, in '$at':"
    sed 's/^/    /' <<<"$script"
    port=$(free_port)
    # umask 022 and Berlin's time: the first of the downloads test's two
    # builds of each download, the second made in another umask and zone.
    (cd "$at" && umask 022 && PORT=$port TZ=Europe/Berlin PATH="$clone/build/bin:$PATH" \
      exec setsid timeout 1500 bash -e -o pipefail -c "$script") \
      >"$work/block.out" 2>&1 </dev/null &
    block_pid=$!
    track "$block_pid"
    if ((serves)); then
      # It serves until stopped: the page and the game's files must be
      # there, then the server (its own process group) is ended.
      served=0
      for ((tries = 0; tries < 2400; tries++)); do
        kill -0 "$block_pid" 2>/dev/null || break
        page_served "$port" && served=1 && break
        sleep 0.5
      done
      if ((served)); then
        echo "doc-commands-real: the site answered on port $port"
        status=0
      else
        status=1
        kill -0 "$block_pid" 2>/dev/null || echo "(it ended before the site answered)" >>"$work/block.out"
      fi
      kill -- -"$block_pid" 2>/dev/null
    else
      drive_windows "$block_pid"
    fi
    wait "$block_pid"
    waited=$?
    ((serves)) || status=$waited
    forget "$block_pid"
    # The clone's copy of the browser tests' npm package, as the source's, so
    # that its tools/install-deps.sh has nothing to download.
    if [[ -d $src/build-web/npm && -d $clone && ! -e $clone/build-web/npm ]]; then
      mkdir -p "$clone/build-web" && cp -a "$src/build-web/npm" "$clone/build-web/npm"
    fi
    if ((status != 0)); then
      fail "$where: the block ended with status $status; its last lines:"
      tail -n 25 "$work/block.out"
    fi
    blocks=$((blocks + 1))
  done < <(extract_blocks "${pages[@]}")
  ((blocks > 0)) || fail "no block was tried"
  # The pictures the docs' targets made again are the ones in docs/.
  if [[ -d $clone ]]; then
    changed=$(git -C "$clone" status --porcelain -- docs)
    [[ -z $changed ]] || fail "the pictures made again differ from docs/: $changed"
    [[ -x $clone/build/bin/blueknight ]] || fail "play.sh left no build/bin/blueknight"
    compgen -G "$clone/dist/blueknight_*.deb" >/dev/null || fail "tools/package.sh wrote no dist/blueknight_*.deb"
  fi
  ((failed == 0)) && echo "doc-commands-real: $blocks blocks of the pages ran from '$clone'"
  exit "$failed"
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tree="$tmp/a folder with space/blueknight"
mkdir -p "$tree/build"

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
      real)
        block_modes+=" elsewhere"
        echo "real: $where: $cmd (tried by doc_commands_real)"
        ;;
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
    # head ends the pipe early (SIGPIPE, 141); what counts is that it printed.
    if ((status != 0)) && ! [[ $status == 141 && $body == *"| head"* && -n $out ]]; then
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

# A link's file must be there, and its #part a heading of that page (as
# GitHub makes the anchors: lower case, spaces as dashes, other punctuation
# dropped).
links=$(python3 - "$src" "${pages[@]}" <<'PY'
import os, re, sys
src = sys.argv[1]
def anchors(path):
    names, inblock = set(), False
    for line in open(path, encoding="utf-8"):
        if line.lstrip().startswith("```"):
            inblock = not inblock
        m = None if inblock else re.match(r"#+\s+(.*?)\s*$", line)
        if m:
            text = re.sub(r"[`*_]", "", m.group(1)).lower()
            names.add(re.sub(r"[^\w\- ]", "", text).replace(" ", "-"))
    return names
for page in sys.argv[2:]:
    text = open(page, encoding="utf-8").read()
    for target in re.findall(r"\]\(([^)\s]+)\)", text):
        if re.match(r"[a-z]+:", target):
            continue
        path, _, part = target.partition("#")
        full = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
        name = os.path.relpath(page, src)
        if not os.path.exists(full):
            print("%s links to %s, which is not there" % (name, target))
        elif part and full.endswith(".md") and part not in anchors(full):
            print("%s links to %s, a heading %s does not have" % (name, target, os.path.relpath(full, src)))
PY
)
while IFS= read -r problem; do
  [[ -n $problem ]] && fail "$problem"
done <<<"$links"

# ---- the README stays a player's page ----------------------------------------

# Its tables name every key and pad button of the player's list, as --help,
# the manual page and the Windows README.txt do.
while IFS= read -r entry; do
  grep -qF "| $entry |" "$src/README.md" || fail "README.md's tables do not name '$entry' (packaging/player.txt)"
done < <(awk -F '\t' '/^\[/ { section = $0; next }
  (section == "[keys]" || section == "[pad]") && !/^#/ && NF >= 2 && $1 != "" { print $1 }' "$src/packaging/player.txt")

lines=$(wc -l <"$src/README.md")
((lines <= 160)) || fail "README.md has $lines lines: move what is not for players into docs/"
keys_at=$(grep -n '^## Keys' "$src/README.md" | head -1 | cut -d: -f1)
[[ -n $keys_at && $keys_at -le 40 ]] || fail "README.md: the Keys section should start in the first screenful (line ${keys_at:-none})"

if ((failed)); then
  echo "doc-commands: FAILED"
  exit 1
fi
echo "doc-commands: every command known, the blocks run from '$tree', the layout table and the links hold"
