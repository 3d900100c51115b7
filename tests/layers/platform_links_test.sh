#!/bin/bash
# tests/layers/platform_links.sh on builds of two tiny libraries: one in
# the caller's folder that calls a function defined by one in the callee's,
# as the platform's folders would. Each case says whether the check must
# pass or the line it must print.
#
#   platform_links_test.sh PLATFORM_LINKS CXX AR NM
set -uo pipefail
check=${1:?usage: platform_links_test.sh PLATFORM_LINKS CXX AR NM}
cxx=${2:?} ar=${3:?} nm=${4:?}
work=$(mktemp -d "${TMPDIR:-/tmp}/bk-links-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0

# lib DIR FOLDER NAME SOURCE: DIR/platform/FOLDER/libNAME.a from SOURCE.
lib() {
  mkdir -p "$1/platform/$2"
  printf '%s\n' "$4" >"$work/src.cpp"
  "$cxx" -c -o "$work/src.o" "$work/src.cpp" && "$ar" rc "$1/platform/$2/lib$3.a" "$work/src.o" ||
    { echo "FAIL: cannot build lib$3.a"; exit 1; }
}

# caller folder | callee folder | expected: ok, or what the report says
cases=(
  'comfort|kit|ok'
  'sdl|base|ok'
  'session|kit|ok'
  'win32|win32|ok'
  'kit|comfort|kit calls callee_comfort of comfort'
  'base|kit|base calls callee_kit of kit'
  'sound|session|sound calls callee_session of session'
  'sdl|web|sdl calls callee_web of web'
  'headless|win32|headless calls callee_win32 of win32'
  'core|kit|platform/core/, a folder this check does not know'
)
for c in "${cases[@]}"; do
  IFS='|' read -r caller callee want <<<"$c"
  dir="$work/build-$caller-$callee"
  lib "$dir" "$callee" callee "extern \"C\" int callee_$callee() { return 1; }"
  lib "$dir" "$caller" caller "extern \"C\" int callee_$callee(); extern \"C\" int caller() { return callee_$callee(); }"
  out=$(bash "$check" "test:$nm:$dir" 2>&1)
  rc=$?
  if [[ $want == ok ]]; then
    ((rc == 0)) || { echo "FAIL: $caller calling $callee was refused: $out"; failed=1; }
  elif ((rc != 1)) || ! grep -qF "$want" <<<"$out"; then
    echo "FAIL: $caller calling $callee: want status 1 and '$want', got $rc: $out"
    failed=1
  fi
done

# A build that made no platform library fails, unless it is one that is
# read only when it was built; an nm that is not there fails.
mkdir -p "$work/empty"
bash "$check" "test:$nm:$work/empty" >/dev/null 2>&1 && { echo "FAIL: a build with no library passed"; failed=1; }
bash "$check" "test:$nm:$work/empty:if-built" >/dev/null 2>&1 ||
  { echo "FAIL: a build not made, read if built, failed"; failed=1; }
bash "$check" "test:no-such-nm:$work/build-comfort-kit" >/dev/null 2>&1 &&
  { echo "FAIL: a build read with no nm passed"; failed=1; }

((failed == 0)) && echo "platform_links: every case as expected"
exit "$failed"
