#!/bin/bash
# The Windows installer in a scratch copy of the tests' Wine prefix:
#   installer.sh SETUP.exe          (BK_WINE_PREFIX set)
# /S installs silently: the game's folder under Program Files with both
# executables and the ten files, the Start-menu shortcut and the entry in
# the list of programs. The shortcut starts the installed game (from another
# folder, so it must set the game's own); its intro comes on the screen and
# the window's close (Alt+F4 through the window manager) ends it with exit
# status 0. While the game runs (its named mutex held), the silent installer
# and uninstaller end with status 2 and leave its files alone; the installer
# started for a player asks to close the game, and OK closes it (status 0)
# before the licence page; a game started while that page shows is asked
# about again right before the files are written. The uninstaller for a
# player shows its confirmation with the game left running, asks once it is
# confirmed, and Cancel leaves the game and its files. The uninstaller,
# silent, then takes all of it away. The entry in the list of programs names
# the publisher and the size.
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
wine reg query "$key" /v Publisher 2>/dev/null | grep -q 'The Blue Knight developers' ||
  fail "the uninstall entry names no publisher"
size_kb=$(wine reg query "$key" /v EstimatedSize 2>/dev/null | sed -n 's/.*REG_DWORD *0x\([0-9a-fA-F]*\).*/\1/p')
[[ -n "$size_kb" ]] && (( 16#$size_kb > 1000 )) || fail "the uninstall entry's size is '${size_kb:-none}', want the folder's KB"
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

# ---- a running game: the installer and the uninstaller ask to close it ----------
# The installed executable itself (Wine's process is the game's), so that
# whether it runs and how it ended are its own.
timeout 60 wineserver -w
start_running() {
  (cd "$dir" && HOME="$work/home" exec timeout 120 wine "$dir/blueknight.exe" --window) \
    >"$work/running.out" 2>"$work/running.err" &
  game_pid=$!
  track "$game_pid"
  wait_for 30 find_window || die "the installed game opened no window"
}
alive() { kill -0 "$game_pid" 2>/dev/null; }
start_running
# Silent: status 2, and the files stay. _?= runs the uninstaller in place, so
# that its status is its own; NSIS wants it unquoted: the folder's short name.
timeout 120 wine "$setup" /S >"$work/setup2.log" 2>&1
code=$?
((code == 2)) || fail "the silent installer over a running game ended with status $code, want 2"
short=$(winepath -s "$dir" 2>/dev/null)
timeout 120 wine "$dir/uninstall.exe" /S "_?=$short" >"$work/uninstall1.log" 2>&1
code=$?
((code == 2)) || fail "the silent uninstaller beside a running game ended with status $code, want 2"
[[ -f "$dir/blueknight.exe" ]] || fail "the silent uninstaller removed the running game's executable"
alive || fail "the game did not survive the silent installer and uninstaller"
echo "windows-installer: beside the running game, silent setup and uninstall ended with status 2"

# For a player: the installer asks; OK closes the game (the close: status
# 0), and its first page, the licence, follows.
timeout 120 wine "$setup" >"$work/setup3.log" 2>&1 &
setup_pid=$!
track "$setup_pid"
setup_window() { xdotool search --onlyvisible --name '^Blue Knight Setup$' 2>/dev/null | head -n1; }
asking() { [[ -n "$(setup_window)" ]]; }
# page NAME: the installer's or uninstaller's window showing that page.
page_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1; }
on_page() { [[ -n "$(page_window "$1")" ]]; }
# press KEY WINDOW: KEY typed into that window.
press() { xdotool windowactivate --sync "$2" >/dev/null 2>&1; xdotool key "$1"; }
licence_shown=0
if wait_for 30 asking; then
  sleep 0.5
  press Return "$(setup_window)"
  if wait_for 15 ended; then
    wait "$game_pid"
    code=$?
    ((code == 0)) || fail "the game the installer closed ended with status $code, want 0"
    # The licence page: the installer's own window, named after it.
    if wait_for 20 on_page '^Blue Knight Setup: License'; then
      licence_shown=1
    else
      fail "no licence page after the game was closed"
    fi
  else
    fail "OK in the installer's question did not close the game"
  fi
  forget "$game_pid"
else
  fail "the installer did not ask to close the running game"
fi
((failed)) || echo "windows-installer: the installer asked to close the running game, and OK closed it"

# A game started while the pages show is asked about right before the files
# are written: I Agree, Install, then the question; OK closes the game and
# the installation completes.
if ((licence_shown)); then
  start_running
  sleep 0.5
  press Return "$(page_window '^Blue Knight Setup: License')"
  if wait_for 20 on_page '^Blue Knight Setup: Installation Folder'; then
    sleep 0.5
    press Return "$(page_window '^Blue Knight Setup: Installation Folder')"
  else
    fail "no folder page after the licence"
  fi
  if wait_for 30 asking; then
    sleep 0.5
    press Return "$(setup_window)"
    wait_for 15 ended || fail "OK in the question before the files were written did not close the game"
    wait "$game_pid" 2>/dev/null
    if wait_for 60 on_page '^Blue Knight Setup: Completed'; then
      sleep 0.5
      press Return "$(page_window '^Blue Knight Setup: Completed')"
      echo "windows-installer: a game started at the licence page was asked about before the files were written"
    else
      fail "the installation did not complete after the game was closed"
    fi
  else
    fail "a game started while the licence page showed was not asked about before the files were written"
  fi
  forget "$game_pid"
  kill "$game_pid" 2>/dev/null
fi
kill "$setup_pid" 2>/dev/null
wait "$setup_pid" 2>/dev/null
forget "$setup_pid"
timeout 10 wineserver -k 2>/dev/null

# The uninstaller for a player: its confirmation comes first and leaves a
# running game alone; once the player confirms it asks, and Cancel there
# ends it with the game and its files as they were.
timeout 60 wineserver -w
start_running
timeout 120 wine "$dir/uninstall.exe" >"$work/uninstall2.log" 2>&1 &
un_pid=$!
track "$un_pid"
un_asking() { on_page '^Blue Knight Uninstall$'; }
if wait_for 30 on_page '^Blue Knight Uninstall: Confirmation'; then
  alive || fail "the uninstaller closed the game before its confirmation page"
  sleep 0.5
  press Return "$(page_window '^Blue Knight Uninstall: Confirmation')"
  if wait_for 20 un_asking; then
    sleep 0.5
    press Escape "$(page_window '^Blue Knight Uninstall$')"
    gone() { ! un_asking && ! on_page '^Blue Knight Uninstall'; }
    wait_for 20 gone || fail "Cancel in the uninstaller's question did not end it"
    alive || fail "Cancel in the uninstaller's question closed the game"
    [[ -f "$dir/blueknight.exe" ]] || fail "Cancel in the uninstaller's question left the files removed"
    ((failed)) || echo "windows-installer: the uninstaller asked only after its confirmation; Cancel left the game running"
  else
    fail "the confirmed uninstaller did not ask about the running game before removing its files"
  fi
elif un_asking; then
  fail "the uninstaller asked about the game before its confirmation page"
else
  fail "the uninstaller showed no confirmation page"
fi
kill "$un_pid" "$game_pid" 2>/dev/null
wait "$un_pid" 2>/dev/null
forget "$un_pid"
forget "$game_pid"
timeout 10 wineserver -k 2>/dev/null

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
