#!/bin/bash
# The portable Linux build (tools/package.sh's tarball) in a root that holds
# no SDL: only the C library and the X, Wayland and sound client libraries
# the executables and their SDL2 need from a desktop, each copied from this
# machine (what ldd finds outside the unpacked folder).
#
#   portable.sh SOURCE_DIR BUILD_DIR path/to/blueknight-sim GOLDEN_DIR
#
# Packs BUILD_DIR, checks the tarball's entries and that its executables look
# for SDL2 in their own lib/ ($ORIGIN/lib), then unpacks it into
# "/opt/blue knight/" of the root. Inside the root (chroot as root, else
# unshare --map-root-user --root), started from /: every golden key script
# through the simulator gives its trace byte for byte and its exit status;
# under Xvfb the game shows the intro as the simulator draws it, with the
# tarball's SDL2 mapped.
# Exit 0: passed; 1: failed; 77: a tool is missing or no root can be entered
# (only outside CI).
set -u -o pipefail
xs_name=portable
src=${1:?usage: portable.sh SOURCE_DIR BUILD_DIR path/to/blueknight-sim GOLDEN_DIR}
build=$(cd "${2:?}" && pwd)
sim=${3:?}
golden=${4:?}
. "$(dirname "$0")/../support/xsession.sh"
need_tools patchelf readelf ldd tar Xvfb xwd convert compare timeout
make_work "the tarball, the root, screenshots"
die() { fail "$*"; exit 1; }

# ---- the tarball -------------------------------------------------------------------
out=$(bash "$src/tools/package.sh" --from "$build" --out "$work/dist" 2>"$work/package.err")
tarball=$(head -n1 <<<"$out")
[[ "$tarball" == *.tar.gz && -f "$tarball" ]] || { cat "$work/package.err"; die "tools/package.sh wrote no tarball"; }
name=$(basename "$tarball" .tar.gz)
[[ "$name" =~ ^blueknight-[0-9.]+-linux-$(uname -m)$ ]] || fail "the tarball is called $name"
expected=$(
  for f in blueknight blueknight-sim README.txt LICENSE.txt blueknight.png blueknight.desktop \
    sprite.bmp sprite3.bmp introlabel.bmp intro.bmp sword2.wav gun2.wav animals8.wav explos.wav \
    intro1.wav intro2.wav lib/libSDL2-2.0.so.0 lib/libsamplerate.so.0 lib/libdecor-0.so.0; do
    echo "$name/$f"
  done | sort)
actual=$(tar -tzf "$tarball" | grep -v '/$' | sort)
[[ "$expected" == "$actual" ]] ||
  { fail "the tarball's files (< missing, > extra):"; diff <(echo "$expected") <(echo "$actual") | grep '^[<>]'; }

root=$work/root
place="/opt/blue knight"
mkdir -p "$root$place" "$root/tmp" "$root/home/player" "$root/golden" "$root/out"
tar -xzf "$tarball" -C "$root$place" || die "cannot unpack the tarball"
game_dir=$place/$name
for exe in blueknight blueknight-sim; do
  rpath=$(patchelf --print-rpath "$root$game_dir/$exe")
  [[ "$rpath" == '$ORIGIN/lib' ]] || fail "$exe looks for its libraries in '$rpath', not \$ORIGIN/lib"
done

# ---- the root: what the executables need from the system, and no SDL ---------------
for exe in blueknight blueknight-sim; do ldd "$root$game_dir/$exe"; done >"$work/ldd.txt" ||
  die "ldd failed: $(cat "$work/ldd.txt")"
grep -q 'not found' "$work/ldd.txt" && die "libraries not found: $(grep 'not found' "$work/ldd.txt")"
mapfile -t libs < <(grep -vF "$root" "$work/ldd.txt" | grep -o '/[^ ]*' | sort -u)
((${#libs[@]} > 0)) || die "ldd named no system library"
for lib in "${libs[@]}"; do
  mkdir -p "$root$(dirname "$lib")"
  cp -L "$lib" "$root$lib" || die "cannot copy $lib"
done
sdl=$(cd "$root" && find . -name 'libSDL2*' ! -path ".$game_dir/*")
[[ -z "$sdl" ]] || die "the root holds an SDL of its own: $sdl"
grep -qF "$root$game_dir/lib/libSDL2-2.0.so.0" "$work/ldd.txt" || fail "ldd does not find SDL2 in the tarball's lib/"
echo "portable: a root of ${#libs[@]} system libraries ($(du -sh "$root" | cut -f1)), no SDL but the tarball's"

# $in_root CMD...: CMD inside the root, from its /, with a /proc of its own
# (where the loader reads the executable's folder for $ORIGIN); without
# root, in a user namespace.
in_root=$work/in-root
mkdir -p "$root/proc"
as_root=
(($(id -u) == 0)) || as_root=--map-root-user
printf '#!/bin/bash\nexec unshare %s --mount --pid --fork --kill-child --mount-proc="%s/proc" chroot "%s" "$@"\n' \
  "$as_root" "$root" "$root" >"$in_root"
chmod +x "$in_root"
if ! "$in_root" "$game_dir/blueknight" --version >/dev/null 2>"$work/enter.err"; then
  echo "portable: skipped: cannot enter the root (root or user namespaces needed): $(cat "$work/enter.err")"
  [[ "${CI:-}" == true ]] && exit 1
  exit 77
fi
said=$("$in_root" "$game_dir/blueknight" --version 2>&1)
echo "portable: in the root, $said"

# ---- the simulator: every golden script --------------------------------------------
cp "$golden"/*.keys "$root/golden/"
checked=0
for keys in "$golden"/*.keys; do
  base=$(basename "$keys" .keys)
  opts=$(sed -n '1s/^# sim://p' "$keys")
  # shellcheck disable=SC2086
  timeout 120 "$in_root" "$game_dir/blueknight-sim" --dir "$game_dir" --keys "/golden/$base.keys" --trace "/out/$base.jsonl" $opts \
    >"$work/$base.out" 2>"$work/$base.err"
  code=$?
  want=$(sed -n 's/.*"ev":"exit","code":\([0-9]*\).*/\1/p' "$golden/$base.jsonl")
  [[ "$code" == "${want:-0}" ]] || fail "$base: exit status $code, the trace says ${want:-0}: $(head -c 300 "$work/$base.err")"
  cmp -s "$root/out/$base.jsonl" "$golden/$base.jsonl" || fail "$base: the trace differs from the golden one"
  checked=$((checked + 1))
done
((failed)) || echo "portable: $checked golden traces identical, in the root"

# ---- the game under Xvfb -----------------------------------------------------------
"$sim" --dir "$build/bin" --until 3400 --snap 3290:"$work/ref.bmp" >/dev/null || die "the simulator could not draw the intro"
convert "$work/ref.bmp" -scale 200% "$work/ref-2.png" || die "cannot scale the snapshot"
start_x 640 480 || die "Xvfb did not start"
# (X11 reaches the server through its abstract socket, which a root shares.)
(HOME=/home/player XDG_CONFIG_HOME= SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/tmp/sound.raw \
  exec timeout 60 "$in_root" "$game_dir/blueknight") >"$work/game.out" 2>"$work/game.err" &
game_pid=$!
track "$game_pid"
shows() {
  xwd -root -silent >"$work/shot.xwd" && convert "$work/shot.xwd" "$work/shot.png" 2>/dev/null &&
    [[ "$(compare -metric AE "$work/shot.png" "$work/ref-2.png" null: 2>&1)" == 0 ]]
}
if wait_for 30 shows; then
  echo "portable: the game in the root shows the intro as the simulator draws it"
else
  fail "the game in the root shows no intro (game: $(head -c 300 "$work/game.err"))"
fi
# The SDL2 the game's process has mapped (the wrappers' command lines end
# as the game's does): the tarball's, and no other. Only the processes that
# have mapped something of this root: another run's game has the same name.
mapped=
for proc in $(pgrep -f "$game_dir/blueknight\$"); do
  grep -qF "$root/" "/proc/$proc/maps" 2>/dev/null || continue
  mapped+=$(grep 'libSDL2' "/proc/$proc/maps" 2>/dev/null | sed 's/^[^/]*//' | sort -u)
done
[[ -n "$mapped" && "$(sort -u <<<"$mapped")" == "$root$game_dir/lib/libSDL2-2.0.so.0" ]] ||
  fail "the game has mapped '$mapped', not the tarball's SDL2 alone"
kill "$game_pid" 2>/dev/null
wait "$game_pid" 2>/dev/null
forget "$game_pid"
if ((failed)); then
  echo "portable: FAILED"
  exit 1
fi
echo "portable: passed"
