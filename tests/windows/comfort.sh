#!/bin/bash
# The player's comforts in the Windows game under Wine, on Xvfb 800 x 600
# with openbox and the sound captured through ALSA's file sink:
#
#   comfort.sh path/to/blueknight.exe path/to/blueknight-sim   (BK_WINE_PREFIX set)
#
# P during the title's slide pauses it (two screenshots 2 s apart are the
# same dimmed frame with "PAUSED"), its menu by the keys and a click turns
# the sound off and on, the Pause key lets the slide go on from where it
# stood; M silences the captured sound and M again brings it back; F11
# leaves full screen for a window of the largest whole scale that fits
# (640 x 480 here) and comes back, without a pause; another window taking
# the focus pauses and a click resumes. The settings file in %APPDATA% says
# what was chosen, and a second run starts muted.
# Exit 0: passed; 1: failed; 77: a tool is missing (only outside CI).
set -u -o pipefail

game=${1:?usage: comfort.sh path/to/blueknight.exe path/to/blueknight-sim}
sim=${2:?usage: comfort.sh path/to/blueknight.exe path/to/blueknight-sim}
bindir=$(cd "$(dirname "$game")" && pwd)
game=$bindir/$(basename "$game")

xs_name=windows-comfort
. "$(dirname "$0")/../support/xsession.sh"
. "$(dirname "$0")/../support/gamewindow.sh"
. "$(dirname "$0")/wine.sh"
need_tools Xvfb openbox xdotool xwd xwininfo convert compare od awk timeout xmessage
need_wine
need_file "$game" "Windows game"
make_work "screenshots, the game's output, the sound"
XS_LIFETIME=200
own_prefix
sound_home "$work/home"

die() { fail "$*"; [[ -s "$work/game.err" ]] && sed 's/^/  game: /' "$work/game.err"; exit 1; }

"$sim" --dir "$bindir" --until 3300 --snap 3290:"$work/ref-intro.bmp" >/dev/null ||
  die "the simulator could not draw the intro"
convert "$work/ref-intro.bmp" -scale 200% "$work/ref-intro.png" || die "cannot scale the intro"

start_x 800 600 --wm || die "openbox did not come up"

# ---- the game ----------------------------------------------------------------------
game_pid=0
audio=$work/home/OUT_44100_2_16.wav
start_game() {
  rm -f "$audio"
  (cd "$bindir" && HOME="$work/home" exec timeout 120 wine "$game") >"$work/game.out" 2>"$work/game.err" &
  game_pid=$!
  track "$game_pid"
}
stop_game() {  # and Wine's end, with the game's
  kill "$game_pid" 2>/dev/null
  wait "$game_pid" 2>/dev/null
  forget "$game_pid"
  wine_end
}
full_screen() { find_window && window_geometry "$wid" && ((WX == 0 && WY == 0 && WW == 800 && WH == 600)); }
settings_file() { find "$WINEPREFIX/drive_c/users" -path '*/AppData/Roaming/blueknight/settings.ini' 2>/dev/null | head -n1; }
settings_say() { local f; f=$(settings_file); [[ -n "$f" ]] && grep -q "^$1\$" "$f"; }

# shot NAME: the picture in the middle of the screen (full screen, scale 2)
# into NAME.png and, sampled back to 320 x 240, NAME.rgb.
shot() {
  xwd -root -silent >"$work/$1.xwd" &&
    convert "$work/$1.xwd" -crop 640x480+80+60 +repage -write "$work/$1.png" -sample '320x240!' \
      -depth 8 "rgb:$work/$1.rgb" 2>/dev/null
}
# The captured sound's length, for listen: the file grows by whole frames
# after its 44-byte header, so a place in it stays even.
size() { stat -c %s "$audio" 2>/dev/null || echo 0; }

# ---- 1. the pause ---------------------------------------------------------------------
start_game
wait_for 30 full_screen || die "the game never went full screen (${WW:-?}x${WH:-?}+${WX:-?}+${WY:-?})"
xdotool windowactivate --sync "$wid" >/dev/null 2>&1
sliding() { shot slide && (($(title_end slide) >= 100)); }
wait_for 10 sliding || die "the title never started its slide"
xdotool key p
sleep 0.4
shot paused1 && sleep 2 && shot paused2 || die "no screenshots"
same_shots paused1 paused2 || fail "the picture moved while paused"
(($(paused_word paused1) >= 300)) || fail "no PAUSED over the picture ($(paused_word paused1) white pixels)"
at_pause=$(title_end paused1)
((at_pause < 230)) || fail "paused with the title's end at $at_pause: the slide was over"
echo "  P: paused, the same frame 2 s later (title's end at column $at_pause), PAUSED shown"
# The pause menu by the keyboard and the mouse: Down and Enter turn the
# sound off; a click on Sound (the picture at its whole scale, centred on the
# screen) turns it on again.
xdotool key Down Return
wait_for 3 settings_say "mute = 1" || fail "Down and Enter in the pause menu did not turn the sound off"
scale=$((WW / 320 < WH / 240 ? WW / 320 : WH / 240))
xdotool mousemove --window "$wid" $(((WW - 320 * scale) / 2 + 160 * scale)) $(((WH - 240 * scale) / 2 + 85 * scale)) click 1
wait_for 3 settings_say "mute = 0" || fail "a click on the pause menu's Sound did not turn the sound on"
echo "  the pause menu: Down and Enter, then a click on Sound, turn the sound off and on"
xdotool key Pause
# The first frame without the overlay (a shot may catch a frame half drawn).
resumed() { shot resumed && (($(paused_word resumed) < 50)); }
wait_for 2 resumed || fail "PAUSED is still shown after Pause"
at_resume=$(title_end resumed)
((at_resume >= at_pause && at_resume <= at_pause + 16)) ||
  fail "after Pause the title's end is at $at_resume, paused at $at_pause: not going on from there"
wait_for 6 shows_intro || fail "the title never finished its slide after Pause"
echo "  Pause: the slide went on from column $at_resume and finished"

# ---- 2. mute ---------------------------------------------------------------------------
check_mute 1.5 0.6 \
  'wait_for 3 settings_say "mute = 1" || fail "the settings do not say muted after M: $(cat "$(settings_file)" 2>&1)"' \
  'wait_for 3 settings_say "mute = 0" || fail "the settings do not say unmuted after M again"'
wait_for 3 shows_intro || fail "M ended the intro's wait (or its overlay stayed)"
echo "  M: peak $loud before, $muted muted, $back after M again; the settings followed"

# ---- 3. F11 ----------------------------------------------------------------------------
xdotool key F11
fitted() { find_window && window_geometry "$wid" && ((WW == 640 && WH == 480)); }
wait_for 5 fitted || fail "after F11 the window is ${WW}x${WH}, want 640 x 480"
wait_for 3 settings_say 'fullscreen = 0' || fail "the settings do not say windowed after F11"
xdotool key F11
wait_for 5 full_screen || fail "F11 again did not bring full screen back"
wait_for 3 settings_say 'fullscreen = 1' || fail "the settings do not say full screen after F11 again"
wait_for 3 shows_intro || fail "after F11 twice the intro is not shown as it was (paused?)"
echo "  F11: a 640 x 480 window and back to full screen, not paused"

# ---- 4. the focus ----------------------------------------------------------------------
xmessage -geometry +0+0 -name other "another window" >/dev/null 2>&1 &
other_pid=$!
track "$other_pid"
other_window() { owid=$(xdotool search --onlyvisible --name '^other$' 2>/dev/null | head -n1); [[ -n "$owid" ]]; }
wait_for 10 other_window || die "xmessage did not come up"
xdotool windowactivate "$owid" 2>/dev/null
pause_shown() { shot focus && (($(paused_word focus) >= 300)); }
wait_for 5 pause_shown || fail "another window took the focus and the game did not pause"
kill "$other_pid" 2>/dev/null
wait "$other_pid" 2>/dev/null
forget "$other_pid"
xdotool mousemove 400 300
sleep 0.3
xdotool click 1
wait_for 5 shows_intro || fail "a click did not resume the game"
echo "  focus lost: PAUSED; a click: the intro again"

# ---- 5. the settings in the next run ----------------------------------------------------
xdotool key m
wait_for 3 settings_say 'mute = 1' || fail "M was not saved"
stop_game
start_game
wait_for 30 full_screen || die "no full screen in the second run"
wait_for 5 test -s "$audio" || die "no sound captured in the second run"
silent=$(listen 2)
((silent == 0)) || fail "the second run is not muted (peak $silent in its intro)"
(($(grep -c settings "$work/game.err") == 0)) || fail "warnings about good settings: $(cat "$work/game.err")"
echo "  settings: $(settings_file | sed "s|$WINEPREFIX/||"); the second run started muted"
stop_game
stop_all

if ((failed)); then
  echo "windows-comfort: FAILED"
  exit 1
fi
echo "windows-comfort: passed"
