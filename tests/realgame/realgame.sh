#!/bin/bash
# The real game on a real X server, played through from start to end:
#
#   realgame.sh path/to/blueknight path/to/blueknight-sim [SHOTS_DIR]
#   realgame.sh path/to/blueknight.exe path/to/blueknight-sim [SHOTS_DIR]
#
# Xvfb with openbox, the X11 video driver and SDL's disk audio driver (paced
# in real time, so the file grows as the game plays). A game ending in .exe
# is the Windows build: it runs under Wine (in a copy of $BK_WINE_PREFIX, made
# by tests/windows/wineprefix.sh) and its sound goes through ALSA into a
# file, set up in a HOME of its own. Keys typed with xdotool
# pass the intro and the help screen, walk the knight, draw the gun, fire,
# end the game with Esc and the program with Q at "Play once more?".
# Screenshots of the X screen must show the intro (label slid in), the help
# screen and the question exactly as the simulator draws them, scaled; during
# the game the blue knight near the centre and green opponents on the right.
# The game runs with --record and --trace: the simulator's replay of its
# recording must give its trace byte for byte.
# The program must end with exit code 0, and the captured sound must hold the
# intro's first sound from its very beginning.
#
# Every step waits for the screen it expects, with a time limit, instead of
# sleeping a fixed time: the game paces itself by the real clock, and keys
# reach it only between the frames of its animations.
#
# The pictures of the run (PNG) go to SHOTS_DIR when given; on a failure the
# whole work directory is kept and named.
# Exit 0: passed; 1: failed; 77: a tool is missing (only outside CI).
set -u -o pipefail

game=${1:?usage: realgame.sh path/to/blueknight path/to/blueknight-sim [SHOTS_DIR]}
sim=${2:?usage: realgame.sh path/to/blueknight path/to/blueknight-sim [SHOTS_DIR]}
shots_dir=${3:-}
bindir=$(cd "$(dirname "$game")" && pwd)
game=$bindir/$(basename "$game")
sim=$(cd "$(dirname "$sim")" && pwd)/$(basename "$sim")

. "$(dirname "$0")/../support/xsession.sh"
. "$(dirname "$0")/../support/gamewindow.sh"
need_tools Xvfb openbox xdotool xwd xwininfo xprop convert compare od awk timeout
on_wine=false
if [[ "$game" == *.exe ]]; then
  on_wine=true
  . "$(dirname "$0")/../windows/wine.sh"
  need_wine
  need_file "$game" "Windows game"
fi

# The pictures of the run go to SHOTS_DIR on the way out, passed or not.
save_shots() {
  if [[ -n "$shots_dir" ]]; then
    mkdir -p "$shots_dir" &&
      for name in intro help game-start gun again; do
        [[ -f "$work/$name.png" ]] && cp "$work/$name.png" "$shots_dir/realgame-$name.png"
      done
  fi
}
xs_exit_hook=save_shots
make_work "screenshots, the game's output, the sound"
$on_wine && own_prefix

# Ends the run at once: what follows depends on what just went wrong.
die() { fail "$*"; [[ -s "$work/game.err" ]] && sed '/:loaddll:/d; s/^/  game: /' "$work/game.err"; exit 1; }

t0=$(now_ms)
log() { printf '  %6.1f s  %s\n' "$(awk "BEGIN { print ($(now_ms) - $t0) / 1000 }")" "$*"; }

# ---- the pictures the game must show, drawn by the simulator ----------------
# The same intro, help screen and question on the virtual clock: any key
# (28, Enter) ends the pause, the second sound and the help screen, Esc ends
# the first game. Every snap is taken while the game waits, so the real game
# shows the same picture for as long as nobody presses a key.
cat >"$work/ref.keys" <<'EOF'
3300 down 28
3310 up 28
3400 down 28
3410 up 28
3500 down 28
3510 up 28
4041 down 1
4141 up 1
EOF
"$sim" --dir "$bindir" --keys "$work/ref.keys" --until 6000 \
  --snap 3290:"$work/ref-intro.bmp" --snap 3450:"$work/ref-help.bmp" \
  --snap 5000:"$work/ref-again.bmp" >/dev/null ||
  die "the simulator could not draw the reference pictures"

# ---- the X server --------------------------------------------------------------
# 800 x 600: the full-screen game shows its 320 x 240 picture twice its size,
# centred, with black bars all round.
readonly SCREEN_W=800 SCREEN_H=600
start_x $SCREEN_W $SCREEN_H --wm || die "openbox did not come up"

# ---- the game --------------------------------------------------------------------
audio=$work/audio.raw     # signed 16-bit stereo at 44100 Hz, as the game opens it
audio_at=0                # where the samples begin in it
readonly RATE=44100 FRAME_BYTES=4
if $on_wine; then
  sound_home "$work/home"
  # Wine names the DLLs the game loads: XInput's among them (it has no pads).
  (cd "$bindir" && HOME="$work/home" WINEDEBUG=-all,+loaddll exec timeout 120 wine "$game" \
    --record "$work/play.keys" --trace "$work/play.jsonl") >"$work/game.out" 2>"$work/game.err" &
else
  (cd "$bindir" && SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio" \
    exec timeout 120 "$game" --record "$work/play.keys" --trace "$work/play.jsonl") \
    >"$work/game.out" 2>"$work/game.err" &
fi
game_pid=$!
track "$game_pid"
started=$(now_ms)
log "started the game, display $DISPLAY ${SCREEN_W}x${SCREEN_H}"

wait_for 20 find_window || die "no window called Blue Knight"

full_screen() { window_geometry "$wid"; ((WX == 0 && WY == 0 && WW == SCREEN_W && WH == SCREEN_H)); }
# The sheets are read in a 640 x 480 window; then the game display goes full screen.
wait_for 20 full_screen ||
  die "the game display is ${WW}x${WH}+${WX}+${WY}, not the full ${SCREEN_W}x${SCREEN_H} screen"
xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || xdotool windowfocus "$wid" 2>/dev/null
# The largest whole scale, the picture centred.
readonly S=$((SCREEN_W / 320 < SCREEN_H / 240 ? SCREEN_W / 320 : SCREEN_H / 240))
readonly OX=$(((SCREEN_W - 320 * S) / 2)) OY=$(((SCREEN_H - 240 * S) / 2))
log "full screen: the picture at scale $S from ($OX,$OY)"

# The references at the game's scale.
for ref in intro help again; do
  convert "$work/ref-$ref.bmp" -scale $((S * 100))% "$work/ref-$ref.png" ||
    die "cannot scale ref-$ref.bmp"
done

# ---- screenshots -------------------------------------------------------------------
# shot NAME: the X screen into NAME.png (all of it), NAME.pic.png (the game's
# picture at its scale, bars cut off) and NAME.rgb (the picture sampled back
# to 320 x 240, raw RGB, for counting colours). Sets last to NAME.
last=
shot() {
  last=$1
  xwd -root -silent >"$work/$1.xwd" &&
    convert "$work/$1.xwd" -write "$work/$1.png" -crop $((320 * S))x$((240 * S))+$OX+$OY +repage \
      -write "$work/$1.pic.png" -sample '320x240!' -depth 8 "rgb:$work/$1.rgb" 2>/dev/null
  local ok=$?
  rm -f "$work/$1.xwd"
  return $ok
}
# Pixels of the last shot that differ from the reference picture $1.
differs_by() { compare -metric AE "$work/$last.pic.png" "$work/ref-$1.png" null: 2>&1; }
# shows REF: a new shot equals the reference exactly.
shows() { local name=${2:-$1}; shot "$name" && [[ "$(differs_by "$1")" == 0 ]]; }

# count CLASS X Y W H: pixels of a colour class in a box of the last shot's
# 320 x 240 picture.
count() {
  local class=$1 x=$2 y=$3 w=$4 h=$5
  od -An -tu1 -v -w3 "$work/$last.rgb" | awk -v c="$class" -v x0="$x" -v y0="$y" -v w="$w" -v h="$h" '
    { i = NR - 1; x = i % 320; y = int(i / 320)
      if (x < x0 || x >= x0 + w || y < y0 || y >= y0 + h) next
      r = $1; g = $2; b = $3
      if (c == "blue")     ok = b >= 160 && b - r >= 100 && b - g >= 60
      else if (c == "green") ok = g >= 120 && g - r >= 50 && g - b >= 80
      else if (c == "white") ok = r >= 240 && g >= 240 && b >= 240
      else if (c == "lit")   ok = r + g + b > 0
      if (ok) n++ }
    END { print n + 0 }'
}
# The mean x of the blue pixels around the middle: where the knight stands.
knight_x() {
  od -An -tu1 -v -w3 "$work/$last.rgb" | awk '
    { i = NR - 1; x = i % 320; y = int(i / 320)
      if (x < 110 || x >= 230 || y < 60 || y >= 140) next
      if ($3 >= 160 && $3 - $1 >= 100 && $3 - $2 >= 60) { n++; sx += x } }
    END { if (n) printf "%.1f\n", sx / n; else print -1 }'
}
# The game in progress: the knight near the centre (its sprite stands at
# (160, 100), 20 x 19), opponents in the right-hand part, nothing on the left.
game_on() {
  shot "$1" || return 1
  (($(count blue 140 80 60 50) >= 30 && $(count green 200 0 120 240) >= 200 &&
    $(count lit 0 0 120 240) == 0))
}
# The crosshair: white pixels in front of the knight. Its corner stands 30
# columns right of the knight's corner, and the knight's blue lies about 11
# columns right of that corner; the sword's white blade ends 22 columns right
# of it, and early in the game no opponent comes this far.
cross_white() { count white "$(awk -v k="$kx" 'BEGIN { printf "%d", k + 16 }')" 85 36 36; }
cross_on() { shot "$1" && (($(cross_white) >= 5)); }

# ---- keys --------------------------------------------------------------------------
# A press held a moment: the game reads held keys by scan code while its
# handler runs, and the handler runs only when an animation frame takes a key.
press() {  # press XDOTOOL_KEY [HOLD_SECONDS]
  xdotool keydown "$1" && sleep "${2:-0.1}" && xdotool keyup "$1"
}
still_running() { kill -0 "$game_pid" 2>/dev/null; }

# try_until TRIES WAIT CHECK KEY HOLD: presses KEY until CHECK holds, waiting
# up to WAIT seconds after each press. A press may fall where the game does
# not look (the second frame of an animation, the opponents' odd tries), so
# it may take more than one; off_beat keeps the tries from all falling at
# the same point of the game's frames.
tries_used=0
try_until() {
  local tries=$1 wait=$2 check=$3 key=$4 hold=$5 i
  for ((i = 1; i <= tries; i++)); do
    still_running || return 1
    off_beat "$i"
    press "$key" "$hold"
    if wait_for "$wait" "$check"; then tries_used=$i; return 0; fi
  done
  tries_used=$tries
  return 1
}

# ---- 1. the intro ------------------------------------------------------------------
# The label slides in over some 3.2 s; then the picture stays until a key.
wait_for 20 shows intro ||
  die "the intro picture with its label never came (last shot: $(differs_by intro) pixels differ)"
log "intro: the picture and its label as the simulator draws them"
# A key ends the pause, or the second sound's loop once the pause is over:
# the help screen comes after the second key at the latest (the waits look
# every 50 ms, so one second per key is plenty).
help_on() { shows help; }
try_until 3 1 help_on a 0.1 || die "no help screen after $tries_used keys"
log "help screen after $tries_used key(s)"

# ---- 2. the game -----------------------------------------------------------------
first_game() { game_on game; }
try_until 3 2 first_game a 0.1 || die "no game on the screen after the help screen"
log "game: the knight at the centre, the opponents on the right"
cp "$work/game.png" "$work/game-start.png"
before=$(knight_x) kx=$(knight_x)
(($(cross_white) == 0)) || fail "white in front of the knight before the gun is drawn"

# Walk right, 2 pixels a step. One press gives the handler one chance, and
# the handler walks only when it runs on an animation's first frame and the
# opponents' try count is even; so Right is held past the keyboard's
# auto-repeat delay, as a player holds it, and the repeats give it more runs.
walked() { shot walk && kx=$(knight_x) && awk -v a="$before" -v b="$kx" 'BEGIN { exit !(b >= a + 1.5) }'; }
if try_until 4 0.5 walked Right 1; then
  log "walk: the knight went right (x $before -> $kx) after $tries_used hold(s) of Right"
else
  fail "the knight did not walk right after $tries_used holds of Right (x $before -> $kx)"
fi

# W draws the gun: the crosshair appears in front of the knight. Held less
# than the auto-repeat delay: every handler run that sees it switches again.
cross() { cross_on gun; }
if try_until 10 0.6 cross w 0.25; then
  log "gun drawn: the crosshair is there after $tries_used press(es) of W"
  # Space fires; the bullet flies at most 70 pixels, then the crosshair is
  # drawn again.
  press space 0.3
  sleep 0.3
  if wait_for 3 cross; then log "Space: the crosshair is back after the shot"; else fail "no crosshair after Space"; fi
else
  fail "W drew no crosshair after $tries_used presses"
fi
still_running || die "the game ended during play"
game_on game || fail "the game screen is gone before Esc (knight or opponents missing)"

# ---- 3. Esc and the question -----------------------------------------------------
again_on() { shows again; }
# Esc held shorter than the auto-repeat delay: a repeat at the question
# would answer it.
try_until 8 1.5 again_on Escape 0.3 || die "no \"Play once more?\" after $tries_used presses of Esc"
log "Esc: \"Play once more?\" after $tries_used press(es)"
(($(count white 0 0 320 24) >= 100)) || fail "no white text in rows 1 to 3"
(($(count lit 0 24 320 216) == 0)) || fail "the question screen is not black below row 3"

# ---- 4. Q ends the program ---------------------------------------------------------
ended() { ! still_running; }
press q 0.3
if ! wait_for 5 ended; then
  press q 0.3
  wait_for 5 ended || die "Q at \"Play once more?\" did not end the program"
fi
wait "$game_pid"
code=$?
ran_ms=$(($(now_ms) - started))
forget "$game_pid"
((code == 0)) || fail "exit code $code after Q, want 0"
log "Q: the program ended with exit code $code"
if $on_wine; then
  # Played as ever with XInput asked for pads all along, Wine answering that none is there.
  grep -Ei 'loaddll.*"[^"]*xinput(1_4|9_1_0)\.dll"' "$work/game.err" >/dev/null ||
    fail "the game did not load XInput: $(grep -ci ':loaddll:' "$work/game.err") DLLs loaded, no xinput"
fi
# The game's own recording, replayed by the (native) simulator, gives the
# game's own trace, byte for byte.
if "$sim" --dir "$bindir" --keys "$work/play.keys" --trace "$work/replay.jsonl" >/dev/null 2>"$work/replay.err" &&
   cmp -s "$work/play.jsonl" "$work/replay.jsonl"; then
  log "recording: $(grep -c -v '^#' "$work/play.keys") key events; the simulator's replay gives the same trace ($(wc -l <"$work/play.jsonl") events)"
else
  fail "the simulator's replay of the recording differs from the game's trace: $(cmp "$work/play.jsonl" "$work/replay.jsonl" 2>&1 | head -n1)"
fi

# The game kept its recording in the state folder (under Wine the local
# application data folder), the same bytes as --record's.
if $on_wine; then
  kept_dir=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Local/blueknight/replays 2>/dev/null | head -n1)
else
  kept_dir=$XDG_STATE_HOME/blueknight/replays
fi
kept=$(ls -A "$kept_dir" 2>/dev/null)
if [[ $kept == *.keys && $kept != *$'\n'* ]] && cmp -s "$kept_dir/$kept" "$work/play.keys"; then
  log "kept: $kept, the recording"
else
  fail "the state folder '$kept_dir' holds '$kept', not the game's recording"
fi

# ---- 5. the sound ------------------------------------------------------------------
# The intro's first sound starts as the audio device opens: the first half
# second of the file must already hold it, and the first three seconds loud.
if $on_wine; then
  audio=$work/home/OUT_44100_2_16.wav
  [[ -f "$audio" ]] || fail "no sound captured in the game's format: $(cd "$work/home" && ls OUT_* 2>/dev/null)"
  # The samples follow the "data" chunk's header.
  audio_at=$(grep -abo -m1 data "$audio" 2>/dev/null | head -n1 | cut -d: -f1)
  audio_at=$((${audio_at:-0} + 8))
fi
size=$(($(stat -c %s "$audio" 2>/dev/null || echo 0) - audio_at))
secs=$(awk "BEGIN { printf \"%.1f\", $size / ($RATE * $FRAME_BYTES) }")
peak_in() {  # peak_in FROM_S TO_S: the largest magnitude of a sample
  local from=$((RATE * FRAME_BYTES * $1 / 10)) len=$((RATE * FRAME_BYTES * ($2 - $1) / 10))
  od -An -td2 -v -j "$((audio_at + from))" -N "$len" "$audio" |
    awk '{ for (i = 1; i <= NF; i++) { v = $i < 0 ? -$i : $i; if (v > m) m = v } } END { print m + 0 }'
}
if ((size < RATE * FRAME_BYTES * 3)); then
  fail "only $secs s of sound captured, want the intro's first 3 s at least"
else
  early=$(peak_in 0 5) first=$(peak_in 0 30)
  log "sound: $secs s captured in $((ran_ms / 1000)) s of play; peak $early in the first 0.5 s, $first in 3 s"
  ((early > 0)) || fail "silence in the first half second of the sound, where the intro's sound plays"
  ((first >= 1000)) || fail "the intro's sound is too quiet or missing (peak $first)"
fi
# One pass over the whole file: the loudest sample, and the frames of silence
# the output played of its own. Wine's ALSA output, finding none of the
# game's sound when it looks (every 10 ms), writes 10 ms of silence instead;
# the busier the machine, the more often. Amid the game's sounds those are
# short runs of zeros, told apart from the game's own silences, which last
# from one sound to the next: over 100 ms (a growl of 85 ms at most every
# 200 ms), the intro's and the question's far longer.
readonly FILL_MAX_FRAMES=$((RATE / 10))
whole=0 filled=0
if ((size > 0)); then
  read -r whole filled < <(od -An -td2 -v -w4 -j "$audio_at" "$audio" | awk -v max="$FILL_MAX_FRAMES" '
    NF == 2 { for (i = 1; i <= 2; i++) { v = $i < 0 ? -$i : $i; if (v > m) m = v }
              if ($1 == 0 && $2 == 0) { run++; next }
              if (run < max) filled += run
              run = 0 }
    END { if (run < max) filled += run; print m + 0, filled + 0 }')
  # Overlapping sounds (growls started together, a shot over them) are held
  # under full scale by the mixer's limiter: no sample of the game reaches it.
  log "sound: the loudest sample of the whole game is $whole"
  ((whole < 32767)) || fail "the captured sound reaches full scale ($whole): it clips"
fi
# Paced by the real clock: never much more sound than time. SDL's disk
# output takes a buffer when it is due, so there the game mixes at most 3 s
# more than the run's time. A file under Wine takes buffers as fast as they
# come and the game's audio thread holds itself within 2 s of the clock; the
# output's silences within the game's own cannot be told from them, and make
# up to a fifth of them on a busy machine. So there what the game mixed (the
# file less the silences told apart) may grow half as fast again as time,
# and a mixer let loose makes it grow three times as fast. A run made long by
# a busy machine neither passes an unpaced game nor fails a paced one.
mixed=$((size / FRAME_BYTES - filled))
rate_pct=100
$on_wine && rate_pct=150
seconds() { awk -v n="$1" -v per="$2" 'BEGIN { printf "%.1f", n / per }'; }
log "sound: $(seconds $mixed $RATE) s mixed by the game in $(seconds $ran_ms 1000) s" \
  "($(seconds $filled $RATE) s of the output's own silence left out)"
((mixed * 100000 <= RATE * (ran_ms * rate_pct + 300000))) ||
  fail "$(seconds $mixed $RATE) s of sound mixed in $(seconds $ran_ms 1000) s: the sound is not paced"

stop_all
if ((failed)); then
  echo "realgame: FAILED"
  exit 1
fi
echo "realgame: passed in $(awk "BEGIN { print ($(now_ms) - $t0) / 1000 }") s"
