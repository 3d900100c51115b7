# The game's window, its pictures and its captured sound in the shell tests:
# sourced, not run, by bash, after xsession.sh (for $work and track/forget).
#
#   . "$(dirname "$0")/../support/gamewindow.sh"
#
# find_window           the game's visible window into $wid; status 1 while
#                       there is none.
# stop_game             ends the game started as $game_pid and waits for it.
# same_shots A B        the shots $work/A.rgb and $work/B.rgb are the same.
# shows_intro           the caller's `shot now` is the intro the simulator
#                       drew into $work/ref-intro.png, to the pixel.
# paused_word NAME      the pure white pixels of NAME.rgb (320 x 240) where
#                       the pause menu writes PAUSED, above its box.
# title_end NAME        the rightmost lit column of the rows under the
#                       picture in NAME.rgb: the title's right end.
# peak FROM LEN         the loudest sample of $audio (signed 16-bit) from byte
#                       FROM (even: whole samples) on, LEN bytes.
# listen SECONDS        the loudest sample of the next SECONDS of $audio; the
#                       caller's `size` gives its length in bytes.
# check_mute LOUD_S SETTLE_S [AFTER_MUTE [AFTER_UNMUTE]]
#                       the intro's second sound loops while the intro waits
#                       for a key: it is heard (for LOUD_S), M silences it and
#                       M again brings it back (each heard 1.5 s, SETTLE_S
#                       after its M); AFTER_MUTE and AFTER_UNMUTE, commands,
#                       run after each M's listening. The peaks are left in
#                       $loud, $muted and $back.

find_window() {
  wid=$(xdotool search --onlyvisible --name '^Blue Knight$' 2>/dev/null | head -n1)
  [[ -n "$wid" ]]
}
stop_game() { kill "$game_pid" 2>/dev/null; wait "$game_pid" 2>/dev/null; forget "$game_pid"; }

same_shots() { cmp -s "$work/$1.rgb" "$work/$2.rgb"; }
shows_intro() { shot now && [[ "$(compare -metric AE "$work/now.png" "$work/ref-intro.png" null: 2>&1)" == 0 ]]; }
paused_word() {
  od -An -tu1 -v -w3 "$work/$1.rgb" | awk '
    { i = NR - 1; x = i % 320; y = int(i / 320)
      if (x >= 104 && x < 216 && y >= 26 && y < 50 && $1 == 255 && $2 == 255 && $3 == 255) n++ }
    END { print n + 0 }'
}
title_end() {
  od -An -tu1 -v -w3 "$work/$1.rgb" | awk '
    { i = NR - 1; x = i % 320; y = int(i / 320)
      if (y >= 170 && y < 205 && $1 + $2 + $3 > 30 && x > m) m = x }
    END { print m + 0 }'
}
peak() {
  od -An -td2 -v -j "$1" -N "$2" "$audio" |
    awk '{ for (i = 1; i <= NF; i++) { v = $i < 0 ? -$i : $i; if (v > m) m = v } } END { print m + 0 }'
}
listen() { local from; from=$(size); sleep "$1"; peak "$from" $(($(size) - from)); }
check_mute() {
  sleep 3.5
  loud=$(listen "$1")
  ((loud > 1000)) || fail "the intro's second sound is not playing (peak $loud)"
  xdotool key m
  sleep "$2"
  muted=$(listen 1.5)
  ((muted == 0)) || fail "sound after M: peak $muted"
  [[ -z "${3:-}" ]] || eval "$3"
  xdotool key m
  sleep "$2"
  back=$(listen 1.5)
  ((back > 1000)) || fail "no sound after M again: peak $back"
  [[ -z "${4:-}" ]] || eval "$4"
}
