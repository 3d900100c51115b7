#!/bin/bash
# Checks for the Debian packages Blue Knight needs and installs the missing
# ones with apt-get: as root directly, otherwise through sudo; without
# either it prints the apt-get line and exits non-zero.
#
#   tools/install-deps.sh          everything: the game, the tests, the real-window test
#   tools/install-deps.sh --game   only what the game needs to build and run
#   tools/install-deps.sh --package  the game's and what tools/package.sh needs
set -euo pipefail

# To build and run the game.
game_pkgs=(cmake ninja-build g++ pkg-config libsdl2-dev)
# The unit tests, and the real-window test (an X server, a window manager,
# keys typed into the window, screenshots read back as pixels); the package
# test (lintian, the desktop entry's and the metadata's validators, man).
test_pkgs=(libgtest-dev googletest xvfb openbox xdotool x11-apps x11-utils imagemagick
           lintian desktop-file-utils appstream man-db)

# To make the Debian package (dpkg-shlibdeps, dpkg-buildflags).
package_pkgs=(dpkg-dev)

case "${1:-}" in
  --game) wanted=("${game_pkgs[@]}") ;;
  --package) wanted=("${game_pkgs[@]}" "${package_pkgs[@]}") ;;
  "") wanted=("${game_pkgs[@]}" "${package_pkgs[@]}" "${test_pkgs[@]}") ;;
  *) echo "usage: tools/install-deps.sh [--game | --package]" >&2; exit 2 ;;
esac

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "install-deps: not a Debian system; make sure these (or your system's" \
       "equivalents) are installed: ${wanted[*]}" >&2
  exit 0
fi

missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "installed" ]] || missing+=("$pkg")
done
if ((${#missing[@]} == 0)); then
  echo "install-deps: all ${#wanted[@]} packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
apt_line="apt-get install -y --no-install-recommends ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if ((EUID == 0)); then
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
elif command -v sudo >/dev/null 2>&1; then
  # Without a terminal sudo must not wait for a password nobody can type.
  sudo_flags=()
  [[ -t 0 ]] || sudo_flags=(-n)
  if ! sudo "${sudo_flags[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update ||
     ! sudo "${sudo_flags[@]}" env DEBIAN_FRONTEND=noninteractive \
       apt-get install -y --no-install-recommends "${missing[@]}"; then
    echo "install-deps: could not install through sudo; run as root:" >&2
    echo "  apt-get update && $apt_line" >&2
    exit 1
  fi
else
  echo "install-deps: missing packages and no root or sudo; run as root:" >&2
  echo "  apt-get update && $apt_line" >&2
  exit 1
fi
