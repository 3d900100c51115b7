#!/bin/bash
# Writes the README's two screenshots from the simulator, which draws exactly
# what the game shows and does so the same way on every run:
#
#   tests/realgame/make-screenshots.sh BUILD_DIR [OUT_DIR]
#
# BUILD_DIR/bin must hold blueknight-sim and the ten generated asset files
# (cmake --build BUILD_DIR --target blueknight-sim game-assets). OUT_DIR is
# the source tree's docs/ unless given.
#   screenshot-intro.png  the intro picture with its title slid in
#   screenshot-game.png   a game going on: the knight with the gun drawn and
#                         its crosshair, the opponents closing in, two of them
#                         already shot, one armed
# Both are the 320 x 240 picture at twice its size, nearest neighbour
# (640 x 480), written without time stamps so that the same game gives the
# same files.
set -eu -o pipefail

build=${1:?usage: make-screenshots.sh BUILD_DIR [OUT_DIR]}
here=$(cd "$(dirname "$0")" && pwd)
out=${2:-$(cd "$here/../.." && pwd)/docs}
bin=$(cd "$build/bin" && pwd)
sim=$bin/blueknight-sim
[[ -x "$sim" ]] || { echo "make-screenshots: no $sim (build blueknight-sim first)"; exit 1; }
command -v convert >/dev/null || { echo "make-screenshots: ImageMagick's convert is needed"; exit 1; }
mkdir -p "$out"

. "$here/../support/xsession.sh"
make_work

# Any key (28, Enter) ends the intro's pause, its second sound and the help
# screen; the first game begins at 3540. W at 4060 draws the gun. Two shots
# straight ahead and, between them, the crosshair one step down: by 21 s the
# opponents stand around the knight's right, and one has drawn its weapon.
cat >"$work/game.keys" <<'EOF'
3300 down 28
3310 up 28
3400 down 28
3410 up 28
3500 down 28
3510 up 28
4060 down 17
4160 up 17
16060 down 57
16160 up 57
17060 down 80
17160 up 80
18060 down 57
18160 up 57
EOF

# The intro: the label has slid in by 3240 and stays while the pause lasts.
"$sim" --dir "$bin" --until 3300 --snap 3290:"$work/intro.bmp"
"$sim" --dir "$bin" --keys "$work/game.keys" --until 21100 --snap 21000:"$work/game.bmp"

png() {  # png BMP PNG: twice the size, nearest neighbour, no time stamps
  convert "$1" -scale 200% -strip -define png:exclude-chunks=date,time "$2"
}
png "$work/intro.bmp" "$out/screenshot-intro.png"
png "$work/game.bmp" "$out/screenshot-game.png"
echo "make-screenshots: wrote $out/screenshot-intro.png and $out/screenshot-game.png"
