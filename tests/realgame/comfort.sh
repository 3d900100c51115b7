#!/bin/bash
# The player's comforts in the real game on a real X server:
#
#   comfort.sh path/to/blueknight path/to/blueknight-sim [CURSOR_PROBE]
#
# Without a window manager on 800 x 600 (full screen cannot be had): the
# window is 640 x 480; P during the title's slide pauses it (two screenshots
# 2 s apart are the same dimmed frame with "PAUSED"), its menu by the keys
# and a click turns the sound off and on, P again lets the slide go on from
# where it stood; M silences the captured sound (SDL's disk
# driver) and M again brings it back, and neither ends the intro's wait.
# The settings file then says what was chosen: a second run starts muted,
# and a garbled file gives one warning and a game with sound. With openbox:
# another window (xmessage) taking the focus pauses the game; a click resumes it;
# full screen, the pointer goes while the mouse stands still and comes back
# when it moves (read by CURSOR_PROBE, where given).
# Exit 0: passed; 1: failed; 77: a tool is missing (only outside CI).
set -u -o pipefail

game=${1:?usage: comfort.sh path/to/blueknight path/to/blueknight-sim}
sim=${2:?usage: comfort.sh path/to/blueknight path/to/blueknight-sim}
probe=${3:-}
bindir=$(cd "$(dirname "$game")" && pwd)
game=$bindir/$(basename "$game")

. "$(dirname "$0")/../support/xsession.sh"
. "$(dirname "$0")/../support/gamewindow.sh"
need_tools Xvfb openbox xdotool xwd xwininfo convert compare od awk timeout xmessage
make_work "screenshots, the game's output, the sound"
XS_LIFETIME=200
settings=$XDG_CONFIG_HOME/blueknight/settings.ini

die() { fail "$*"; [[ -s "$work/game.err" ]] && sed 's/^/  game: /' "$work/game.err"; exit 1; }

# The intro as the simulator draws it once the title has slid in.
"$sim" --dir "$bindir" --until 3300 --snap 3290:"$work/ref-intro.bmp" >/dev/null ||
  die "the simulator could not draw the intro"
convert "$work/ref-intro.bmp" -scale 200% "$work/ref-intro.png" || die "cannot scale the intro"

# ---- the game ----------------------------------------------------------------------
game_pid=0
start_game() {  # start_game NAME: the game with its sound into NAME.raw
  audio=$work/$1.raw
  : >"$audio"
  (cd "$bindir" && SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio" \
    exec timeout 120 "$game") >"$work/game.out" 2>"$work/game.err" &
  game_pid=$!
  track "$game_pid"
}
game_window() { find_window && window_geometry "$wid" && ((WW == 640 && WH == 480)); }

# shot NAME: the window's picture into NAME.png and, sampled back to 320 x
# 240, NAME.rgb.
shot() {
  xwd -id "$wid" -silent >"$work/$1.xwd" &&
    convert "$work/$1.xwd" -write "$work/$1.png" -sample '320x240!' -depth 8 "rgb:$work/$1.rgb" 2>/dev/null
}
# The captured sound's length, for listen.
size() { stat -c %s "$audio"; }

# ---- 1. no window manager: the window, the pause, mute ---------------------------------
echo "case bare: Xvfb 800x600, no window manager"
start_x 800 600 || die "no X server"
start_game first
wait_for 20 game_window || die "the game display is ${WW:-?}x${WH:-?}, want a 640 x 480 window"
echo "  the game's window is 640 x 480"
# The title slides in over 3.2 s; P at about its middle.
sleep 1.8
xdotool key p
sleep 0.3
shot paused1 && sleep 2 && shot paused2 || die "no screenshots"
same_shots paused1 paused2 || fail "the picture moved while paused"
(($(paused_word paused1) >= 300)) || fail "no PAUSED over the picture ($(paused_word paused1) white pixels)"
at_pause=$(title_end paused1)
((at_pause > 160 && at_pause < 230)) || fail "paused with the title's end at $at_pause, not in mid-slide"
echo "  P: paused, the same frame 2 s later (title's end at column $at_pause), PAUSED shown"
# The pause menu by the X server's keyboard and mouse: Down and Enter turn
# the sound off, a click on Sound (the picture at 2x from the window's
# corner) turns it on again.
xdotool key Down Return
sleep 0.3
grep -qx 'mute = 1' "$settings" || fail "Down and Enter in the pause menu did not turn the sound off"
xdotool mousemove --window "$wid" 320 170 click 1
sleep 0.3
grep -qx 'mute = 0' "$settings" || fail "a click on the pause menu's Sound did not turn the sound on"
echo "  the pause menu: Down and Enter, then a click on Sound, turn the sound off and on"
xdotool key p
sleep 0.05
shot resumed
at_resume=$(title_end resumed)
((at_resume >= at_pause && at_resume <= at_pause + 6)) ||
  fail "after P the title's end is at $at_resume, paused at $at_pause: not going on from there"
(($(paused_word resumed) < 50)) || fail "PAUSED is still shown after P"
wait_for 5 shows_intro || fail "the title never finished its slide after P"
echo "  P again: the slide went on from column $at_resume and finished"

# In the intro's pause the picture stands still. Paused there, M twice puts
# the level bar on the screen late in the pause: that present must not hold
# off the ones after P (it did, for as long as the pause had lasted).
xdotool key p
sleep 1.5
xdotool key m
sleep 0.2
xdotool key m
sleep 0.2
xdotool key p
unpaused() { shot now && (($(paused_word now) < 50)); }
wait_for 1 unpaused || fail "PAUSED still shown 1 s after P, when M was pressed late in the pause"
echo "  P, M twice late in the pause, P: the picture is back at once"

# The second sound loops while the intro waits for a key; M is not a key.
check_mute 1 0.3
echo "  M: peak $loud before, $muted muted, $back after M again"
wait_for 3 shows_intro || fail "M ended the intro's wait (or its overlay stayed)"
grep -q '^mute = 0$' "$settings" 2>/dev/null || fail "the settings do not say unmuted: $(cat "$settings" 2>&1)"
xdotool key m
wait_for 3 grep -q '^mute = 1$' "$settings" || fail "the settings do not say muted after M"
stop_game

# ---- 2. the settings between runs ----------------------------------------------------
start_game second
wait_for 20 game_window || die "no game window in the second run"
silent=$(listen 2)
((silent == 0)) || fail "the second run is not muted (peak $silent in its intro)"
xdotool key m
wait_for 3 grep -q '^mute = 0$' "$settings" || fail "M in the second run was not saved"
stop_game
echo "  settings: the second run started muted (peak $silent)"

printf 'mute = 1\nvolume = \x01\x02 loud\n' >"$settings"
start_game garbled
wait_for 20 game_window || die "no game window with a garbled settings file"
heard=$(listen 2)
((heard > 1000)) || fail "a garbled settings file gave no sound (peak $heard): not the defaults"
warnings=$(grep -c 'settings' "$work/game.err")
((warnings == 1)) || fail "$warnings lines about the settings, want one: $(cat "$work/game.err")"
echo "  garbled settings: one warning, the defaults (peak $heard)"
stop_game
stop_all

# ---- 3. a window manager: the focus ----------------------------------------------------
echo "case wm: Xvfb 800x600 with openbox"
rm -f "$settings"
start_x 800 600 --wm || die "openbox did not come up"
start_game focus
wait_for 20 find_window || die "no window called Blue Knight"
xdotool windowactivate --sync "$wid" >/dev/null 2>&1
# The whole screen from here: the game is full screen.
shot() {
  xwd -root -silent >"$work/$1.xwd" &&
    convert "$work/$1.xwd" -crop 640x480+80+60 +repage -write "$work/$1.png" -sample '320x240!' \
      -depth 8 "rgb:$work/$1.rgb" 2>/dev/null
}
wait_for 20 shows_intro || die "the intro never showed full screen"
xmessage -geometry +0+0 -name other "another window" >/dev/null 2>&1 &
other_pid=$!
track "$other_pid"
other_window() { owid=$(xdotool search --onlyvisible --name '^other$' 2>/dev/null | head -n1); [[ -n "$owid" ]]; }
wait_for 10 other_window || die "xmessage did not come up"
xdotool windowactivate "$owid" 2>/dev/null
pause_shown() { shot focus && (($(paused_word focus) >= 300)); }
wait_for 5 pause_shown || fail "another window took the focus and the game did not pause"
echo "  focus lost: PAUSED"
kill "$other_pid" 2>/dev/null
xdotool mousemove 400 300
sleep 0.3
xdotool click 1
wait_for 5 shows_intro || fail "a click did not resume the game"
echo "  a click: the intro again"
if [[ -n "$probe" ]]; then
  pointer() { [[ "$("$probe")" == "$1" ]]; }
  wait_for 10 pointer hidden || fail "full screen, the mouse still: the pointer stays over the picture"
  # The mouse moving (a step every tenth of a second): the pointer back.
  moving_shows() {
    xdotool mousemove_relative -- 3 0
    pointer shown
  }
  wait_for 10 moving_shows || fail "the mouse moved and the pointer did not come back"
  wait_for 10 pointer hidden || fail "the mouse stood still again and the pointer stayed"
  echo "  full screen: the pointer gone while the mouse is still, back when it moves, gone again"
fi
stop_game
stop_all

if ((failed)); then
  echo "comfort: FAILED"
  exit 1
fi
echo "comfort: passed"
