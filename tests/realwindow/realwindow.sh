#!/bin/bash
# The kit demo on a real X server.
#
#   realwindow.sh path/to/kitdemo
#
# Case "wm": Xvfb 1024x768 with openbox. The game display goes full screen:
#   the 320x240 picture must be scaled by 3 (the largest whole factor), centred
#   with black bars; keys typed with xdotool must come back as set-1 codes and
#   a held key must repeat; Alt+Enter must give a window with the whole
#   picture and never reach the demo as Enter; Esc must end it with exit 0.
# Case "bare": Xvfb with no window manager, where full screen cannot happen:
#   the whole picture must still be on the screen, keys must arrive, Esc ends.
#
# Exit 0: passed; 1: failed; 77: a tool is missing (only outside CI).
set -u -o pipefail

demo=${1:?usage: realwindow.sh path/to/kitdemo}
demo=$(cd "$(dirname "$demo")" && pwd)/$(basename "$demo")

. "$(dirname "$0")/../support/xsession.sh"
need_tools Xvfb openbox xdotool xwd xprop xwininfo convert od timeout
make_work "screenshots, demo output"

readonly SCREEN_W=1024 SCREEN_H=768
readonly LIFETIME=150  # seconds; the test's own limit in CTest is 180
# Under timeout, like everything started here: even if this script is
# killed outright, nothing it started outlives it by long.
XS_LIFETIME=$LIFETIME

# ---- the demo ----------------------------------------------------------------
demo_pid=0
start_demo() {
  local name=$1; shift
  out=$work/demo.$name.out
  SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy timeout "$LIFETIME" "$demo" "$@" >"$out" 2>"$work/demo.$name.err" &
  demo_pid=$!
  track "$demo_pid"
  # Normally well under a second; a loaded machine can take much longer.
  if ! wait_for 60 grep -qs '^ready' "$out"; then
    fail "$name: the demo never drew its picture"
    cat "$work/demo.$name.err"
    xwininfo -root -tree | grep -E '"|children'
    return 1
  fi
  wid=$(xdotool search --name '^Blue Knight$' 2>/dev/null | head -n1)
  [[ -n "$wid" ]] || { fail "$name: no window called Blue Knight"; return 1; }
}

window_width_is() { window_geometry "$wid"; ((WW == $1)); }

# ---- screenshots and pixels --------------------------------------------------
shot() {
  local file=$work/$1
  if ! { xwd -root -silent >"$file.xwd" && convert "$file.xwd" -depth 8 "rgb:$file.rgb" &&
          convert "$file.xwd" "$file.png"; }; then
    fail "screenshot $1"
    return 1
  fi
  rgb=$file.rgb
}

# Pixel (x, y) of the last screenshot as "R G B".
pixel() {
  od -An -tu1 -v -j $(((($2) * SCREEN_W + ($1)) * 3)) -N3 "$rgb" | tr -s ' ' | sed 's/^ //;s/ $//'
}

declare -A COLOUR=(
  [black]="0 0 0" [red]="255 0 0" [green]="0 255 0" [blue]="0 0 255"
  [yellow]="255 255 0" [grey]="128 128 128" [cyan]="0 255 255"
)

# Points of the demo's 320x240 picture and their colours: the corner boxes
# (16x16), the grey border on the outermost pixels, the one-pixel cyan line at
# x = 160 with black on both sides.
PICTURE=(
  "0 0 red"      "15 15 red"     "16 16 black"
  "319 0 green"  "304 15 green"  "303 16 black"
  "0 239 blue"   "15 224 blue"
  "319 239 yellow" "304 224 yellow"
  "160 0 grey"   "0 120 grey"    "319 120 grey"  "160 239 grey"  "1 120 black"
  "159 100 black" "160 100 cyan" "161 100 black"
)

# Checks the picture drawn at scale $2 with its top-left corner at ($3, $4):
# every logical point's first and last screen pixel, and black just outside
# the picture wherever the area it is shown in ($5 $6 $7 $8: x y w h, the
# whole screen by default) goes on (the bars).
check_picture() {
  local what=$1 s=$2 ox=$3 oy=$4 entry lx ly name want got px py
  local ax=${5:-0} ay=${6:-0} aw=${7:-$SCREEN_W} ah=${8:-$SCREEN_H}
  local bad=0
  for entry in "${PICTURE[@]}"; do
    read -r lx ly name <<<"$entry"
    want=${COLOUR[$name]}
    for px in $((ox + lx * s)):$((oy + ly * s)) $((ox + lx * s + s - 1)):$((oy + ly * s + s - 1)); do
      got=$(pixel "${px%:*}" "${px#*:}")
      if [[ "$got" != "$want" ]]; then
        fail "$what: picture ($lx,$ly) at screen (${px%:*},${px#*:}) is '$got', want $name"
        bad=1
      fi
    done
  done
  local outside=(
    "$((ox - 1)) $((oy + 120 * s))" "$((ox + 320 * s)) $((oy + 120 * s))"
    "$((ox + 160 * s)) $((oy - 1))" "$((ox + 160 * s)) $((oy + 240 * s))"
  )
  for entry in "${outside[@]}"; do
    read -r px py <<<"$entry"
    ((px >= ax && py >= ay && px < ax + aw && py < ay + ah)) || continue
    got=$(pixel "$px" "$py")
    [[ "$got" == "0 0 0" ]] || { fail "$what: ($px,$py) beside the picture is '$got', want black"; bad=1; }
  done
  return $bad
}

# The picture inside the demo's window, at the largest whole scale it allows,
# centred; the window must lie on the screen.
check_window_picture() {
  local what=$1
  window_geometry "$wid"
  local s=$((WW / 320 < WH / 240 ? WW / 320 : WH / 240))
  if ((s < 1 || WX < 0 || WY < 0 || WX + WW > SCREEN_W || WY + WH > SCREEN_H)); then
    fail "$what: window ${WW}x${WH}+${WX}+${WY} cannot show the whole picture"
    return 1
  fi
  echo "  $what: window ${WW}x${WH}+${WX}+${WY}, scale $s"
  check_picture "$what" "$s" $((WX + (WW - 320 * s) / 2)) $((WY + (WH - 240 * s) / 2)) \
    "$WX" "$WY" "$WW" "$WH"
}

# ---- keys ----------------------------------------------------------------------
# Types the keys (xdotool names) and expects these set-1 codes, in order, as
# the demo's next "key N" lines.
lines_seen=0
enough_keys() { (($(grep -c '^key ' "$out") >= $1)); }
expect_keys() {
  local keys=$1 want=$2
  xdotool windowfocus "$wid" 2>/dev/null
  # shellcheck disable=SC2086  # one word a key
  xdotool key --delay 40 $keys
  local n
  n=$(wc -w <<<"$want")
  wait_for 10 enough_keys $((lines_seen + n))
  sleep 0.2  # anything extra (a key that should not have come) shows up too
  local got
  got=$(grep '^key ' "$out" | tail -n +$((lines_seen + 1)) | cut -d' ' -f2 | tr '\n' ' ' | sed 's/ $//')
  lines_seen=$(grep -c '^key ' "$out")
  if [[ "$got" != "$want" ]]; then
    fail "keys '$keys' gave codes '$got', want '$want'"
    return 1
  fi
  echo "  keys $keys -> $got"
}

# Holding a key: the X server's auto-repeat must reach the buffer too.
expect_auto_repeat() {
  xdotool windowfocus "$wid" 2>/dev/null
  xdotool keydown Right
  sleep 1.5
  xdotool keyup Right
  sleep 0.3
  local got
  got=$(grep '^key ' "$out" | tail -n +$((lines_seen + 1)) | cut -d' ' -f2 | sort | uniq -c |
        awk '{printf "%s:%s ", $2, $1}')
  lines_seen=$(grep -c '^key ' "$out")
  local n=${got#77:}
  n=${n%% *}
  if [[ "$got" != "77:$n " ]] || ((n < 3)); then
    fail "holding Right gave '$got', want 77 at least 3 times and nothing else"
    return 1
  fi
  echo "  holding Right 1.5 s -> 77 x $n"
}

expect_exit_on_esc() {
  local what=$1
  xdotool windowfocus "$wid" 2>/dev/null
  xdotool key Escape
  local i
  for i in $(seq 100); do
    kill -0 "$demo_pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$demo_pid" 2>/dev/null; then
    fail "$what: Esc did not end the demo"
    return 1
  fi
  wait "$demo_pid"
  local code=$?
  ((code == 0)) || { fail "$what: exit code $code after Esc, want 0"; return 1; }
  grep -q '^key 1$' "$out" || fail "$what: Esc was not read as code 1"
  echo "  $what: Esc ended the demo with exit code 0"
}

# Keys and the codes they must give: the arrows and the keypad arrows share
# 72/80/75/77; Shift alone changes no buffer; letters, digits, Space, Tab,
# Backspace, F1 and F10 as on the old keyboards (F11 and F12 are the
# platform's full screen and screenshot keys, which never reach the kit).
KEYS="Up Down Left Right KP_Up KP_Down KP_Left KP_Right Shift_L a w k"
CODES="72 80 75 77 72 80 75 77 30 17 37"
KEYS2="space Tab BackSpace 1 0 F1 F10 Return"
CODES2="57 15 14 2 11 59 68 28"

# ---- case 1: a window manager, full screen ------------------------------------
echo "case wm: Xvfb ${SCREEN_W}x${SCREEN_H} with openbox"
start_x $SCREEN_W $SCREEN_H --wm || fail "wm: openbox did not come up"
if start_demo wm --sheet; then
  sleep 0.3
  window_geometry "$wid"
  if ((WW != SCREEN_W || WH != SCREEN_H)); then
    fail "wm: the game display is ${WW}x${WH}+${WX}+${WY}, want the full ${SCREEN_W}x${SCREEN_H} screen"
  fi
  shot wm-full && check_picture "wm full screen" 3 32 24 && echo "  wm: full screen, scale 3, centred, black bars"
  expect_keys "$KEYS" "$CODES"
  expect_keys "$KEYS2" "$CODES2"
  expect_auto_repeat
  # Alt+Enter: a window, and no Enter for the demo; the Alt alone enters nothing.
  xdotool windowfocus "$wid" 2>/dev/null
  xdotool key alt+Return
  # The window takes the largest whole scale that fits 1024 x 768 with
  # openbox's decorations: 3.
  wait_for 5 window_width_is 960 ||
    fail "wm: Alt+Enter did not leave full screen for a 960 x 720 window (${WW}x${WH})"
  # The picture is drawn anew once the window has its size: its corner is
  # waited for (a loaded machine takes its time), then the whole is checked.
  corner_drawn() {
    window_geometry "$wid"
    local s=$((WW / 320 < WH / 240 ? WW / 320 : WH / 240))
    ((s >= 1)) && shot wm-window &&
      [[ "$(pixel $((WX + (WW - 320 * s) / 2)) $((WY + (WH - 240 * s) / 2)))" == "${COLOUR[red]}" ]]
  }
  wait_for 10 corner_drawn
  shot wm-window && check_window_picture "wm after Alt+Enter" && echo "  wm: Alt+Enter gave a window"
  expect_keys "x" "45"
  xdotool key alt+Return
  wait_for 5 window_width_is $SCREEN_W ||
    fail "wm: a second Alt+Enter did not go back to full screen"
  sleep 0.3
  shot wm-full-again && check_picture "wm full screen again" 3 32 24
  expect_exit_on_esc wm
fi
stop_all

# ---- case 2: no window manager ----------------------------------------------------
echo "case bare: Xvfb ${SCREEN_W}x${SCREEN_H}, no window manager"
lines_seen=0
start_x $SCREEN_W $SCREEN_H
if start_demo bare; then
  sleep 0.3
  shot bare && check_window_picture "bare"
  expect_keys "Left KP_Right space" "75 77 57"
  expect_exit_on_esc bare
fi
stop_all

if ((failed)); then
  echo "realwindow: FAILED"
  exit 1
fi
echo "realwindow: passed"
