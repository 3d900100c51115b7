#!/bin/bash
# A zip whose bytes depend only on what it holds:
#
#   tools/make-zip.sh ZIP DIR ENTRY...
#
# packs each ENTRY of DIR (a file or a folder, with all under it) into ZIP,
# the entries in byte order of their names, every one dated
# SOURCE_DATE_EPOCH (tools/source-date.sh) in UTC, folders and executables
# with mode 755 and other files 644, no owner or extra time fields. DIR is a
# staging folder of the caller's: its entries' dates and modes are set so.
set -euo pipefail
zip_file=${1:?usage: make-zip.sh ZIP DIR ENTRY...}
dir=${2:?usage: make-zip.sh ZIP DIR ENTRY...}
shift 2
(($#)) || { echo "usage: make-zip.sh ZIP DIR ENTRY..." >&2; exit 2; }
. "$(dirname "$0")/source-date.sh" "$(cd "$(dirname "$0")/.." && pwd)"
command -v zip >/dev/null || { echo "make-zip: zip is missing" >&2; exit 1; }
case "$zip_file" in /*) ;; *) zip_file=$PWD/$zip_file ;; esac
cd "$dir"
for entry in "$@"; do
  [[ -e "$entry" ]] || { echo "make-zip: no $entry in $dir" >&2; exit 1; }
  find "$entry" -type d -exec chmod 0755 {} +
  find "$entry" -type f -perm /111 -exec chmod 0755 {} +
  find "$entry" -type f ! -perm /111 -exec chmod 0644 {} +
  find "$entry" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
done
rm -f "$zip_file"
# zip stores local time: TZ is UTC here.
find "$@" | sort | zip -q -9 -X -@ "$zip_file"
