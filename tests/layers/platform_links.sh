#!/bin/bash
# The built platform libraries call downwards only, as their includes do:
# no function a library needs is defined in a library of a higher layer
# (base < kit < sound, session < comfort < the backends), nor in one beside
# it (sound and session; one backend and another). So no two platform
# folders call each other. Every build is read with its own nm: the native
# one, and the cross builds the native one made (Windows with mingw-w64,
# arm64, the browser's with emscripten).
#
#   platform_links.sh BUILD...
#
# BUILD is NAME:NM:DIR, or NAME:NM:DIR:if-built. Every library under
# DIR/platform/ is read, each one standing for the platform folder it was
# built in (platform/win32/ makes three: the backend, its keys and its pads);
# a library of a folder this check does not know is a failure, and so is a
# build that made none, unless it is marked if-built (the browser's is made
# by its own tests).
set -uo pipefail
rank() {
  case "$1" in
    base) echo 0 ;;
    kit) echo 1 ;;
    sound | session) echo 2 ;;
    comfort) echo 3 ;;
    headless | sdl | win32 | web) echo 4 ;;
    *) echo - ;;
  esac
}
(($# > 0)) || { echo "usage: platform_links.sh NAME:NM:DIR[:if-built]..." >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/bk-links-XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
summary=()
for build in "$@"; do
  IFS=: read -r name nm dir optional <<<"$build"
  if [[ ! -d $dir/platform ]] || [[ -z $(find "$dir/platform" -name 'lib*.a' -print -quit) ]]; then
    if [[ ${optional:-} == if-built ]]; then
      summary+=("$name: not built")
      continue
    fi
    echo "platform_links: the $name build made no platform library under $dir/platform" >&2
    failed=1
    continue
  fi
  if ! command -v "$nm" >/dev/null; then
    echo "platform_links: no $nm to read the $name build" >&2
    failed=1
    continue
  fi
  : >"$work/defs"
  : >"$work/uses"
  count=0
  while IFS= read -r lib; do
    rel=${lib#"$dir/platform/"}
    folder=${rel%%/*}
    r=$(rank "$folder")
    if [[ $r == - ]]; then
      echo "platform_links: $name: $rel is built in platform/$folder/, a folder this check does not know; give it its layer here and in tools/check-layers.sh" >&2
      failed=1
      continue
    fi
    # Strong definitions only: inline functions and templates (weak) are
    # everyone's.
    if ! "$nm" -g --defined-only "$lib" >"$work/nm.out" 2>"$work/nm.err" ||
       ! "$nm" -u "$lib" >"$work/nmu.out" 2>>"$work/nm.err"; then
      echo "platform_links: $name: $nm cannot read $rel: $(head -c 300 "$work/nm.err")" >&2
      failed=1
      continue
    fi
    awk -v n="$folder" -v r="$r" 'NF == 3 && $2 ~ /^[TDBR]$/ { print $3, n, r }' "$work/nm.out" >>"$work/defs"
    awk -v n="$folder" -v r="$r" '$1 == "U" { print $2, n, r }' "$work/nmu.out" >>"$work/uses"
    count=$((count + 1))
  done < <(find "$dir/platform" -name 'lib*.a' | LC_ALL=C sort)
  [[ -s $work/defs ]] || { echo "platform_links: $name: no definitions read at all" >&2; failed=1; }
  out=$(awk 'NR == FNR { def[$1] = $2; rank[$1] = $3; next }
             ($1 in def) && def[$1] != $2 && rank[$1] >= $3 {
               print $2 " calls " $1 " of " def[$1]
             }' "$work/defs" "$work/uses" | LC_ALL=C sort -u)
  if [[ -n $out ]]; then
    echo "$out" | c++filt | sed "s/^/$name: /"
    echo "platform_links: $name: a platform library calls upwards or sideways" >&2
    failed=1
  fi
  summary+=("$name: $count libraries")
done
((failed == 0)) || exit 1
printf -v said '%s, ' "${summary[@]}"
echo "platform_links: downwards only (${said%, })"
