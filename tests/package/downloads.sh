#!/bin/bash
# Every download made by the command a player types, in a fresh clone of
# the sources in a folder whose path holds a space, and made again elsewhere
# to the same bytes:
#
#   downloads.sh --copy SOURCE_DIR BUILD_DIR KEEP_DIR
#   downloads.sh SOURCE_DIR BUILD_DIR WEB_DIR CLONE KEEP_DIR
#
# The first form (ctest downloads_copy, which runs beside the clone's test)
# makes the second copy in KEEP_DIR/second and builds its packages there;
# the second form builds the rest in CLONE and compares.
#
# CLONE is the clone doc_commands_real made with the README's own commands
# and left (in "a folder with space", umask 022, TZ Europe/Berlin): its
# ./play.sh --web and tools/package.sh have built there already, and these
# build on that as a user's next commands would. In it this runs, as typed:
#   bash tools/package.sh                  dist/blueknight_V_amd64.deb and
#                                          dist/blueknight-V-linux-x86_64.tar.gz
#   bash tools/package.sh --arch arm64     the same for arm64 (aarch64)
#   bash tools/build-windows.sh            build-win/dist/blueknight-V-win64.zip
#                                          and blueknight-V-setup.exe, with icons
#                                          and version resources
#   bash tools/build-web.sh                build-web/site/ and
#                                          dist/blueknight-V-web.zip
# and checks that each wrote what it says. Then every download is compared
# byte for byte with one made in another folder, time zone and umask: the
# packages and tarballs with a second copy's (the commit's files, umask 077,
# TZ Pacific/Kiritimati), the Windows downloads with BUILD_DIR/win/dist and
# the site and its zip with WEB_DIR's (the tests' own builds, made once, of
# the working tree: compared when it holds the commit's files). A
# difference names the file, and diffoscope shows where when it is
# installed. Both copies take the date of the sources (tools/source-date.sh)
# as a checkout would. A part whose tools are missing is skipped with a
# note (a failure in CI).
# Exit 0: passed; 1: failed; 77: a tool is missing (only outside CI).
set -u -o pipefail
xs_name=downloads
usage="usage: downloads.sh [--copy] SOURCE_DIR BUILD_DIR (KEEP_DIR | WEB_DIR CLONE KEEP_DIR)"
making_copy=0
if [[ ${1:-} == --copy ]]; then
  making_copy=1
  shift
fi
src=$(cd "${1:?$usage}" && pwd)
build=$(cd "${2:?$usage}" && pwd)
if ((making_copy)); then
  keep=${3:?$usage}
else
  web=${3:?$usage}
  first=${4:?$usage}
  keep=${5:?$usage}
fi
second=$keep/second
. "$(dirname "$0")/../support/xsession.sh"
need_tools git tar cmp dpkg-deb
make_work "the two copies and what they built"
die() { fail "$*"; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n "$version" ]] || die "no version in $build/CMakeCache.txt"
git -C "$src" rev-parse --show-toplevel >/dev/null 2>&1 || die "$src is no git checkout to copy"

# The sources' date, as the scripts take it in the checkout itself.
SOURCE_DATE_EPOCH=$(. "$src/tools/source-date.sh" "$src" && echo "$SOURCE_DATE_EPOCH") || die "no source date"
export SOURCE_DATE_EPOCH

head=$(git -C "$src" rev-parse HEAD) || die "no commit in $src"

# What there is to build with.
parts=(deb)
if command -v aarch64-linux-gnu-g++ >/dev/null && [[ -e /usr/lib/aarch64-linux-gnu/libSDL2-2.0.so.0 ]]; then
  parts+=(arm64)
else
  echo "downloads: no arm64 cross build here (tools/install-deps.sh --arm64): its package not made"
  [[ "${CI:-}" == true ]] && fail "no arm64 cross build in CI"
fi
if command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v makensis >/dev/null; then
  parts+=(windows)
else
  echo "downloads: no mingw-w64 or NSIS here (tools/install-deps.sh --windows): no Windows downloads"
  [[ "${CI:-}" == true ]] && fail "no Windows build in CI"
fi
if command -v emcc >/dev/null; then
  parts+=(web)
else
  echo "downloads: no emscripten here (tools/install-deps.sh --web): no site"
  [[ "${CI:-}" == true ]] && fail "no browser build in CI"
fi
has() { [[ " ${parts[*]} " == *" $1 "* ]]; }

# run DIR UMASK TZ COMMAND: the command typed in DIR, its output in a log.
run() {
  local dir=$1 mask=$2 zone=$3 cmd=$4 log
  log=$work/$(tr -c 'A-Za-z0-9\n' _ <<<"$(basename "$dir") $cmd" | head -n1).log
  echo "downloads: in '$dir': $cmd"
  if ! (cd "$dir" && umask "$mask" && TZ=$zone bash -c "$cmd") >"$log" 2>&1; then
    tail -n 20 "$log" | sed 's/^/  /'
    fail "'$cmd' in '$dir' failed"
    return 1
  fi
}

# The second copy: the commit's files (and the browser tests' npm modules,
# which tools/install-deps.sh --web would fetch otherwise) in another
# folder, time zone and umask; its packages built there. It names its
# commit when it is whole.
if ((making_copy)); then
  rm -rf "$keep"
  mkdir -p "$second"
  git -C "$src" archive --format=tar HEAD | tar -xf - -C "$second" || die "cannot copy the sources to $second"
  if [[ -d "$src/build-web/npm" ]]; then
    mkdir -p "$second/build-web"
    ln -s "$src/build-web/npm" "$second/build-web/npm"
  fi
  run "$second" 077 Pacific/Kiritimati "bash tools/package.sh"
  has arm64 && run "$second" 077 Pacific/Kiritimati "bash tools/package.sh --arch arm64"
  if ((failed)); then
    echo "downloads: FAILED: the second copy's packages"
    exit 1
  fi
  echo "$head" >"$keep/second.commit"
  echo "downloads: the second copy's packages built in '$second'"
  exit 0
fi
[[ "$(cat "$keep/second.commit" 2>/dev/null)" == "$head" ]] ||
  die "no second copy of this commit in '$keep': downloads_copy makes it (ctest runs it first)"

# The clone holds what is committed; the tests' own builds, the working
# tree. They are compared with it when the two are the same files.
[[ -d "$first/.git" ]] || die "no clone in '$first': doc_commands_real makes it (ctest runs it first)"
[[ "$(git -C "$first" rev-parse HEAD)" == "$head" ]] ||
  die "the clone in '$first' is not of the sources' commit: run doc_commands_real again"
committed=1
if ! git -C "$src" diff --quiet HEAD --; then
  committed=0
  echo "downloads: the working tree differs from its commit: the clone's Windows downloads and site are not compared with the tests' own"
  [[ "${CI:-}" == true ]] && fail "uncommitted changes in CI"
fi

run "$first" 022 Europe/Berlin "bash tools/package.sh"
has arm64 && run "$first" 022 Europe/Berlin "bash tools/package.sh --arch arm64"
has windows && run "$first" 022 Europe/Berlin "bash tools/build-windows.sh"
has web && run "$first" 022 Europe/Berlin "bash tools/build-web.sh"

# ---- what each command says it writes ----------------------------------------------
wants=("dist/blueknight_${version}_amd64.deb" "dist/blueknight-$version-linux-x86_64.tar.gz")
has arm64 && wants+=("dist/blueknight_${version}_arm64.deb" "dist/blueknight-$version-linux-aarch64.tar.gz")
has windows && wants+=("build-win/dist/blueknight-$version-win64.zip" "build-win/dist/blueknight-$version-setup.exe")
has web && wants+=("build-web/site/index.html" "build-web/site/sw.js" "dist/blueknight-$version-web.zip")
for f in "${wants[@]}"; do
  if [[ -s "$first/$f" ]]; then
    echo "downloads: $f ($(stat -c %s "$first/$f") bytes)"
  else
    fail "no $f"
  fi
done
if has windows && command -v wrestool >/dev/null && command -v unzip >/dev/null; then
  mkdir -p "$work/zip"
  unzip -q -o "$first/build-win/dist/blueknight-$version-win64.zip" -d "$work/zip"
  exe=$work/zip/blueknight-$version-win64/blueknight.exe
  for what in "$exe" "$first/build-win/dist/blueknight-$version-setup.exe"; do
    # 14: an icon group; 16: a version resource.
    [[ -n "$(wrestool -l --type=14 "$what" 2>/dev/null)" ]] || fail "$(basename "$what") has no icon"
    [[ -n "$(wrestool -l --type=16 "$what" 2>/dev/null)" ]] || fail "$(basename "$what") has no version resource"
  done
  wrestool -x --raw --type=16 "$exe" 2>/dev/null | strings -el | grep -qx "$version" ||
    fail "blueknight.exe's version resource does not say $version"
fi
if has web; then
  unzip -Z1 "$first/dist/blueknight-$version-web.zip" | grep -qx index.html ||
    fail "the web zip has no index.html at its root"
fi

# ---- the same bytes, made elsewhere --------------------------------------------------

compared=0
# same A B: A and B byte for byte the same, or a failure that says where.
same() {
  compared=$((compared + 1))
  if [[ ! -f "$2" ]]; then
    fail "no $2 to compare $(basename "$1") with"
  elif ! cmp -s "$1" "$2"; then
    fail "$(basename "$1") differs between two builds: '$1' and '$2'"
    if command -v diffoscope >/dev/null; then
      timeout 120 diffoscope --text - "$1" "$2" 2>/dev/null | head -n 40 | sed 's/^/  /'
    else
      cmp "$1" "$2" | sed 's/^/  /'
    fi
  fi
}
for f in "dist/blueknight_${version}_amd64.deb" "dist/blueknight-$version-linux-x86_64.tar.gz"; do
  same "$first/$f" "$second/$f"
done
if has arm64; then
  for f in "dist/blueknight_${version}_arm64.deb" "dist/blueknight-$version-linux-aarch64.tar.gz"; do
    same "$first/$f" "$second/$f"
  done
fi
if has windows && ((committed)); then
  for f in "blueknight-$version-win64.zip" "blueknight-$version-setup.exe"; do
    same "$first/build-win/dist/$f" "$build/win/dist/$f"
  done
fi
if has web && ((committed)); then
  for f in "$first/build-web/site/"*; do same "$f" "$web/site/$(basename "$f")"; done
  extra=$(comm -13 <(ls "$first/build-web/site") <(ls "$web/site"))
  [[ -z "$extra" ]] || fail "the tests' site holds files the clone's does not: $extra"
  same "$first/dist/blueknight-$version-web.zip" "$web/blueknight-$version-web.zip"
fi
if ((failed)); then
  echo "downloads: FAILED"
  exit 1
fi
echo "downloads: every command wrote its downloads; $compared files the same byte for byte across two builds"
