#!/bin/bash
# Checks for the Debian packages Blue Knight needs and installs the missing
# ones with apt-get: as root directly, otherwise through sudo; without
# either it prints the apt-get line and exits non-zero.
#
#   tools/install-deps.sh            everything: the game, the tests, the real-window
#                                    tests, the Windows build and its tests
#   tools/install-deps.sh --game     only what the game needs to build and run
#   tools/install-deps.sh --package  the game's and what tools/package.sh needs
#   tools/install-deps.sh --windows  what the Windows build, its packages and its
#                                    tests under Wine need
#   tools/install-deps.sh --web      the browser build and its tests: emscripten,
#                                    chromium, and puppeteer-core from npm into
#                                    build-web/npm (it downloads no browser)
#   tools/install-deps.sh --format   clang-format, for tools/check-format.sh
#   tools/install-deps.sh --arm64    the game's and the 64-bit ARM cross build's: the
#                                    arm64 architecture added to dpkg, the cross
#                                    compiler, SDL2 for arm64, qemu to run it
#   tools/install-deps.sh --bench    the game's and the sound server the benchmarks
#                                    can play through (bench/soundserver.sh); no
#                                    test needs it, so "everything" leaves it out
#
# Without an option the arm64 packages come last and on their own: where they
# cannot be had the rest stays installed and the arm64 tests skip (under
# CI=true they fail).
#
# The browser tests need npm (for puppeteer-core): Debian's npm is installed
# only where no npm is on the PATH, for a Node.js that brings its own npm
# conflicts with Debian's package.
set -euo pipefail

# To build and run the game; giflib for the simulator's clips (--gif);
# libstb-dev: the screenshots' PNG writer, one header, for the Windows and
# browser builds too; zlib: a shared game's link unpacked.
game_pkgs=(cmake ninja-build g++ pkg-config libsdl2-dev libgif-dev libstb-dev zlib1g-dev)
# The unit tests, and the real-window test (an X server, a window manager,
# keys typed into the window, screenshots read back as pixels); sox for the
# ADPCM sounds the WAV tests make and decode; the package
# test (lintian, the desktop entry's and the metadata's validators, man,
# pgrep to find the game its launcher started); git, whose file list the
# format check and the docs' command test read; libxfixes-dev for the
# comfort test's look at the pointer; jq, with which the pad games under
# Wine read the game's trace.
test_pkgs=(libgtest-dev googletest xvfb openbox xdotool x11-apps x11-utils imagemagick
           lintian desktop-file-utils appstream man-db clang-format sox procps git libxfixes-dev jq)

# The format check (tools/check-format.sh), which CI runs before the build.
format_pkgs=(clang-format)

# The browser build (WebAssembly) and its tests in headless Chromium.
web_pkgs=(emscripten chromium python3 zip)

# To make the Debian package (dpkg-shlibdeps, dpkg-buildflags) and the
# portable build (patchelf: its executables find SDL2 beside them).
package_pkgs=(dpkg-dev patchelf)

# The Windows build: the cross compiler (posix threads), Wine to run and test
# it on a virtual display, zip and the installer maker.
windows_pkgs=(g++-mingw-w64-x86-64-posix wine wine64 zip nsis xvfb openbox xdotool x11-apps
              x11-utils imagemagick)
# The Windows tests unpack the zip and read the executables' icons (wrestool).
windows_pkgs+=(icoutils unzip)
# zlib for Windows (its archive, linked in): a shared game's link unpacked.
windows_pkgs+=(libz-mingw-w64-dev)

# The 64-bit ARM build (tools/package.sh --arch arm64, ctest -L arm64): the
# cross compiler, the arm64 libraries it links and the package's dependencies
# are read from, and qemu to run it.
arm64_pkgs=(crossbuild-essential-arm64 libsdl2-dev:arm64 libgif-dev:arm64 zlib1g-dev:arm64 libc6:arm64
            libstdc++6:arm64 qemu-user-static)
# The benchmarks' sound server with a null sink (bench/run.sh --sound,
# bench/waits.sh --sound): PulseAudio and its pactl.
bench_pkgs=(pulseaudio pulseaudio-utils)

# An arm64 machine builds it natively.
native_arm64=false
[[ "$(dpkg --print-architecture 2>/dev/null)" == arm64 ]] && native_arm64=true && arm64_pkgs=()

case "${1:-}" in
  --game) wanted=("${game_pkgs[@]}") ;;
  --package) wanted=("${game_pkgs[@]}" "${package_pkgs[@]}") ;;
  --windows) wanted=("${game_pkgs[@]}" "${windows_pkgs[@]}") ;;
  --web) wanted=("${game_pkgs[@]}" "${web_pkgs[@]}") ;;
  --format) wanted=("${format_pkgs[@]}") ;;
  --arm64) wanted=("${game_pkgs[@]}" "${package_pkgs[@]}" "${arm64_pkgs[@]}") ;;
  --bench) wanted=("${game_pkgs[@]}" "${bench_pkgs[@]}") ;;
  "") wanted=("${game_pkgs[@]}" "${package_pkgs[@]}" "${test_pkgs[@]}" "${windows_pkgs[@]}" "${web_pkgs[@]}") ;;
  *) echo "usage: tools/install-deps.sh [--game | --package | --windows | --web | --format | --arm64 | --bench]" >&2; exit 2 ;;
esac
# Debian's npm, only where there is no npm at all.
case "${1:-}" in
  --web | "") command -v npm >/dev/null 2>&1 || wanted+=(npm) ;;
esac
# Each package once, in the order first named.
mapfile -t wanted < <(printf '%s\n' "${wanted[@]}" | awk '!seen[$0]++')

install_apt() {
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "install-deps: not a Debian system; make sure these (or your system's" \
         "equivalents) are installed: ${wanted[*]}" >&2
    return 0
  fi

  # With a foreign architecture added a name may stand for a package of each;
  # a name without ":ARCH" means the native one (or one for all).
  local native
  native=$(dpkg --print-architecture)
  missing=()
  for pkg in "${wanted[@]}"; do
    dpkg-query -W -f='${Architecture} ${db:Status-Status}\n' "$pkg" 2>/dev/null |
      grep -E "^($native|all|${pkg#*:}) installed\$" >/dev/null || missing+=("$pkg")
  done
  if ((${#missing[@]} == 0)); then
    echo "install-deps: all ${#wanted[@]} packages present"
    return 0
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
}

# The browser tests drive Chromium through puppeteer-core (which never
# downloads a browser of its own: the tests point it at /usr/bin/chromium).
# It goes into build-web/npm, outside the sources.
puppeteer_version=24.43.1
install_npm() {
  local prefix
  prefix="$(cd "$(dirname "$0")/.." && pwd)/build-web/npm"
  if [[ -f "$prefix/node_modules/puppeteer-core/package.json" ]] &&
     grep -q "\"version\": \"$puppeteer_version\"" "$prefix/node_modules/puppeteer-core/package.json"; then
    echo "install-deps: puppeteer-core $puppeteer_version present"
    return 0
  fi
  if ! command -v npm >/dev/null 2>&1; then
    echo "install-deps: npm is missing; install Node.js (18 or later) with npm, or Debian's npm" >&2
    return 1
  fi
  echo "install-deps: installing puppeteer-core $puppeteer_version into $prefix"
  mkdir -p "$prefix"
  PUPPETEER_SKIP_DOWNLOAD=1 npm install --silent --no-audit --no-fund --no-save \
    --prefix "$prefix" "puppeteer-core@$puppeteer_version"
}

# dpkg installs packages of another architecture once it is told of it.
add_arm64() {
  $native_arm64 && return 0
  [[ " $(dpkg --print-foreign-architectures 2>/dev/null | tr '\n' ' ') " == *" arm64 "* ]] && return 0
  echo "install-deps: adding the arm64 architecture to dpkg"
  if ((EUID == 0)); then
    dpkg --add-architecture arm64
  elif command -v sudo >/dev/null 2>&1; then
    sudo_flags=()
    [[ -t 0 ]] || sudo_flags=(-n)
    sudo "${sudo_flags[@]}" dpkg --add-architecture arm64
  else
    echo "install-deps: no root or sudo; run as root: dpkg --add-architecture arm64" >&2
    return 1
  fi
}

case "${1:-}" in
  --arm64) command -v dpkg >/dev/null 2>&1 && add_arm64 ;;
esac
install_apt
case "${1:-}" in
  --web | "") install_npm ;;
esac
# Everything: the arm64 build's packages last, in a shell of their own, so
# that a system without them keeps the rest.
if [[ -z "${1:-}" ]] && command -v dpkg >/dev/null 2>&1 && ! $native_arm64; then
  if ! (add_arm64 && wanted=("${arm64_pkgs[@]}") && install_apt); then
    echo "install-deps: the arm64 packages could not be installed; the arm64 tests skip" \
         "(and fail under CI=true)" >&2
  fi
fi
