#!/bin/bash
# The screenshot key in the real game, on Xvfb 800 x 600 with openbox:
#
#   screenshot.sh path/to/blueknight path/to/blueknight-sim
#   screenshot.sh path/to/blueknight.exe path/to/blueknight-sim   (under Wine; BK_WINE_PREFIX set)
#
# F12 on the intro's picture (which stays until a key) writes
# blueknight-0001.png into blueknight/ of the pictures folder ($XDG_PICTURES_DIR
# here; under Wine the known Pictures folder): the picture as the game drew it,
# 320 x 240, equal pixel for pixel to the simulator's snapshot of the same
# moment; standard error says where; F12 is no key to the game (its
# recording holds no key, and the intro still waits). A second F12 writes
# blueknight-0002.png. A pictures folder that is missing gives one line
# on standard error and the game goes on (Linux only: the Windows one is
# the system's).
# Exit 0: passed; 1: failed; 77: a tool is missing (only outside CI).
set -u -o pipefail

usage="usage: screenshot.sh path/to/blueknight[.exe] path/to/blueknight-sim"
game=${1:?$usage}
sim=${2:?$usage}
bindir=$(cd "$(dirname "$game")" && pwd)
game=$bindir/$(basename "$game")
on_wine=false
[[ "$game" == *.exe ]] && on_wine=true
$on_wine && xs_name=windows-screenshot

. "$(dirname "$0")/../support/xsession.sh"
. "$(dirname "$0")/../support/gamewindow.sh"
need_tools Xvfb openbox xdotool xwd xwininfo convert compare timeout
if $on_wine; then
  . "$(dirname "$0")/../windows/wine.sh"
  need_wine
fi
make_work "screenshots, the game's output"
XS_LIFETIME=200
$on_wine && own_prefix

die() { fail "$*"; [[ -s "$work/game.err" ]] && sed 's/^/  game: /' "$work/game.err"; exit 1; }

"$sim" --dir "$bindir" --until 3300 --snap 3290:"$work/ref-intro.bmp" >/dev/null ||
  die "the simulator could not draw the intro"
convert "$work/ref-intro.bmp" -scale 200% "$work/ref-intro.png" || die "cannot scale the intro"

start_x 800 600 --wm || die "openbox did not come up"

game_pid=0
start_game() {  # start_game PICTURES_DIR NAME
  if $on_wine; then
    (cd "$bindir" && HOME="$work/home" exec timeout 120 wine "$game" --record "$work/$2.keys") \
      >"$work/$2.out" 2>"$work/$2.err" &
  else
    (cd "$bindir" && XDG_PICTURES_DIR="$1" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
      exec timeout 120 "$game" --record "$work/$2.keys") >"$work/$2.out" 2>"$work/$2.err" &
  fi
  game_pid=$!
  track "$game_pid"
}
full_screen() { find_window && window_geometry "$wid" && ((WX == 0 && WY == 0 && WW == 800 && WH == 600)); }
shot() {  # the picture in the middle of the screen (scale 2)
  xwd -root -silent >"$work/$1.xwd" &&
    convert "$work/$1.xwd" -crop 640x480+80+60 +repage -write "$work/$1.png" "$work/$1.png" 2>/dev/null
}
running() { [[ "$(awk '/^State:/ { print $2 }' /proc/$game_pid/status 2>/dev/null)" =~ ^[RSD]$ ]]; }
ended() { ! running; }
quit() { xdotool key Escape; sleep 0.3; xdotool key q; wait_for 10 ended || kill "$game_pid"; wait "$game_pid" 2>/dev/null; forget "$game_pid"; }
intro_shown() { shot now && [[ "$(compare -metric AE "$work/now.png" "$work/ref-intro.png" null: 2>&1)" == 0 ]]; }

# ---- 1. F12 on the intro --------------------------------------------------------------
mkdir -p "$work/home" "$work/pictures"
if $on_wine; then
  sound_home "$work/home"  # a sound device for Wine: ALSA into a file
  # The prefix's Pictures leads to the home of whoever made it: here, to
  # this run's own folder instead.
  for link in "$WINEPREFIX"/drive_c/users/*/Pictures; do
    rm -rf "$link" && ln -s "$work/pictures" "$link" || die "cannot point $link at the work folder"
  done
fi
start_game "$work/pictures" first
wait_for 40 full_screen || die "the game never went full screen"
xdotool windowactivate --sync "$wid" >/dev/null 2>&1
wait_for 20 intro_shown || die "the intro never showed as the simulator draws it"
xdotool key F12
find_shot() { find "$work/pictures" -name "$1" 2>/dev/null | head -n1; }
saved() { [[ -n "$(find_shot blueknight-0001.png)" ]]; }
wait_for 10 saved || die "F12 wrote no blueknight-0001.png"
png=$(find_shot blueknight-0001.png)
[[ "$(basename "$(dirname "$png")")" == blueknight ]] || fail "the screenshot is not in a blueknight folder: $png"
[[ "$png" == "$work/pictures/blueknight/blueknight-0001.png" ]] ||
  fail "the screenshot is not in blueknight/ of the pictures folder: $png"
size=$(identify -format '%wx%h' "$png" 2>/dev/null)
diff=$(compare -metric AE "$png" "$work/ref-intro.bmp" null: 2>&1)
[[ "$size" == 320x240 && "$diff" == 0 ]] ||
  fail "the screenshot ($size) is not the simulator's picture at 3290 ms ($diff pixels differ)"
sleep 0.5
grep -q "screenshot saved as .*blueknight-0001.png" "$work/first.err" ||
  fail "standard error does not say where the screenshot went: $(cat "$work/first.err")"
sleep 3.5  # the notice over the picture goes
intro_shown || fail "after F12 the intro no longer waits as it did"
xdotool key F12
second() { [[ -n "$(find_shot blueknight-0002.png)" ]]; }
wait_for 10 second || fail "a second F12 wrote no blueknight-0002.png"
running || die "the game ended after F12"
quit
grep -Eq '^[0-9]+ (down|up|repeat) 88$' "$work/first.keys" && fail "F12 reached the game's recording"

# ---- 2. no pictures folder --------------------------------------------------------------
if ! $on_wine; then
  start_game "$work/no/such/folder" second
  wait_for 40 full_screen || die "the game never went full screen (second run)"
  xdotool windowactivate --sync "$wid" >/dev/null 2>&1
  wait_for 20 intro_shown || die "the intro never showed (second run)"
  xdotool key F12
  said() { grep -q "cannot save the screenshot: .*no such folder" "$work/second.err"; }
  wait_for 5 said || fail "a missing pictures folder is not said: $(cat "$work/second.err")"
  # Only the screenshot's own lines: where the first run had to be killed,
  # the line naming its kept game holds this folder's name too.
  [[ "$(grep -cE 'screenshot saved|cannot save the screenshot' "$work/second.err")" == 1 ]] ||
    fail "more than one line about it"
  running || fail "the game ended when the screenshot could not be saved"
  sleep 3.5
  intro_shown || fail "the intro does not wait on after the failed screenshot"
  quit
fi
((failed == 0)) && echo "$xs_name: passed"
exit $failed
