#!/bin/bash
# blueknight-sim --gif: a clip of a golden game, read back by ImageMagick.
#   - its frames come where the simulator's snapshots (one every 10 ms of the
#     range) change, at least 20 ms apart, each delay the time to the next;
#   - every frame, as ImageMagick draws it, is the snapshot of its moment;
#   - --scale 2 gives the same frames twice as large;
#   - bad ranges and outputs: a message and status 2 or 3, no file.
#   clip.sh SIM ASSET_DIR GOLDEN_DIR
set -u
xs_name=sim-clip
. "$(dirname "$0")/../support/xsession.sh"
sim=${1:?usage: clip.sh SIM ASSET_DIR GOLDEN_DIR}
assets=${2:?} golden=${3:?}
need_tools convert identify md5sum
make_work "the clip, its frames and the snapshots"
keys=$golden/hunter.keys
from=4005 to=6005 # not on the 10 ms of the clock's own steps
mkdir -p "$work/a folder"
clip="$work/a folder/clip.gif"

(cd "$work/a folder" && "$sim" --dir "$assets" --keys "$keys" --gif clip.gif --from $from --to $to) ||
  fail "the clip: status $?"
frames=$(identify "$clip" | wc -l)

# The snapshots of every moment of the range, and the frames they make.
snaps=()
for ((t = from; t < to; t += 10)); do snaps+=(--snap "$t:$work/s$t.bmp"); done
"$sim" --dir "$assets" --keys "$keys" --until $to "${snaps[@]}" || fail "the snapshots: status $?"
expected=()
last_sum='' last_t=-100
for ((t = from; t < to; t += 10)); do
  sum=$(convert "$work/s$t.bmp" -depth 8 rgb:- | md5sum | cut -d' ' -f1)
  if [[ $sum != "$last_sum" ]] && ((t - last_t >= 20)); then
    expected+=("$t:$sum")
    last_sum=$sum last_t=$t
  fi
done
((frames == ${#expected[@]})) || fail "ImageMagick reads $frames frames, the snapshots make ${#expected[@]}"
((frames > 20)) || fail "only $frames frames in 2 s of the game"

# Each frame against the snapshot of its moment.
mapfile -t delays < <(identify -format '%T\n' "$clip")
convert "$clip" -coalesce -depth 8 rgb:"$work/all.rgb"
size=$((320 * 240 * 3))
(($(stat -c %s "$work/all.rgb") == frames * size)) || fail "the frames are not 320 x 240"
t=$from
for ((k = 0; k < frames && k < ${#expected[@]}; k++)); do
  want=${expected[$k]}
  [[ ${want%%:*} == "$t" ]] || { fail "frame $k comes at $t ms, the snapshots change at ${want%%:*}"; break; }
  got=$(dd if="$work/all.rgb" bs=$size skip=$k count=1 status=none | md5sum | cut -d' ' -f1)
  [[ $got == "${want#*:}" ]] || { fail "frame $k ($t ms) is not the snapshot of $t ms"; break; }
  t=$((t + 10 * delays[k]))
done
((t == to)) || fail "the delays add up to $((t - from)) ms, not $((to - from))"

# Twice as large: the same frames, each pixel 2 x 2.
"$sim" --dir "$assets" --keys "$keys" --gif "$work/clip2.gif" --from $from --to $to --scale 2 ||
  fail "--scale 2: status $?"
(($(identify "$work/clip2.gif" | wc -l) == frames)) || fail "--scale 2 has another number of frames"
convert "$work/clip2.gif" -coalesce -depth 8 rgb:"$work/all2.rgb"
for k in 0 $((frames / 2)) $((frames - 1)); do
  a=$(dd if="$work/all2.rgb" bs=$((4 * size)) skip=$k count=1 status=none | md5sum)
  b=$(dd if="$work/all.rgb" bs=$size skip=$k count=1 status=none |
    convert -size 320x240 -depth 8 rgb:- -sample 200% rgb:- | md5sum)
  [[ $a == "$b" ]] || fail "--scale 2: frame $k is not frame $k made twice as large"
done

# Bad cases: STATUS|WORDS OF THE MESSAGE|ARGUMENTS (in $work, with --dir and --keys)
echo keep >"$work/kept.gif"
while IFS='|' read -r status words args; do
  [[ -n $status ]] || continue
  rm -f "$work/out.gif"
  # shellcheck disable=SC2086
  (cd "$work" && "$sim" --dir "$assets" --keys "$keys" $args 2>"$work/err" >/dev/null)
  code=$?
  [[ $code == "$status" ]] || fail "$args: status $code, not $status"
  grep -q -- "$words" "$work/err" || fail "$args: the message '$(head -c 300 "$work/err")' lacks '$words'"
  [[ ! -e $work/out.gif ]] || fail "$args: a clip was written"
  [[ $(cat "$work/kept.gif") == keep ]] || fail "$args: an existing file was changed"
done <<'CASES'
2|--from 20000 is not within the game, which ends at 16040 ms|--gif out.gif --from 20000
2|--to 20000 is past the game's end at 16040 ms|--gif out.gif --to 20000
2|--from 16040 is not within the game|--gif kept.gif --from 16040
2|--to 5000 must come after --from 5000|--gif out.gif --from 5000 --to 5000
2|bad value for --scale: '0'|--gif out.gif --scale 0
2|bad value for --scale: '9'|--gif out.gif --scale 9
2|bad value for --from: '-5'|--gif out.gif --from -5
2|--from, --to and --scale go with --gif|--from 100
2|cannot go with --verify|--gif out.gif --verify x.keys
3|cannot write clip 'no/such/folder/out.gif'|--gif no/such/folder/out.gif --to 100
CASES
cp "$keys" "$work/script.keys"
(cd "$work" && "$sim" --dir "$assets" --keys script.keys --gif ./script.keys 2>"$work/err")
code=$?
((code == 2)) && cmp -s "$keys" "$work/script.keys" || fail "a clip on the key script: status $code"

if ((failed)); then
  echo "$xs_name: FAILED"
  exit 1
fi
echo "$xs_name: $frames frames, each its snapshot, at 1x and 2x; the bad cases"
