# Wine for the Windows tests: sourced after ../support/xsession.sh.
#
# need_wine             wine and wineserver on the PATH (else skipped, or a
#                       failure when CI=true), and a quiet Wine: no debug
#                       output, no offer to fetch Mono or Gecko.
# need_file PATH WHAT   PATH exists, else skipped with a message (the
#                       Windows build was not made), or a failure in CI.
# use_prefix DIR        exports WINEPREFIX=DIR.
# own_prefix            a copy of the tests' prefix ($BK_WINE_PREFIX, made by
#                       wineprefix.sh) as $work/prefix, for this script alone:
#                       its own wineserver, whose desktop is on this script's
#                       display (a server started with no display has none for
#                       anyone). On exit its processes are ended.
# sound_home DIR        makes DIR a HOME whose ALSA output goes into the file
#                       DIR/OUT_<rate>_<channels>_<bits>.wav (not paced): with
#                       no sound card the game would only show "Can't
#                       initialize FMOD".
need_wine() {
  need_tools wine wineserver
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
}

need_file() {
  [ -e "$1" ] && return 0
  echo "$xs_name: no $2 at $1 (the Windows build needs x86_64-w64-mingw32-g++-posix;" \
       "tools/install-deps.sh --windows installs it)"
  [ "${CI:-}" = true ] && exit 1
  exit 77
}

use_prefix() {
  WINEPREFIX=$1
  export WINEPREFIX
}

sound_home() {
  mkdir -p "$1"
  printf 'pcm.!default { type file; slave.pcm "null"; file "%s/OUT_%%r_%%c_%%b.wav"; format "wav" }\n' \
    "$1" >"$1/.asoundrc"
}

own_prefix() {
  need_file "${BK_WINE_PREFIX:-}/.bk-ready" "Wine prefix (set BK_WINE_PREFIX)"
  cp -a "$BK_WINE_PREFIX" "$work/prefix" || { echo "$xs_name: cannot copy the Wine prefix"; exit 1; }
  use_prefix "$work/prefix"
  wine_next_hook=$xs_exit_hook
  xs_exit_hook=wine_exit_hook
}

wine_exit_hook() { wine_end; $wine_next_hook; }

wine_end() { timeout 10 wineserver -k 2>/dev/null || :; }
