#!/bin/bash
# Keeps the folders in their order, the platform's folders in theirs, and
# SDL in its backend.
#
#   tools/check-layers.sh [ROOT]     ROOT: the source tree (default: this one)
#
# 1. Layers, bottom to top: platform < assets < sprite < actors < control <
#    game. A file of one layer includes headers of its own layer and of the
#    layers below it, never of a higher one, and nothing of tools/, tests/,
#    bench/ or fuzz/ (those may include anything).
# 2. SDL: no file of the game (the six layers and tools/sim, tools/make-assets,
#    tools/kitdemo) includes an SDL header, except the SDL backend itself,
#    platform/sdl/. Tests and benchmarks may use SDL as an oracle or a
#    yardstick.
# 3. The platform's own layers, bottom to top: base < kit < sound, session <
#    comfort < the backends (headless, sdl, win32, web). A file of one
#    includes platform headers of its own folder and of the layers below,
#    never of a higher one; sound and session stand side by side and include
#    nothing of each other, and no backend includes another's. The seam at
#    the top counts with the kit (backend.h, what the kit asks of a backend)
#    and with the backends (system_backend.h, which each of them makes).
#    A folder's internal.h is its own: no file outside the folder includes it.
# 4. Nothing but the seam stands directly in platform/, and every folder of
#    platform/ has its place in the order of 3: a folder the check does not
#    know is refused until it is given one here (platform_part).
#
# Prints every violation as file:line with what it includes and exits 1;
# exits 0 when there is none.
set -uo pipefail

root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}
if [ ! -d "$root" ]; then
  echo "check-layers: no such directory: $root" >&2
  exit 2
fi
cd "$root" || exit 2

layers=(platform assets sprite actors control game)
sdl_checked=(platform assets sprite actors control game tools/sim tools/make-assets tools/kitdemo)
sdl_backend_dirs=(platform/sdl/)
sdl_allowed=()  # files outside the backend let through for now: none
platform_order="base < kit < sound, session < comfort < headless, sdl, win32, web"
platform_seam=(platform/backend.h platform/system_backend.h)

rank_of() {
  local i
  for i in "${!layers[@]}"; do
    [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }
  done
  echo -1
}

sources_in() {
  [ -d "$1" ] || return 0
  find "$1" -type f \( -name '*.cpp' -o -name '*.cc' -o -name '*.c' -o -name '*.h' -o -name '*.hpp' \) |
    LC_ALL=C sort
}

# "line<TAB>header" for every #include of a file.
includes_of() {
  grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^>"]+[>"]' "$1" |
    sed -E 's/^([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"].*/\1\t\2/'
}

violations=0
files=0
report() {
  echo "$1"
  violations=$((violations + 1))
}

order="platform < assets < sprite < actors < control < game"
for layer in "${layers[@]}"; do
  own=$(rank_of "$layer")
  while IFS= read -r file; do
    files=$((files + 1))
    while IFS=$'\t' read -r line header; do
      [ -n "$line" ] || continue
      case "$header" in */*) ;; *) continue ;; esac
      top=${header%%/*}
      case "$top" in
        tools | tests | bench | fuzz)
          report "$file:$line: includes \"$header\": $layer/ may not include $top/ (only tools, tests, bench and fuzz may)"
          continue
          ;;
      esac
      rank=$(rank_of "$top")
      if [ "$rank" -gt "$own" ]; then
        report "$file:$line: includes \"$header\": $layer/ sits below $top/ and may not include it ($order)"
      fi
    done < <(includes_of "$file")
  done < <(sources_in "$layer")
done

# "rank name" of a platform path: the folder it belongs to and its place in
# the order; nothing for a path of no platform folder.
platform_part() {
  case "$1" in
    platform/backend.h) echo "1 kit" ;;
    platform/system_backend.h) echo "4 seam" ;;
    platform/base/*) echo "0 base" ;;
    platform/kit/*) echo "1 kit" ;;
    platform/sound/*) echo "2 sound" ;;
    platform/session/*) echo "2 session" ;;
    platform/comfort/*) echo "3 comfort" ;;
    platform/headless/* | platform/sdl/* | platform/win32/* | platform/web/*)
      local rest=${1#platform/}
      echo "4 ${rest%%/*}"
      ;;
  esac
}

while IFS= read -r file; do
  case "$file" in
    platform/*/*) ;;
    *)
      seam=0
      for f in "${platform_seam[@]}"; do [ "$file" = "$f" ] && seam=1; done
      [ "$seam" -eq 1 ] ||
        report "$file:1: stands directly in platform/, where only the seam (${platform_seam[*]}) stands; it belongs in a folder by its job"
      ;;
  esac
  read -r own_rank own_name <<<"$(platform_part "$file")"
  if [ -z "${own_rank:-}" ] && [ "$file" != "${file#platform/*/}" ]; then
    folder=${file#platform/}
    folder=${folder%%/*}
    case " ${unknown_folders:-} " in
      *" $folder "*) ;;
      *)
        unknown_folders="${unknown_folders:-} $folder"
        report "$file:1: platform/$folder/ has no place in the platform's order ($platform_order): give it one in tools/check-layers.sh (platform_part) before it is built on"
        ;;
    esac
  fi
  while IFS=$'\t' read -r line header; do
    [ -n "$line" ] || continue
    case "$header" in platform/*) ;; *) continue ;; esac
    case "$header" in
      platform/*/internal.h)
        case "$file" in
          "${header%internal.h}"*) ;;
          *) report "$file:$line: includes \"$header\": the internal header of ${header%/internal.h}/ is its files' own" ;;
        esac
        ;;
    esac
    read -r rank name <<<"$(platform_part "$header")"
    if [ -z "${rank:-}" ] && [ "$header" != "${header#platform/*/}" ]; then
      report "$file:$line: includes \"$header\": platform/$(echo "${header#platform/}" | cut -d/ -f1)/ has no place in the platform's order ($platform_order)"
      continue
    fi
    [ -n "${own_rank:-}" ] || continue
    [ -n "${rank:-}" ] || continue
    if [ "$rank" -gt "$own_rank" ]; then
      report "$file:$line: includes \"$header\": platform/$own_name/ sits below platform/$name/ and may not include it ($platform_order)"
    elif [ "$rank" -eq "$own_rank" ] && [ "$name" != "$own_name" ] && [ "$name" != seam ] &&
         [ "$own_name" != seam ]; then
      report "$file:$line: includes \"$header\": platform/$own_name/ and platform/$name/ stand side by side and include nothing of each other ($platform_order)"
    fi
  done < <(includes_of "$file")
done < <(sources_in platform)

# Outside the platform too, a folder's internal header is its own, and a
# platform folder with no place in the order is not built on.
for dir in "${layers[@]}" tools tests bench fuzz; do
  [ "$dir" = platform ] && continue
  while IFS= read -r file; do
    while IFS=$'\t' read -r line header; do
      case "$header" in
        platform/*/internal.h)
          report "$file:$line: includes \"$header\": the internal header of ${header%/internal.h}/ is its files' own"
          ;;
        platform/*/*)
          [ -n "$(platform_part "$header")" ] ||
            report "$file:$line: includes \"$header\": platform/$(echo "${header#platform/}" | cut -d/ -f1)/ has no place in the platform's order ($platform_order)"
          ;;
      esac
    done < <(includes_of "$file")
  done < <(sources_in "$dir")
done

in_sdl_backend() {
  local d f
  for d in "${sdl_backend_dirs[@]}"; do
    case "$1" in "$d"*) return 0 ;; esac
  done
  for f in "${sdl_allowed[@]}"; do
    [ "$1" = "$f" ] && return 0
  done
  return 1
}

for dir in "${sdl_checked[@]}"; do
  while IFS= read -r file; do
    in_sdl_backend "$file" && continue
    while IFS=$'\t' read -r line header; do
      [ -n "$line" ] || continue
      case "$header" in
        SDL*.h | SDL2/*)
          report "$file:$line: includes <$header>: SDL belongs to the SDL backend (platform/sdl/); go through platform/backend.h"
          ;;
      esac
    done < <(includes_of "$file")
  done < <(sources_in "$dir")
done

if [ "$violations" -gt 0 ]; then
  echo "check-layers: $violations include(s) out of place" >&2
  exit 1
fi
echo "check-layers: the $files files of the six layers include downwards only, the platform's folders too; SDL stays in its backend"
