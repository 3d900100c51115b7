#!/bin/bash
# The real game on a machine without a sound device, and the way to play
# there all the same:
#
#   nosound.sh BLUEKNIGHT BLUEKNIGHT_SIM
#
# 1. With SDL_AUDIODRIVER naming a driver that does not exist, and with ALSA
#    asked for a card that is not there: the sound library is not ready. The
#    trace's "Init" says "ok":false, "Can't initialize FMOD" stands at the top
#    left, a key ends the game with status 1 (as every start-up failure), and
#    standard error has one line naming the missing device, none of
#    libasound's own.
# 2. The start that --help and the README give a player without a sound
#    device, `SDL_AUDIODRIVER=dummy blueknight`, typed as a player types it
#    (the game on the PATH) in a folder whose path has a space: replaying a
#    golden recording it writes the golden trace, byte for byte, and ends
#    with status 0, saying nothing on standard error about sound.
# Exit 0: passed; 1: failed; 77: a tool is missing (1 under CI=true).
set -u -o pipefail

usage='usage: nosound.sh BLUEKNIGHT BLUEKNIGHT_SIM'
game=${1:?$usage}
: "${2:?$usage}"
here=$(cd "$(dirname "$0")" && pwd)
bindir=$(cd "$(dirname "$game")" && pwd)
game=$bindir/$(basename "$game")
golden=$here/../game/golden

. "$here/../support/xsession.sh"
. "$here/../support/gamewindow.sh"
need_tools Xvfb openbox xdotool xwininfo xprop awk timeout cmp
make_work "the traces and the game's standard error"
start_x 640 480 --wm || exit 1
mkdir -p "$work/home"

readonly LINE='^blueknight: no sound device (.*); blueknight --help says how to play without one$'

# ---- 1. no device: the message, a key, status 1 -----------------------------------
# no_device NAME ENV...: the game started with ENV (HOME of its own) ends as
# the rules say.
no_device() {
  local name=$1 code told
  shift
  (cd "$bindir" && exec env HOME="$work/home" "$@" timeout 60 "$game" --window \
    --trace "$work/$name.jsonl") >/dev/null 2>"$work/$name.err" &
  game_pid=$!
  track "$game_pid"
  shown() { grep -q '"ev":"print","row":1,"col":1,"text":"Can'"'"'t initialize FMOD"' "$work/$name.jsonl"; }
  if ! wait_for 20 find_window || ! wait_for 20 shown; then
    fail "$name: no \"Can't initialize FMOD\" on the screen: $(tail -n 3 "$work/$name.jsonl" 2>/dev/null)"
    stop_game
    return
  fi
  sleep 0.3
  kill -0 "$game_pid" 2>/dev/null || fail "$name: the game did not wait for a key"
  xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || xdotool windowfocus "$wid" 2>/dev/null
  xdotool key --window "$wid" a 2>/dev/null
  wait "$game_pid"
  code=$?
  forget "$game_pid"
  ((code == 1)) || fail "$name: the game ended with status $code after the key, not 1"
  grep -q '"call":"Init","rate":44100,"channels":32,"ok":false' "$work/$name.jsonl" ||
    fail "$name: the trace's Init is not a failure: $(grep '"Init"' "$work/$name.jsonl")"
  tail -n 1 "$work/$name.jsonl" | grep -q '"ev":"exit","code":1}$' ||
    fail "$name: the trace does not end with status 1: $(tail -n 1 "$work/$name.jsonl")"
  ! grep -q '"call":"SampleLoad"\|"call":"PlaySound"' "$work/$name.jsonl" ||
    fail "$name: the game went on past the failed start"
  told=$(grep -c "$LINE" "$work/$name.err")
  ((told == 1)) || fail "$name: $told lines naming the missing device, not 1: $(head -c 400 "$work/$name.err")"
  ! grep -q 'ALSA lib' "$work/$name.err" || fail "$name: libasound's own lines: $(head -c 400 "$work/$name.err")"
  ((failed == 0)) && echo "  $name: \"Can't initialize FMOD\", a key, status 1; standard error: $(grep "$LINE" "$work/$name.err")"
}

no_device nodriver SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=nosuchdriver
printf 'pcm.!default { type hw; card 7 }\nctl.!default { type hw; card 7 }\n' >"$work/home/.asoundrc"
no_device nocard SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=alsa
rm -f "$work/home/.asoundrc"

# ---- 2. the documented start plays a golden game ------------------------------------
room="$work/a player's games"
mkdir -p "$room"
cp "$golden/hunter.keys" "$room/hunter.keys"
(cd "$room" && exec env HOME="$work/home" PATH="$bindir:$PATH" timeout 90 \
  bash -c 'SDL_AUDIODRIVER=dummy blueknight --window --replay hunter.keys --trace trace.jsonl') \
  >"$work/dummy.out" 2>"$work/dummy.err"
code=$?
((code == 0)) || fail "SDL_AUDIODRIVER=dummy blueknight ended with status $code: $(head -c 400 "$work/dummy.err")"
cmp -s "$room/trace.jsonl" "$golden/hunter.jsonl" ||
  fail "SDL_AUDIODRIVER=dummy blueknight: the trace is not the golden one: $(diff "$golden/hunter.jsonl" "$room/trace.jsonl" | head -n 4)"
! grep -qi 'sound' "$work/dummy.err" || fail "SDL_AUDIODRIVER=dummy blueknight spoke of sound: $(cat "$work/dummy.err")"
((failed == 0)) && echo "  SDL_AUDIODRIVER=dummy blueknight: the golden game hunter, trace byte for byte"

((failed == 0)) && echo "nosound: passed"
((failed == 0))
