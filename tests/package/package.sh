#!/bin/bash
# The Debian package of the build, checked as a player's machine would see it:
#
#   package.sh SOURCE_DIR BUILD_DIR path/to/blueknight-sim
#   package.sh SOURCE_DIR ARM64_BUILD_DIR path/to/blueknight-sim --arch arm64 NATIVE_BUILD_DIR
#
# Packs BUILD_DIR with tools/package.sh (twice: the same bytes), then checks
# the package: its file list (exactly the expected paths), its dependencies (the SDL2 runtime, no
# -dev package), lintian (no error), the desktop entry
# (desktop-file-validate), the AppStream metadata (appstreamcli validate
# --no-net) and the manual page (man renders it without a warning), the
# manual and --help listing all of packaging/player.txt, the MIT licence in
# the copyright file and the metadata.
# Unpacked into a scratch root with dpkg -x, the installed game is started
# from / under Xvfb: it must find its files in the unpacked data folder and
# show the intro exactly as the simulator draws it, full screen and, with
# --window, in a window; its window has the icon (16 to 128 px) and the class
# the desktop entry names (xprop).
# With --arch arm64 the package is the arm64 build's, and the game runs under
# qemu-aarch64-static; its file list and dependencies must be those of the
# native build's package, and lintian may not even warn. The intro is still
# the native simulator's.
# Exit 0: passed; 1: failed; 77: a tool is missing (only outside CI).
set -u -o pipefail

src=${1:?usage: package.sh SOURCE_DIR BUILD_DIR path/to/blueknight-sim}
build=$(cd "${2:?usage: package.sh SOURCE_DIR BUILD_DIR path/to/blueknight-sim}" && pwd)
sim=${3:?usage: package.sh SOURCE_DIR BUILD_DIR path/to/blueknight-sim}
# A foreign architecture: how to pack it, run it, and the native build.
pack_arch=() run=() native= lintian_fails=error
if [[ "${4:-}" == --arch ]]; then
  pack_arch=(--arch "${5:?}")
  run=(qemu-aarch64-static)
  native=$(cd "${6:?the native build}" && pwd)
  lintian_fails=error,warning
  xs_name=package-$5
fi

. "$(dirname "$0")/../support/xsession.sh"
. "$(dirname "$0")/../support/gamewindow.sh"
. "$(dirname "$0")/../support/player.sh"
need_tools "${run[@]}" dpkg-deb dpkg-shlibdeps lintian desktop-file-validate appstreamcli man \
  Xvfb openbox xdotool xwd xwininfo xprop convert compare timeout
make_work "the package, the unpacked tree, screenshots"

die() { fail "$*"; exit 1; }
readonly ID=io.github.blueknight.BlueKnight

# ---- the package ---------------------------------------------------------------
deb=$(bash "$src/tools/package.sh" --from "$build" "${pack_arch[@]}" --out "$work/dist" 2>"$work/package.err" |
  tail -n1)
[[ -f "$deb" ]] || { cat "$work/package.err"; die "tools/package.sh wrote no package"; }
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg-deb -f "$deb" Architecture)
[[ "$(basename "$deb")" == "blueknight_${version}_${arch}.deb" ]] ||
  fail "package file $(basename "$deb"), want blueknight_${version}_${arch}.deb"
echo "package: $(basename "$deb")"
# The same build packs to the same bytes.
again=$(bash "$src/tools/package.sh" --from "$build" "${pack_arch[@]}" --out "$work/again" 2>/dev/null | tail -n1)
cmp -s "$deb" "$again" || fail "packing the same build twice gave two different packages"

# Every file and link, and nothing else.
expected=$(
  printf '%s\n' ./usr/games/blueknight ./usr/games/blueknight-sim \
    ./usr/share/applications/$ID.desktop ./usr/share/metainfo/$ID.metainfo.xml \
    ./usr/share/man/man6/blueknight.6.gz ./usr/share/man/man6/blueknight-sim.6.gz \
    ./usr/share/doc/blueknight/copyright ./usr/share/doc/blueknight/changelog.gz
  for f in sprite.bmp sprite3.bmp introlabel.bmp intro.bmp sword2.wav gun2.wav animals8.wav \
    explos.wav intro1.wav intro2.wav; do echo "./usr/share/games/blueknight/$f"; done
  for n in 16 32 48 64 128 256; do echo "./usr/share/icons/hicolor/${n}x$n/apps/$ID.png"; done
)
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }')
if [[ "$(sort <<<"$expected")" != "$(sort <<<"$actual")" ]]; then
  fail "the package's files differ from the expected list (< missing, > extra):"
  diff <(sort <<<"$expected") <(sort <<<"$actual") | grep '^[<>]'
fi

depends=$(dpkg-deb -f "$deb" Depends)
[[ "$depends" == *"libsdl2-2.0-0"* ]] || fail "no SDL2 runtime in Depends: $depends"
[[ "$depends" != *"-dev"* ]] || fail "a -dev package in Depends: $depends"

# Another architecture's package: the same paths, modes and links, and the
# same dependencies, as the native one.
if [[ -n "$native" ]]; then
  native_deb=$(bash "$src/tools/package.sh" --from "$native" --out "$work/native" 2>"$work/native.err" | tail -n1)
  [[ -f "$native_deb" ]] || { cat "$work/native.err"; die "tools/package.sh wrote no native package"; }
  listing() { dpkg-deb -c "$1" | awk '{ print $1, $2, $6, $7, $8 }' | LC_ALL=C sort; }
  if [[ "$(listing "$deb")" != "$(listing "$native_deb")" ]]; then
    fail "the files of the $arch package differ from the native one's (< native, > $arch):"
    diff <(listing "$native_deb") <(listing "$deb") | grep '^[<>]'
  fi
  native_depends=$(dpkg-deb -f "$native_deb" Depends)
  [[ "$depends" == "$native_depends" ]] ||
    fail "Depends of the $arch package: '$depends'; of the native one: '$native_depends'"
  echo "$arch: the native package's files and Depends ($depends)"
fi

# lintian: errors fail, whatever else it says is shown.
lintian --fail-on "$lintian_fails" --info "$deb" >"$work/lintian.txt" 2>/dev/null
lintian_code=$?
sed 's/^/  lintian: /' "$work/lintian.txt"
((lintian_code == 0)) || fail "lintian found errors (status $lintian_code)"

# ---- the unpacked tree -------------------------------------------------------------
root=$work/root
dpkg -x "$deb" "$root" || die "dpkg -x failed"
desktop-file-validate "$root/usr/share/applications/$ID.desktop" ||
  fail "desktop-file-validate rejects the desktop entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/$ID.metainfo.xml" >"$work/appstream.txt" 2>&1 ||
  { sed 's/^/  appstream: /' "$work/appstream.txt"; fail "appstreamcli rejects the metadata"; }
# What the metadata says is so: the keyboard and pads play; no placeholder
# address stands for a homepage or screenshots the project does not have.
grep -q '<control>gamepad</control>' "$root/usr/share/metainfo/$ID.metainfo.xml" ||
  fail "the metadata does not declare the gamepad"
grep -n 'example\.\(org\|com\|net\)' "$root/usr/share/metainfo/$ID.metainfo.xml" &&
  fail "the metadata points at a placeholder address"
for page in blueknight blueknight-sim; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l "$root/usr/share/man/man6/$page.6.gz" 2>&1 >"$work/$page.txt")
  [[ -z "$warnings" ]] || fail "man warns about $page.6: $warnings"
  grep -q 'EXIT STATUS' "$work/$page.txt" || fail "$page.6 renders without its EXIT STATUS"
done
# Every option, key, pad button and file of the player's list, in the manual
# and in --help.
lists_every_entry "$work/blueknight.txt" "$src/packaging/player.txt" "the manual page"
"${run[@]}" "$root/usr/games/blueknight" --help >"$work/help.txt" || fail "--help failed"
lists_every_entry "$work/help.txt" "$src/packaging/player.txt" "--help"

# The licence: MIT in the copyright file (DEP-5: Expat, with its text) and in
# the metadata, whose own licence is CC0.
copyright=$root/usr/share/doc/blueknight/copyright
grep -q '^License: Expat$' "$copyright" && grep -q 'Permission is hereby granted, free of charge' "$copyright" ||
  fail "the copyright file does not carry the MIT licence"
grep -q '<project_license>MIT</project_license>' "$root/usr/share/metainfo/$ID.metainfo.xml" &&
  grep -q '<metadata_license>CC0-1.0</metadata_license>' "$root/usr/share/metainfo/$ID.metainfo.xml" ||
  fail "the metadata names no MIT project licence with a CC0 metadata licence"

game=$root/usr/games/blueknight
said=$("${run[@]}" "$game" --version)
[[ "$said" == "blueknight $version" ]] || fail "--version says '$said', the package is $version"

# ---- the installed game under X --------------------------------------------------
# The intro as the simulator of the build draws it from the build's files,
# once the title has slid in; the game then waits for a key.
"$sim" --dir "$build/bin" --until 3400 --snap 3290:"$work/ref-intro.bmp" >/dev/null ||
  die "the simulator could not draw the intro"
convert "$work/ref-intro.bmp" "$work/ref-1.png" || die "cannot read the simulator's snapshot"

readonly SCREEN_W=800 SCREEN_H=600
start_x $SCREEN_W $SCREEN_H --wm || die "openbox did not come up"
readonly S=$((SCREEN_W / 320 < SCREEN_H / 240 ? SCREEN_W / 320 : SCREEN_H / 240))
convert "$work/ref-intro.bmp" -scale $((S * 100))% "$work/ref-$S.png" || die "cannot scale the snapshot"

# start_game NAME ARGS...: the unpacked game, started from /.
start_game() {
  local name=$1
  shift
  (cd / && SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/$name.raw" \
    exec timeout 600 "${run[@]}" "$game" "$@") >"$work/$name.out" 2>"$work/$name.err" &
  game_pid=$!
  track "$game_pid"
}
# The game's process is timeout's child.
game_cwd() { readlink "/proc/$(pgrep -P "$game_pid" | head -n1)/cwd" 2>/dev/null; }
# differs X Y W H SCALE: pixels of that part of the screen that differ from
# the snapshot at SCALE.
differs() {
  xwd -root -silent >"$work/shot.xwd" &&
    convert "$work/shot.xwd" -crop "$3x$4+$1+$2" +repage "$work/shot.png" 2>/dev/null &&
    compare -metric AE "$work/shot.png" "$work/ref-$5.png" null: 2>&1
}
shows() { [[ "$(differs "$@")" == 0 ]]; }

# Under qemu the game starts and draws many times slower than natively, the
# more so on a loaded machine: what it should show is waited for up to a
# bound that only a game that hangs reaches. The window is looked for anew
# at each look, and counts once the same one has been seen for a second.
readonly BOUND=120
steady_window() {
  find_window || return 1
  if [[ "$wid" != "${steady_wid:-}" ]]; then
    steady_wid=$wid steady_since=$(now_ms)
    return 1
  fi
  (($(now_ms) - steady_since >= 1000))
}

# Full screen: the picture at scale S, centred.
start_game full
wait_for $BOUND steady_window || die "no window called Blue Knight (game: $(cat "$work/full.err"))"
full_screen() { find_window && window_geometry "$wid" && ((WX == 0 && WY == 0 && WW == SCREEN_W && WH == SCREEN_H)); }
wait_for $BOUND full_screen || fail "the game is ${WW}x${WH}+${WX}+${WY}, not full screen"
readonly OX=$(((SCREEN_W - 320 * S) / 2)) OY=$(((SCREEN_H - 240 * S) / 2))
if wait_for $BOUND shows $OX $OY $((320 * S)) $((240 * S)) $S; then
  echo "full screen: the intro exactly as the simulator draws it"
else
  cp "$work/shot.png" "$work/full-intro.png"
  fail "the installed game's intro differs from the simulator's in $(differs $OX $OY $((320 * S)) $((240 * S)) $S) pixels"
fi
[[ "$(game_cwd)" == "$root/usr/share/games/blueknight" ]] ||
  fail "the game runs in '$(game_cwd)', not in its data folder"
# The window carries the game's icon and the class the desktop entry names,
# so that a dock shows it as the entry's.
class=$(sed -n 's/^StartupWMClass=//p' "$root/usr/share/applications/$ID.desktop")
[[ -n "$class" ]] || fail "the desktop entry names no StartupWMClass"
# (Into files first: grep -q leaving early would end xprop with SIGPIPE.)
xprop -id "$wid" WM_CLASS >"$work/class.txt" 2>&1
xprop -id "$wid" _NET_WM_ICON >"$work/icon.txt" 2>&1
grep -q "= \"[^\"]*\", \"$class\"\$" "$work/class.txt" ||
  fail "the window's class is $(cat "$work/class.txt"), the entry names '$class'"
# Every size a desktop asks for (a title bar's, a task bar's, a switcher's).
for size in 16 24 32 48 64 128; do
  grep -q "Icon ($size x $size)" "$work/icon.txt" ||
    fail "the window has no $size x $size icon: $(grep -o 'Icon ([0-9]* x [0-9]*)' "$work/icon.txt" | tr '\n' ' ')"
done
stop_game

# --window: a window at the largest whole scale that fits this screen with
# its decorations (2x on 800 x 600), the picture filling it.
steady_wid=
start_game window --window
in_window() { steady_window && window_geometry "$wid" && ((WW == 640 && WH == 480)); }
# The window manager may still move the framed window: its place is asked anew.
window_shows() { find_window && window_geometry "$wid" && shows "$WX" "$WY" 640 480 2; }
if wait_for $BOUND in_window; then
  if wait_for $BOUND window_shows; then
    echo "--window: the intro in a 640 x 480 window"
  else
    fail "the intro in the window differs in $(differs "$WX" "$WY" 640 480 2) pixels"
  fi
else
  fail "with --window the game display is ${WW}x${WH}, not a 640 x 480 window"
fi
stop_game

stop_all
if ((failed)); then
  sed 's/^/  game: /' "$work"/*.err 2>/dev/null
  echo "package: FAILED"
  exit 1
fi
echo "package: passed"
