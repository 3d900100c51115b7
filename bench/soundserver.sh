# A sound server for the benchmarks, never for the tests: sourced by
# bench/run.sh and bench/waits.sh after tests/support/xsession.sh.
#
#   start_sound_server DIR   PulseAudio with one null sink (it plays to no
#                            card, at a sound card's pace), as this user, in
#                            DIR, tracked so that the session's end stops it;
#                            exports PULSE_SERVER and SDL_AUDIODRIVER=pulseaudio,
#                            sets SOUND_PID. Status 1 with a line when there is
#                            no pulseaudio or it does not answer in 10 s.
#   sound_cpu_ns             the server's CPU so far (ns, all its threads);
#                            0 without a server, so a sum with it is the
#                            program's alone.
#
# The server is the one a desktop runs (its idle modules too: a sink that
# nobody plays to is suspended after a few seconds), on a socket of its own,
# with no configuration of the person running the bench: HOME and the
# runtime folder are DIR. tools/install-deps.sh --bench installs them.
SOUND_PID=

start_sound_server() {
  local dir=$1
  command -v pulseaudio >/dev/null && command -v pactl >/dev/null || {
    echo "$xs_name: --sound needs pulseaudio and pactl (tools/install-deps.sh --bench installs them)" >&2
    return 1
  }
  mkdir -p "$dir"
  # -n: no default script, only these modules. Started as root (as CI and
  # this machine run) it says it is not meant to be; it runs all the same.
  HOME=$dir XDG_RUNTIME_DIR=$dir XDG_CONFIG_HOME=$dir pulseaudio -n --daemonize=no \
    --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
    -L "module-null-sink sink_name=bench" \
    -L "module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
    -L "module-suspend-on-idle" > "$dir/server.log" 2>&1 &
  SOUND_PID=$!
  track "$SOUND_PID"
  export PULSE_SERVER=unix:$dir/native SDL_AUDIODRIVER=pulseaudio
  wait_for 10 pactl info >/dev/null 2>&1 || {
    echo "$xs_name: the sound server did not answer: $(tail -3 "$dir/server.log")" >&2
    return 1
  }
}

sound_cpu_ns() {
  if [ -n "$SOUND_PID" ]; then
    awk '{s += $1} END {printf "%.0f\n", s}' /proc/"$SOUND_PID"/task/*/schedstat 2>/dev/null || echo 0
  else
    echo 0
  fi
}
