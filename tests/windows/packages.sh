#!/bin/bash
# What the Windows downloads carry, as a player unpacks them:
#   packages.sh ZIP SETUP.exe PLAYER_LIST      (BK_WINE_PREFIX set)
# The zip holds both executables, the ten files, README.txt and LICENSE.txt,
# the two texts with Windows' line endings throughout; README.txt lists every
# option, key, pad button and file of PLAYER_LIST (packaging/player.txt), and
# LICENSE.txt is the MIT licence. blueknight.exe carries the game's icon as a
# resource, 16 to 256 px (read with wrestool and icotool), and so does the
# installer. Under Wine, "blueknight.exe --help" started from cmd prints
# into cmd's output and lists every entry too, and --version the version.
# Without a sound device (Wine's ALSA with no card) the sound library is not
# ready: the trace's Init says "ok":false, "Can't initialize FMOD" shows, a
# key ends the game with status 1, and standard error names the missing
# device once.
set -u
xs_name=windows-packages
. "$(dirname "$0")/../support/xsession.sh"
. "$(dirname "$0")/../support/player.sh"
. "$(dirname "$0")/wine.sh"
usage='usage: packages.sh ZIP SETUP.exe PLAYER_LIST'
zip=${1:?$usage} setup=${2:?$usage} list=${3:?$usage}
need_wine
need_tools unzip wrestool icotool Xvfb openbox xdotool timeout
need_file "$zip" "Windows zip"
need_file "$setup" "Windows installer"
make_work

# ---- the zip ------------------------------------------------------------------------
unzip -q "$zip" -d "$work/zip" || { fail "cannot unpack $zip"; exit 1; }
dir=$(echo "$work"/zip/*/)
for f in blueknight.exe blueknight-sim.exe README.txt LICENSE.txt sprite.bmp sprite3.bmp introlabel.bmp \
         intro.bmp sword2.wav gun2.wav animals8.wav explos.wav intro1.wav intro2.wav; do
  [[ -f "$dir/$f" ]] || fail "the zip lacks $f"
done
for f in README.txt LICENSE.txt; do
  [[ -f "$dir/$f" ]] || continue
  bare=$(grep -c $'[^\r]$\|^$' "$dir/$f")
  ((bare == 0)) || fail "$f has $bare lines without a carriage return"
done
[[ -f "$dir/README.txt" ]] && lists_every_entry "$dir/README.txt" "$list" README.txt
grep -q 'MIT License' "$dir/LICENSE.txt" && grep -q 'The Blue Knight developers' "$dir/LICENSE.txt" ||
  fail "LICENSE.txt is not the MIT licence of the Blue Knight developers"
echo "windows-packages: the zip's files, README.txt and LICENSE.txt"

# ---- icons ----------------------------------------------------------------------------
# sizes EXE: the sizes of its first icon group, "16 32 ..." in order.
sizes() {
  rm -f "$work/group.ico"
  wrestool -x --type=group_icon "$1" >"$work/group.ico" 2>/dev/null && [[ -s "$work/group.ico" ]] || return
  icotool -l "$work/group.ico" | sed -n 's/.*--width=\([0-9]*\).*/\1/p' | sort -n | uniq | tr '\n' ' '
}
for exe in "$dir/blueknight.exe" "$setup"; do
  got=$(sizes "$exe")
  [[ "$got" == "16 32 48 64 128 256 " ]] || fail "$(basename "$exe") has icons of '${got:-none}', not 16 to 256 px"
done
echo "windows-packages: blueknight.exe and the installer carry the game's icon, 16 to 256 px"

# ---- --help and --version from cmd ----------------------------------------------------
own_prefix
start_x 640 480 --wm || exit 1  # before Wine's server starts: its desktop is on this display
winexe=$(winepath -w "$dir/blueknight.exe" 2>/dev/null)
timeout 60 wine cmd /c "$winexe" --help >"$work/help.txt" 2>"$work/help.err"
code=$?
((code == 0)) || fail "--help under cmd ended with status $code: $(head -c 300 "$work/help.err")"
lists_every_entry "$work/help.txt" "$list" "--help under Wine"
version=$(timeout 60 wine cmd /c "$winexe" --version 2>/dev/null | tr -d '\r')
[[ "$version" == "blueknight "* ]] || fail "--version under cmd printed '$version'"
echo "windows-packages: --help lists every key, --version says '$version'"

# ---- no sound device ------------------------------------------------------------------
mkdir -p "$work/home"
printf 'pcm.!default { type hw; card 7 }\nctl.!default { type hw; card 7 }\n' >"$work/home/.asoundrc"
(cd "$dir" && HOME=$work/home exec timeout 90 wine blueknight.exe --window --trace "$(winepath -w "$work")\\T") \
  >/dev/null 2>"$work/nosound.err" &
game_pid=$!
track "$game_pid"
shown() { grep -q '"ev":"print","row":1,"col":1,"text":"Can'"'"'t initialize FMOD"' "$work/T" 2>/dev/null; }
window() { wid=$(xdotool search --onlyvisible --name '^Blue Knight$' 2>/dev/null | head -n1); [[ -n "$wid" ]]; }
if wait_for 60 shown && wait_for 20 window; then
  # Keys until one reaches the waiting game (Wine's window takes the focus
  # in its own time).
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    kill -0 "$game_pid" 2>/dev/null || break
    xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || xdotool windowfocus "$wid" 2>/dev/null
    xdotool key a 2>/dev/null
    sleep 1
  done
  wait "$game_pid"
  code=$?
  ((code == 1)) || fail "without a sound device the game ended with status $code after a key, not 1"
else
  fail "without a sound device the game never showed \"Can't initialize FMOD\": $(tail -n 2 "$work/T" 2>/dev/null)"
  kill "$game_pid" 2>/dev/null
  wait "$game_pid" 2>/dev/null
fi
forget "$game_pid"
grep -q '"call":"Init","rate":44100,"channels":32,"ok":false' "$work/T" ||
  fail "without a sound device the trace's Init is not a failure: $(grep '"Init"' "$work/T")"
tail -n 1 "$work/T" | tr -d '\r' | grep -q '"ev":"exit","code":1}$' ||
  fail "without a sound device the trace does not end with status 1: $(tail -n 1 "$work/T")"
told=$(grep -c '^blueknight: no sound device (.*); blueknight --help says how to play without one' "$work/nosound.err")
((told == 1)) || fail "standard error says $told times that there is no sound device, not once"
((failed == 0)) && echo "windows-packages: without a sound device \"Can't initialize FMOD\", a key, status 1"

((failed == 0))
