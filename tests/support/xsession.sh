# The X session of the shell tests: sourced, not run, by sh and bash alike.
#
#   . "$(dirname "$0")/../support/xsession.sh"
#   need_tools Xvfb openbox xdotool ...   # before anything else
#   make_work "what is in it"             # $work, cleaned up on any exit
#   start_x 800 600 --wm || ...           # Xvfb on a free display, openbox
#
# need_tools TOOL...    each on the PATH, or a line naming the missing ones
#                       and exit 77 (skipped), or 1 when CI=true.
# make_work [KEPT]      a fresh work directory $work under $TMPDIR (and
#                       XDG_CONFIG_HOME and XDG_STATE_HOME in it, for the
#                       game's settings and kept games), and the traps: on
#                       any exit stop_all, then $xs_exit_hook, then the
#                       directory is removed; with KEPT (a note of what
#                       it holds) it stays, and is named, when the run failed.
#                       INT, TERM and HUP count as a failure.
# start_x W H [--wm]    Xvfb W x H x 24 on a free display, exported as DISPLAY
#                       (exits 1 when it does not start); with --wm openbox
#                       too, and waits until it manages windows (status 1
#                       when it does not come up in 15 s).
# track PID, forget PID, stop_all
#                       the list of what the script started; stop_all ends
#                       it, newest first, and waits for it.
# fail MESSAGE          prints "FAIL: MESSAGE" and marks the run failed.
# wait_for SECONDS COMMAND...
#                       runs COMMAND every 50 ms until it succeeds; status 1
#                       when SECONDS (a decimal is fine) pass first.
# now_ms                the real clock in milliseconds.
# window_geometry WID   the window's place and size into WX WY WW WH.
#
# XS_LIFETIME (seconds), when set: the X server and the window manager run
# under timeout, so that even a script killed outright leaves nothing for
# long. xs_name (the script's name unless set) leads its messages.

xs_name=${xs_name:-$(basename "$0" .sh)}
xs_pids=
xs_servers=0
xs_kept=
xs_exit_hook=:
failed=0
work=

need_tools() {
  local tool missing=''
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
  done
  [ -z "$missing" ] && return 0
  echo "$xs_name: missing$missing (tools/install-deps.sh installs them)"
  [ "${CI:-}" = true ] && exit 1
  exit 77
}

track() { xs_pids="$1 $xs_pids"; }

forget() {
  local keep='' p
  for p in $xs_pids; do [ "$p" = "$1" ] || keep="$keep $p"; done
  xs_pids=$keep
}

stop_all() {
  local p
  for p in $xs_pids; do kill "$p" 2>/dev/null || :; done
  for p in $xs_pids; do wait "$p" 2>/dev/null || :; done
  xs_pids=
}

xs_cleanup() {
  stop_all
  $xs_exit_hook
  if [ "$failed" -ne 0 ] && [ -n "$xs_kept" ]; then
    echo "$xs_name: kept $work for a look ($xs_kept)"
  elif [ -n "$work" ]; then
    rm -rf "$work"
  fi
}

make_work() {
  xs_kept=${1:-}
  work=$(mktemp -d "${TMPDIR:-/tmp}/$xs_name.XXXXXX") || { echo "$xs_name: no work directory"; exit 1; }
  # The game's settings (mute, volume, full screen) live here, not with the
  # person running the tests.
  export XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
  trap xs_cleanup EXIT
  trap 'failed=1; exit 1' INT TERM HUP
}

fail() {
  echo "FAIL: $*"
  failed=1
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

wait_for() {
  local limit_ms start
  limit_ms=$(awk -v s="$1" 'BEGIN { printf "%d", s * 1000 }')
  shift
  start=$(now_ms)
  until "$@"; do
    [ $(($(now_ms) - start)) -gt "$limit_ms" ] && return 1
    sleep 0.05
  done
  return 0
}

# off_beat N: sleeps (N * 37) mod 100 ms. A game animation takes a waiting
# key on its first frame only, and its frames run at a steady 100 ms pace on
# the real clock; presses repeated at a steady pace of their own keep falling
# at the same point of those frames, so one that missed would miss every time.
# A loop calls this before its Nth press to try every point in turn.
off_beat() {
  sleep "$(printf '0.%03d' $(($1 * 37 % 100)))"
}

# xs_start LOG COMMAND...: in the background, output into LOG, tracked.
xs_start() {
  local log="$1"
  shift
  if [ -n "${XS_LIFETIME:-}" ]; then
    timeout "$XS_LIFETIME" "$@" >"$log" 2>&1 &
  else
    "$@" >"$log" 2>&1 &
  fi
  track $!
}

# openbox announces itself early and sets the work area once its theme and
# screen are set up, just before it starts managing windows.
wm_ready() {
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' &&
    xprop -root _NET_WORKAREA 2>/dev/null | grep -q ' = '
}

start_x() {
  local n dfile
  xs_servers=$((xs_servers + 1))
  n=$xs_servers
  dfile=$work/display.$n
  : >"$dfile"
  # The server picks a free display and writes its number once it listens.
  xs_start "$work/xvfb.$n.log" Xvfb -displayfd 3 -screen 0 "$1x$2x24" -nolisten tcp -noreset \
    3>"$dfile"
  if ! wait_for 15 test -s "$dfile"; then
    echo "$xs_name: Xvfb did not start"
    cat "$work/xvfb.$n.log"
    failed=1
    exit 1
  fi
  DISPLAY=:$(head -n1 "$dfile")
  export DISPLAY
  [ "${3:-}" = --wm ] || return 0
  xs_start "$work/openbox.$n.log" openbox
  wait_for 15 wm_ready
}

window_geometry() {
  local info
  info=$(xwininfo -id "$1" 2>/dev/null)
  WX=$(printf '%s\n' "$info" | sed -n 's/^ *Absolute upper-left X: *//p')
  WY=$(printf '%s\n' "$info" | sed -n 's/^ *Absolute upper-left Y: *//p')
  WW=$(printf '%s\n' "$info" | sed -n 's/^ *Width: *//p')
  WH=$(printf '%s\n' "$info" | sed -n 's/^ *Height: *//p')
  : "${WX:=-1}" "${WY:=-1}" "${WW:=0}" "${WH:=0}"
}
