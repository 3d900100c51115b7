#!/bin/bash
# Builds the Debian package of Blue Knight:
#
#   tools/package.sh                  a Release build into build-package/, then
#                                     dist/blueknight_VERSION_ARCH.deb
#   tools/package.sh --from BUILD [--out DIR]
#                                     the package of an existing, built tree
#                                     (the tests pack their own build)
#   tools/package.sh --arch arm64     the same for 64-bit ARM (a Raspberry Pi 4
#                                     or 5): the native build of build-package/
#                                     writes the ten files, the cross build goes
#                                     into build-package-arm64/; with --from,
#                                     the arm64 build given
#
# The package is made with dpkg-deb from `cmake --install` into a staging
# folder under the prefix /usr: the game in /usr/games, its files in
# /usr/share/games/blueknight, as Debian has it for games. Its dependencies
# come from dpkg-shlibdeps (the SDL2 runtime and the C and C++ libraries).
#
# Beside it, the portable build for other Linux systems,
# dist/blueknight-VERSION-linux-MACHINE.tar.gz (MACHINE x86_64 or aarch64):
# one folder with both executables, the ten files, README.txt, LICENSE.txt,
# the icon and the desktop entry, and SDL2 with the libraries of its own
# that a desktop may lack in lib/, which the executables find beside
# themselves ($ORIGIN/lib), not in the system.
# Prints the path of the tarball, then that of the package on its last line.
set -euo pipefail
root_dir=$(cd "$(dirname "$0")/.." && pwd)

usage() { echo "usage: tools/package.sh [--from BUILD] [--out DIR] [--arch arm64]" >&2; exit 2; }
from= out=$root_dir/dist arch=
while (($#)); do
  case "$1" in
    --from) (($# >= 2)) || usage; from=$2; shift 2 ;;
    --out) (($# >= 2)) || usage; out=$2; shift 2 ;;
    --arch) (($# >= 2)) || usage; arch=$2; shift 2 ;;
    *) usage ;;
  esac
done
. "$root_dir/tools/source-date.sh" "$root_dir"
native=$(dpkg --print-architecture 2>/dev/null || echo amd64)
arch=${arch:-$native}
# The executables' machine as readelf names it, and the tools of a cross build.
case "$arch" in
  "$native") cross= ;;
  arm64) cross=aarch64-linux-gnu- ;;
  *) echo "package: no cross build for '$arch' (arm64 is the one there is)" >&2; exit 2 ;;
esac
case "$arch" in
  amd64) machine="X86-64" multiarch=x86_64-linux-gnu uname_m=x86_64 ;;
  arm64) machine="AArch64" multiarch=aarch64-linux-gnu uname_m=aarch64 ;;
  *) machine= multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null) uname_m=$arch ;;
esac
# dpkg-buildflags and dpkg-shlibdeps answer for the package's architecture.
export DEB_HOST_ARCH=$arch

# What the build and the packing need, installed when missing.
if [[ -z "$from" ]]; then
  if [[ -n "$cross" ]]; then
    bash "$root_dir/tools/install-deps.sh" --arm64 >&2
  else
    bash "$root_dir/tools/install-deps.sh" --package >&2
  fi
fi
for tool in cmake "${cross}strip" readelf dpkg-deb dpkg-shlibdeps dpkg-parsechangelog gzip md5sum patchelf tar; do
  command -v "$tool" >/dev/null 2>&1 ||
    { echo "package: $tool is missing (tools/install-deps.sh --package installs it)" >&2; exit 1; }
done

if [[ -z "$from" ]]; then
  from=$root_dir/build-package
  # Debian's hardening flags (stack protector, fortified calls, read-only
  # relocations, immediate binding), as a Debian build would use them.
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  cflags="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  ldflags=$(dpkg-buildflags --get LDFLAGS)
  # Only what the package holds: no Windows or arm64 build beside it.
  native_args=(-S "$root_dir" -B "$from" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBK_TESTS=OFF
               -DBK_WINDOWS=OFF -DBK_ARM64=OFF -DCMAKE_INSTALL_PREFIX=/usr)
  if [[ -z "$cross" ]]; then
    CXXFLAGS=$cxxflags CFLAGS=$cflags LDFLAGS=$ldflags cmake "${native_args[@]}" >/dev/null
    cmake --build "$from" --target blueknight blueknight-sim game-assets desktop-icons >&2
  else
    # The native make-assets writes the files and icons the cross build takes.
    cmake "${native_args[@]}" >/dev/null
    cmake --build "$from" --target game-assets make-assets >&2
    host_bin=$from/bin
    from=$root_dir/build-package-$arch
    CXXFLAGS=$cxxflags CFLAGS=$cflags LDFLAGS=$ldflags \
      cmake -S "$root_dir" -B "$from" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root_dir/cmake/aarch64-linux-gnu.cmake" \
        -DBK_HOST_ASSETS_DIR="$host_bin" -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
    cmake --build "$from" --target blueknight blueknight-sim game-assets desktop-icons >&2
  fi
fi
[[ -f "$from/CMakeCache.txt" ]] || { echo "package: $from is not a build folder" >&2; exit 1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$from/CMakeCache.txt")
changelog=$root_dir/packaging/changelog
logged=$(dpkg-parsechangelog -l "$changelog" -S Version)
if [[ -z "$version" || "$logged" != "$version" ]]; then
  echo "package: the project's version is '$version' but packaging/changelog's is '$logged'" >&2
  exit 1
fi
for exe in blueknight blueknight-sim; do
  [[ -z "$machine" || "$(readelf -h "$from/bin/$exe" 2>/dev/null)" == *"Machine:"*"$machine"* ]] ||
    { echo "package: $from/bin/$exe is not built for $arch" >&2; exit 1; }
done

app_id=io.github.blueknight.BlueKnight  # the desktop entry's and the icons' name
stage=$(mktemp -d "${TMPDIR:-/tmp}/blueknight-package.XXXXXX")
trap 'rm -rf "$stage"' EXIT
tree=$stage/root
umask 022
DESTDIR=$tree cmake --install "$from" --prefix /usr >/dev/null
# Stripped as Debian strips executables: no symbols, no .comment or .note.
for exe in "$tree/usr/games/"*; do
  "${cross}strip" --remove-section=.comment --remove-section=.note "$exe"
done

# Manual pages compressed, the simulator's page a link to the game's.
man6=$tree/usr/share/man/man6
rm -f "$man6/blueknight-sim.6"
gzip -9n "$man6/blueknight.6"
ln -s blueknight.6.gz "$man6/blueknight-sim.6.gz"

doc=$tree/usr/share/doc/blueknight
mkdir -p "$doc"
cp "$root_dir/packaging/copyright" "$doc/copyright"
gzip -9n <"$changelog" >"$doc/changelog.gz"

find "$tree" -type d -exec chmod 0755 {} +
find "$tree" -type f -exec chmod 0644 {} +
chmod 0755 "$tree/usr/games/"*

# The libraries the executables need, as package names with versions.
mkdir -p "$stage/src/debian"
printf 'Source: blueknight\n\nPackage: blueknight\nArchitecture: any\n' >"$stage/src/debian/control"
depends=$(cd "$stage/src" && dpkg-shlibdeps -O "$tree/usr/games/blueknight" \
  "$tree/usr/games/blueknight-sim" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[[ "$depends" == *libsdl2-2.0-0* ]] ||
  { echo "package: no SDL2 runtime among the dependencies: '$depends'" >&2; exit 1; }

mkdir -p "$tree/DEBIAN"
size=$(du -sk --apparent-size "$tree/usr" | cut -f1)
cat >"$tree/DEBIAN/control" <<EOF
Package: blueknight
Version: $version
Architecture: $arch
Maintainer: The Blue Knight developers <team@blueknight.example.org>
Installed-Size: $size
Depends: $depends
Section: games
Priority: optional
Description: action game: a blue knight with sword and gun
 A small single-player 2-D action game on a 320 x 240 screen. You steer a
 blue knight and fight twenty opponents that close in on you, draw their
 weapons when they are near and hurt you by bumping into you; the knight
 dies at the first hit that lands. With the gun drawn a crosshair stands in
 front of the knight, and a shot removes the first opponent it touches.
 .
 The game runs full screen, scaled by whole factors, or in a window. The
 package also holds blueknight-sim, the same game without a window, on a
 virtual clock with scripted keys, which writes traces and screenshots.
EOF
(cd "$tree" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$tree/DEBIAN/md5sums"
chmod 0644 "$tree/DEBIAN/control" "$tree/DEBIAN/md5sums"

# Every file dated as the last commit (tools/source-date.sh): the same
# sources give the same package.
stamp=$SOURCE_DATE_EPOCH
find "$tree" -exec touch -h -d "@$stamp" {} +

mkdir -p "$out"
deb=$out/blueknight_${version}_${arch}.deb
SOURCE_DATE_EPOCH=$stamp dpkg-deb --root-owner-group -Zxz --build "$tree" "$deb" >/dev/null

# ---- the portable build ----------------------------------------------------------
name=blueknight-$version-linux-$uname_m
port=$stage/portable/$name
mkdir -p "$port/lib"
cp "$tree/usr/games/blueknight" "$tree/usr/games/blueknight-sim" "$tree/usr/share/games/blueknight/"* "$port/"
cp "$root_dir/LICENSE" "$port/LICENSE.txt"
sed "s/@VERSION@/$version/g; s/@MACHINE@/$uname_m/g" "$root_dir/packaging/portable/README.txt" >"$port/README.txt"
cp "$tree/usr/share/icons/hicolor/256x256/apps/$app_id.png" "$port/blueknight.png"
cp "$tree/usr/share/applications/$app_id.desktop" "$port/blueknight.desktop"
# SDL2, and what it links that is not the C library or a desktop's X,
# Wayland and sound client libraries; each finds the others beside it.
libdir=/usr/lib/$multiarch
for lib in libSDL2-2.0.so.0 libsamplerate.so.0 libdecor-0.so.0; do
  [[ -e "$libdir/$lib" ]] || { echo "package: no $libdir/$lib for the portable build" >&2; exit 1; }
  cp -L "$libdir/$lib" "$port/lib/$lib"
  chmod 0644 "$port/lib/$lib"
  patchelf --set-rpath '$ORIGIN' "$port/lib/$lib"
done
for exe in blueknight blueknight-sim; do patchelf --set-rpath '$ORIGIN/lib' "$port/$exe"; done
chmod 0755 "$port/lib"
chmod 0644 "$port/LICENSE.txt" "$port/README.txt" "$port/blueknight.png" "$port/blueknight.desktop"
tarball=$out/$name.tar.gz
tar -C "$stage/portable" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$stamp" \
  --format=gnu -cf - "$name" | gzip -9n >"$tarball"
echo "$tarball"
echo "$deb"
