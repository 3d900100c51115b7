#!/bin/bash
# Names beyond ASCII in the Windows build under Wine, and its settings file
# saved beside a planted link:
#
#   names.sh WIN_BIN_DIR path/to/blueknight-sim     (BK_WINE_PREFIX set)
#
# 1. blueknight-sim.exe plays from the game folders "Ωmega" and "游戏" (copies
#    of the game's files) with --keys q-Ä.keys, --trace tr-Ωmega.jsonl and
#    --snap to snap-Ä.bmp: every file is read or written under the name it
#    was given, the trace byte for byte the native simulator's. A device's
#    name (aux.jsonl, COM1, NUL) as the trace is refused, and two snapshots
#    whose names differ by case alone are one file.
# 2. blueknight.exe, copied with its files into "游戏", replays q-Ä.keys (which
#    closes the window at 3 s) with --record rec-Ä.keys and --trace
#    tr-Ωmega.jsonl: both written under those names, the trace the native
#    simulator's of the same keys, the recording those keys. Its settings
#    file is a link to a garbled file outside, and a link at the name
#    settings.ini.tmp leads to another: the game saves the defaults at the
#    start then, through the first link (which stays a link), and the file
#    the second leads to stays as it was, where it was.
# Exit 0: passed; 1: failed; 77: a tool is missing (only outside CI).
set -u -o pipefail

bin=${1:?usage: names.sh WIN_BIN_DIR path/to/blueknight-sim}
sim=${2:?usage: names.sh WIN_BIN_DIR path/to/blueknight-sim}
xs_name=windows-names
. "$(dirname "$0")/../support/xsession.sh"
. "$(dirname "$0")/../support/gamewindow.sh"
. "$(dirname "$0")/wine.sh"
need_tools Xvfb openbox xdotool timeout cmp
need_wine
need_file "$bin/blueknight-sim.exe" "Windows simulator"
make_work "the files written under Wine"
XS_LIFETIME=150
own_prefix
# Wine reads the command line in the locale's encoding.
export LC_ALL=C.UTF-8

assets=(sprite.bmp sprite3.bmp introlabel.bmp intro.bmp sword2.wav gun2.wav animals8.wav explos.wav
        intro1.wav intro2.wav)
for folder in Ωmega 游戏; do
  mkdir -p "$work/$folder" && (cd "$bin" && cp "${assets[@]}" "$work/$folder/") ||
    { fail "cannot copy the game's files into $folder"; exit 1; }
done
cat >"$work/q-Ä.keys" <<'EOF'
#! start 2026-12-20 12:00:00
500 down 57
560 up 57
1700 down 28
1760 up 28
# window closed at 3000 (blueknight-sim: --until 2999)
EOF
cp "$work/q-Ä.keys" "$work/q.keys"
"$sim" --dir "$work/Ωmega" --keys "$work/q.keys" --until 2999 --snap 2000:"$work/ref.bmp" \
  --trace "$work/ref.jsonl" >/dev/null 2>"$work/ref.err" || { fail "the native simulator: $(cat "$work/ref.err")"; exit 1; }

# Wine's server, started by the first program, gives its desktop the display
# it found then: the game's comes first.
start_x 800 600 --wm || { fail "openbox did not come up"; exit 1; }

# ---- 1. the simulator ---------------------------------------------------------------
for folder in Ωmega 游戏; do
  rm -f "$work/tr-Ωmega.jsonl" "$work/snap-Ä.bmp"
  (cd "$work" && exec timeout 60 wine "$bin/blueknight-sim.exe" --dir "$folder" --keys q-Ä.keys \
     --until 2999 --trace tr-Ωmega.jsonl --snap 2000:snap-Ä.bmp) >"$work/sim.out" 2>"$work/sim.err"
  code=$?
  ((code == 0)) || fail "simulator in $folder: status $code: $(head -c 300 "$work/sim.err")"
  cmp -s "$work/tr-Ωmega.jsonl" "$work/ref.jsonl" ||
    fail "simulator in $folder: no tr-Ωmega.jsonl, or not the native trace ($(ls "$work" | tr '\n' ' '))"
  cmp -s "$work/snap-Ä.bmp" "$work/ref.bmp" || fail "simulator in $folder: no snap-Ä.bmp, or not the native picture"
done
((failed)) || echo "  simulator: --dir Ωmega and 游戏, --keys q-Ä.keys, --trace tr-Ωmega.jsonl, --snap snap-Ä.bmp"

# ---- 1b. names that are no file there ------------------------------------------------
# The names Windows keeps for its devices never reach a file: a trace on one
# is refused (3), not lost with status 0; two outputs that differ by case
# alone are one file (2), and the file made for them goes again.
for name in aux.jsonl COM1 NUL; do
  (cd "$work" && exec timeout 60 wine "$bin/blueknight-sim.exe" --until 10 --trace "$name") \
    >"$work/sim.out" 2>"$work/sim.err"
  code=$?
  ((code == 3)) && grep -q "a name the system keeps for a device" "$work/sim.err" ||
    fail "--trace $name: status $code: $(head -c 300 "$work/sim.err")"
done
rm -f "$work/T.BMP" "$work/t.bmp"
(cd "$work" && exec timeout 60 wine "$bin/blueknight-sim.exe" --until 100 --snap 50:T.BMP \
   --snap 80:t.bmp) >"$work/sim.out" 2>"$work/sim.err"
code=$?
((code == 2)) && grep -q "the same file as snapshot 'T.BMP'" "$work/sim.err" ||
  fail "--snap T.BMP and t.bmp: status $code: $(head -c 300 "$work/sim.err")"
[[ ! -e "$work/T.BMP" && ! -e "$work/t.bmp" ]] || fail "--snap T.BMP and t.bmp: a file was left"
((failed)) || echo "  simulator: aux.jsonl, COM1, NUL refused; T.BMP and t.bmp one file"

# ---- 2. the game -------------------------------------------------------------------
game_dir=$work/游戏
cp "$bin/blueknight.exe" "$game_dir/" || { fail "cannot copy the game"; exit 1; }
roaming=$(find "$WINEPREFIX/drive_c/users" -mindepth 3 -maxdepth 3 -path '*/AppData/Roaming' ! -path '*/Public/*' | head -n1)
[[ -d "$roaming" ]] || { fail "no AppData/Roaming in the Wine prefix"; exit 1; }
mkdir -p "$roaming/blueknight"
rm -f "$roaming/blueknight/settings.ini"
printf 'not the settings\n' >"$work/outside.txt"
ln -s "$work/outside.txt" "$roaming/blueknight/settings.ini.tmp"
printf 'garbled\n' >"$work/mine.ini"
ln -s "$work/mine.ini" "$roaming/blueknight/settings.ini"

sound_home "$work/home"
(cd "$work" && HOME="$work/home" exec timeout 60 wine "$game_dir/blueknight.exe" --replay q-Ä.keys \
   --record rec-Ä.keys --trace tr-Ωmega.jsonl) >"$work/game.out" 2>"$work/game.err" &
game_pid=$!
track "$game_pid"
wait "$game_pid"
code=$?
forget "$game_pid"
wine_end
((code == 0)) || fail "the game from 游戏 ended with status $code: $(head -c 300 "$work/game.err")"
# The game's trace ends where the window closed; the simulator's adds its stop.
if [[ -f "$work/tr-Ωmega.jsonl" ]]; then
  cmp -s "$work/tr-Ωmega.jsonl" <(grep -v '"ev":"stop"' "$work/ref.jsonl") ||
    fail "the game's tr-Ωmega.jsonl is not the simulator's trace of the same keys"
else
  fail "the game wrote no tr-Ωmega.jsonl ($(ls "$work" | tr '\n' ' '))"
fi
if [[ -f "$work/rec-Ä.keys" ]]; then
  cmp -s <(grep -v '^#' "$work/rec-Ä.keys") <(grep -v '^#' "$work/q.keys") ||
    fail "rec-Ä.keys does not hold the keys replayed"
else
  fail "the game wrote no rec-Ä.keys ($(ls "$work" | tr '\n' ' '))"
fi
((failed)) || echo "  game: from 游戏, --replay q-Ä.keys, --record rec-Ä.keys, --trace tr-Ωmega.jsonl"

# The settings: saved as a file of their own, the link and its target untouched.
[[ "$(cat "$work/outside.txt" 2>/dev/null)" == "not the settings" ]] ||
  fail "the file a link at settings.ini.tmp led to was written or moved"
[[ -L "$roaming/blueknight/settings.ini.tmp" ]] || fail "the link at settings.ini.tmp is gone"
[[ -L "$roaming/blueknight/settings.ini" ]] || fail "settings.ini, a link, was replaced"
grep -q '^mute = 0$' "$work/mine.ini" || fail "the defaults were not written through the link: $(cat "$work/mine.ini")"
((failed)) || echo "  settings: written through settings.ini, a link; a link at settings.ini.tmp untouched"

stop_all
if ((failed)); then
  echo "windows-names: FAILED"
  exit 1
fi
echo "windows-names: passed"
