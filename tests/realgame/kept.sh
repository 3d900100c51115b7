#!/bin/bash
# Every game kept, on a real X server: the recording of each run in the
# state folder.
#   - SIGSEGV, SIGABRT and SIGBUS sent from outside to a running game: the
#     process ends by the signal, its recording is kept in whole lines with
#     the note "# ended by signal SIG... at MS", and the simulator's replay
#     of it (--until MS) begins with every whole line of the game's trace;
#     the next start names it in one line, the one after that not again.
#   - SIGKILL: the next start keeps what the game had written, with a note.
#   - Two games at once: both kept whole, each its own --record file.
#   - A state folder that is a file: one warning, and the game plays; one
#     that is a link to a folder keeps the game there.
#
#   kept.sh BLUEKNIGHT BLUEKNIGHT_SIM
set -u -o pipefail
usage='usage: kept.sh BLUEKNIGHT BLUEKNIGHT_SIM'
game=${1:?$usage} sim=${2:?$usage}
bindir=$(cd "$(dirname "$game")" && pwd)
game=$bindir/$(basename "$game")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/xsession.sh"
. "$here/../support/gamewindow.sh"
need_tools Xvfb openbox xdotool timeout cmp
make_work "the kept games and traces"
start_x 800 600 --wm || exit 1
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy XDG_STATE_HOME="$work/state one"
kept_dir=$XDG_STATE_HOME/blueknight/replays

# start NAME ARGS...: the game in a window, standard error in $work/NAME.err;
# its pid in $pid once its window shows.
start() {
  local name=$1
  shift
  (cd "$bindir" && exec "$game" --window "$@") >"$work/$name.out" 2>"$work/$name.err" &
  pid=$!
  track "$pid"
  shown() { xdotool search --onlyvisible --pid "$pid" --name '^Blue Knight$' >/dev/null 2>&1; }
  wait_for 20 shown || fail "$name: no window"
}
# finish SIGNAL: sends it to $pid and waits; the status in $status.
finish() {
  kill "-$1" "$pid"
  wait "$pid" 2>/dev/null
  status=$?
  forget "$pid"
}
newest() { ls "$kept_dir" | grep -E '^[0-9_-]+\.keys$' | tail -n1; }
abnormal_lines() { grep -c 'ended abnormally' "$work/$1.err"; }

# ---- crashes ------------------------------------------------------------------
previous=
run=0
for sig in SEGV ABRT BUS; do
  run=$((run + 1))
  start "crash-$sig" --trace "$work/crash-$sig.jsonl"
  # Keys in the title's slide, the pause and the help screen.
  xdotool key Right
  sleep 0.4
  xdotool keydown Right
  sleep 0.8
  xdotool keyup Right
  sleep 1.5
  xdotool key Return
  sleep 0.7
  finish "$sig"
  want=$((128 + $(kill -l "$sig")))
  ((status == want)) || fail "SIG$sig: status $status, not $want (the signal's)"
  if [[ -n $previous ]]; then
    ((${#previous} > 0 && $(abnormal_lines "crash-$sig") == 1)) &&
      grep -q "its recording is '$kept_dir/$previous'" "$work/crash-$sig.err" ||
      fail "SIG$sig's start did not name $previous once: $(cat "$work/crash-$sig.err")"
  else
    (($(abnormal_lines "crash-$sig") == 0)) || fail "the first start named a crash"
  fi
  name=$(newest)
  file=$kept_dir/$name
  [[ -n $name && -s $file ]] || { fail "SIG$sig: no kept game"; continue; }
  [[ $(tail -c1 "$file" | od -An -c | tr -d ' ') == '\n' ]] || fail "SIG$sig: $name ends in a cut line"
  note=$(tail -n1 "$file")
  [[ $note =~ ^"# ended by signal SIG$sig at "([0-9]+)" (blueknight-sim: --until "([0-9]+)")"$ ]] ||
    fail "SIG$sig: the last line of $name is '$note'"
  ms=${BASH_REMATCH[1]:-0}
  ((ms > 1000)) || fail "SIG$sig: ended at $ms ms of designed time"
  (($(grep -cE '^[0-9]+ (down|up|repeat) ' "$file") >= 4)) || fail "SIG$sig: $name has no keys"
  "$sim" --dir "$bindir" --keys "$file" --until "$ms" --trace "$work/sim-$sig.jsonl" 2>"$work/sim.err" ||
    fail "SIG$sig: the simulator refused $name: $(head -c 300 "$work/sim.err")"
  # The game's trace as far as it went: its whole lines.
  real=$work/crash-$sig.jsonl
  if [[ -s $real && $(tail -c1 "$real" | od -An -c | tr -d ' ') != '\n' ]]; then
    sed '$d' "$real" >"$work/whole.jsonl"
  else
    cp "$real" "$work/whole.jsonl"
  fi
  [[ -s $work/whole.jsonl ]] || fail "SIG$sig: the game's trace is empty"
  head -c "$(stat -c %s "$work/whole.jsonl")" "$work/sim-$sig.jsonl" | cmp -s - "$work/whole.jsonl" ||
    fail "SIG$sig: the replay of $name does not begin with the game's trace"
  "$sim" --dir "$bindir" --verify "$file" >"$work/verify" 2>&1 || fail "SIG$sig: --verify: $(cat "$work/verify")"
  previous=$name
  sleep 1  # the next game starts in another second
done
start after-crashes
finish TERM
(($(abnormal_lines after-crashes) == 1)) && grep -q "signal SIGBUS at" "$work/after-crashes.err" ||
  fail "the start after SIGBUS did not name it once: $(cat "$work/after-crashes.err")"
start again
finish TERM
(($(abnormal_lines again) == 0)) || fail "a crash was named twice"
[[ -z $(ls -A "$kept_dir" | grep -v -E '^[0-9_-]+\.keys$') ]] || fail "left in the folder: $(ls -A "$kept_dir")"

# SIGKILL: nothing runs after it; the next start keeps what the game wrote.
start killed
xdotool key Right
sleep 0.5
finish KILL
start after-kill
finish TERM
grep -q "a game ended by a cause unknown" "$work/after-kill.err" || fail "SIGKILL: not named: $(cat "$work/after-kill.err")"
name=$(sed -n "s/.*its recording is '\(.*\)': please.*/\1/p" "$work/after-kill.err" | head -n1)
[[ -s $name ]] && tail -n1 "$name" | grep -q '^# ended by a cause unknown' ||
  fail "SIGKILL: the recording '$name' has no note"
"$sim" --dir "$bindir" --verify "$name" >/dev/null 2>&1 || fail "SIGKILL: the recording does not replay"

# ---- two games at once ---------------------------------------------------------
before=$(ls "$kept_dir" | wc -l)
start one --record "$work/one.keys"
pid_one=$pid
start two --record "$work/two.keys"
pid_two=$pid
sleep 1
pid=$pid_one
finish TERM
pid=$pid_two
finish TERM
(($(ls "$kept_dir" | wc -l) == before + 2)) || fail "two games at once: $(ls "$kept_dir")"
for which in one two; do
  found=0
  for f in "$kept_dir"/*.keys; do cmp -s "$f" "$work/$which.keys" && found=$((found + 1)); done
  ((found == 1)) || fail "two games at once: game $which kept $found times"
done

# ---- a state folder that cannot be had, one that is a link -----------------------
export XDG_STATE_HOME="$work/state two"
mkdir -p "$XDG_STATE_HOME/blueknight"
echo x >"$XDG_STATE_HOME/blueknight/replays"
start file --trace "$work/file.jsonl"
sleep 1
finish TERM
[[ $(wc -l <"$work/file.err") == 1 ]] && grep -q "this game's recording is not kept in '$XDG_STATE_HOME/blueknight/replays'" "$work/file.err" ||
  fail "a state folder that is a file: '$(cat "$work/file.err")', not one warning"
grep -q '"ev":"mode"' "$work/file.jsonl" || fail "a state folder that is a file: the game did not play"
rm "$XDG_STATE_HOME/blueknight/replays"
mkdir "$work/elsewhere"
ln -s "$work/elsewhere" "$XDG_STATE_HOME/blueknight/replays"
start link --record "$work/link.keys"
finish TERM
[[ ! -s "$work/link.err" ]] || fail "a state folder that is a link: $(cat "$work/link.err")"
cmp -s "$work/elsewhere/"*.keys "$work/link.keys" || fail "a state folder that is a link: not kept there"

if ((failed)); then
  echo "kept: FAILED"
  exit 1
fi
echo "kept: three crashes kept and named, two games at once, a folder that is a file or a link"
