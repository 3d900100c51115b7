#!/bin/bash
# The date every download is stamped with, so that two builds of one commit
# give the same bytes (https://reproducible-builds.org/specs/source-date-epoch/):
# SOURCE_DATE_EPOCH as given, else the last commit's date when ROOT is a git
# checkout of its own, else the date of packaging/changelog's last entry.
# Sourced by the build scripts:  . tools/source-date.sh ROOT
# and exported, with TZ=UTC (a zip's dates are local time) and LC_ALL=C
# (sorted lists). Run as  bash tools/source-date.sh ROOT --write FILE  it
# writes the date into FILE when FILE does not hold it yet (a build's
# dependency: what is dated by it is made again when the date moves).
bk_source_date() {
  local root=$1 top
  if [[ -n "${SOURCE_DATE_EPOCH:-}" ]]; then
    [[ "$SOURCE_DATE_EPOCH" =~ ^[0-9]+$ ]] ||
      { echo "source-date: SOURCE_DATE_EPOCH='$SOURCE_DATE_EPOCH' is not a number of seconds" >&2; return 1; }
    return 0
  fi
  # A copy inside another repository's work tree is no checkout of its own.
  top=$(git -C "$root" rev-parse --show-toplevel 2>/dev/null) || top=
  if [[ -n "$top" && "$(cd "$top" && pwd -P)" == "$(cd "$root" && pwd -P)" ]]; then
    SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null) || SOURCE_DATE_EPOCH=
  fi
  if [[ -z "${SOURCE_DATE_EPOCH:-}" ]]; then
    SOURCE_DATE_EPOCH=$(sed -n 's/^ -- .*>  //p' "$root/packaging/changelog" | head -n1 | date -f - +%s) ||
      { echo "source-date: no date in $root/packaging/changelog" >&2; return 1; }
  fi
}
bk_source_date "${1:?usage: . tools/source-date.sh ROOT}" || exit 1
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C
if [[ "${2:-}" == --write ]]; then
  bk_file=${3:?usage: bash tools/source-date.sh ROOT --write FILE}
  [[ "$(cat "$bk_file" 2>/dev/null)" == "$SOURCE_DATE_EPOCH" ]] || echo "$SOURCE_DATE_EPOCH" >"$bk_file"
  exit 0
fi
