#!/bin/bash
# The Windows installer in a scratch copy of the tests' Wine prefix:
#   installer.sh SETUP.exe          (BK_WINE_PREFIX set)
# /S installs silently: the game's folder under Program Files with both
# executables and the ten files, the Start-menu shortcut and the entry in
# the list of programs. The shortcut starts the installed game (from another
# folder, so it must set the game's own); its intro comes on the screen and
# the window's close (Alt+F4 through the window manager) ends it with exit
# status 0. The uninstaller, silent too, takes all of it away again.
set -u
xs_name=windows-installer
. "$(dirname "$0")/../support/xsession.sh"
. "$(dirname "$0")/../support/gamewindow.sh"
. "$(dirname "$0")/wine.sh"
setup=${1:?usage: installer.sh SETUP.exe}
need_wine
need_tools Xvfb openbox xdotool xwd convert timeout
need_file "$setup" "Windows installer"
make_work "the Wine prefix the installer wrote into"
die() { fail "$*"; exit 1; }

own_prefix
start_x 800 600 --wm || die "openbox did not come up"

dir="$WINEPREFIX/drive_c/Program Files/Blue Knight"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Blue Knight"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\BlueKnight'
files=(blueknight.exe blueknight-sim.exe README.txt uninstall.exe sprite.bmp sprite3.bmp
       introlabel.bmp intro.bmp sword2.wav gun2.wav animals8.wav explos.wav intro1.wav intro2.wav)

# ---- install -------------------------------------------------------------------
timeout 120 wine "$setup" /S >"$work/setup.log" 2>&1
code=$?
timeout 60 wineserver -w
((code == 0)) || die "the installer ended with status $code"
for f in "${files[@]}"; do [[ -f "$dir/$f" ]] || fail "not installed: $f"; done
[[ -f "$menu/Blue Knight.lnk" ]] || fail "no Start-menu shortcut"
wine reg query "$key" /v UninstallString >/dev/null 2>&1 || fail "no entry in the list of programs"
((failed)) && exit 1
echo "windows-installer: installed ${#files[@]} files, the shortcut and the uninstall entry"

# ---- the installed game, through its shortcut ----------------------------------
sound_home "$work/home"
(cd "$work" && HOME="$work/home" exec timeout 60 wine start /wait /unix "$menu/Blue Knight.lnk") \
  >"$work/game.out" 2>"$work/game.err" &
game_pid=$!
track "$game_pid"
wait_for 30 find_window || die "the installed game opened no window"
# The intro's picture: many lit pixels in the middle of the screen.
lit() {
  xwd -root -silent | convert xwd:- -crop 320x240+240+180 -format '%[fx:mean>0.05]' info: 2>/dev/null |
    grep -q 1
}
wait_for 20 lit || die "the installed game shows no intro"
xdotool windowactivate --sync "$wid" >/dev/null 2>&1
xdotool key alt+F4
ended() { ! kill -0 "$game_pid" 2>/dev/null; }
wait_for 10 ended || die "the window's close did not end the installed game"
wait "$game_pid"
code=$?
forget "$game_pid"
((code == 0)) || fail "the installed game ended with status $code, want 0"
[[ -s "$work/game.err" ]] && sed 's/^/  game: /' "$work/game.err"
echo "windows-installer: the shortcut started the game; its close ended it with status $code"

# ---- uninstall -------------------------------------------------------------------
# The prefix's server and its helper processes wind down for a moment after
# the game's end; a program started in that moment may be taken down with
# them. Wait until it is all over, as after the installer, so the uninstaller
# starts a server of its own. Wine's error messages go into its log.
timeout 60 wineserver -w
WINEDEBUG=err+all timeout 120 wine "$dir/uninstall.exe" /S >"$work/uninstall.log" 2>&1
code=$?
# The uninstaller runs on from a copy of itself; wait for it to finish.
timeout 60 wineserver -w
if ((code != 0)); then
  fail "the uninstaller ended with status $code"
  [[ -s "$work/uninstall.log" ]] && sed 's/^/  uninstall: /' "$work/uninstall.log" | head -n 20
fi
[[ -e "$dir" ]] && fail "the game's folder is still there: $(ls "$dir" | tr '\n' ' ')"
[[ -e "$menu" ]] && fail "the Start-menu folder is still there"
wine reg query "$key" >/dev/null 2>&1 && fail "the uninstall entry is still there"
if ((failed)); then
  echo "windows-installer: FAILED"
  exit 1
fi
echo "windows-installer: the uninstaller removed the folder, the shortcut and the entry"
