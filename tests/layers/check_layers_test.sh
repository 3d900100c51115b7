#!/bin/bash
# tools/check-layers.sh on one-file trees: each case writes a file with one
# include and says whether the check must refuse it, and then the file:line
# it must name.
set -uo pipefail
check=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/bk-layers-XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0

# file | include line | expected: ok, or the file:line the report names
cases=(
  'sprite/s.cpp|#include "platform/kit/kit.h"|ok'
  'sprite/s.cpp|#include "actors/actor.h"|sprite/s.cpp:2'
  'actors/a.h|#include <game/game.h>|actors/a.h:2'
  'control/c.cpp|  #  include "control/control.h"|ok'
  'platform/p.cpp|#include "assets/assets.h"|platform/p.cpp:2'
  'assets/b.cpp|#include "tests/support/sim_support.h"|assets/b.cpp:2'
  'game/g.cpp|#include "control/control.h"|ok'
  'game/g.cpp|#include <SDL.h>|game/g.cpp:2'
  'platform/kit/kit.cpp|#include <SDL2/SDL.h>|platform/kit/kit.cpp:2'
  'platform/sdl/events.cpp|#include <SDL.h>|ok'
  'platform/sdl/window.cpp|#include <SDL_syswm.h>|ok'
  'platform/web/backend.cpp|#include <SDL.h>|platform/web/backend.cpp:2'
  'tools/sim/main.cpp|#include "SDL.h"|tools/sim/main.cpp:2'
  'tools/sim/main.cpp|#include "game/game.h"|ok'
  'tests/t.cpp|#include <SDL.h>|ok'
  'bench/b.cpp|#include "game/game.h"|ok'
  # The platform's own layers: base < kit < sound, session < comfort < backends.
  'platform/base/b.cpp|#include "platform/kit/kit.h"|platform/base/b.cpp:2'
  'platform/base/b.h|#include "platform/base/files.h"|ok'
  'platform/kit/k.cpp|#include "platform/session/session.h"|platform/kit/k.cpp:2'
  'platform/kit/k.cpp|#include "platform/backend.h"|ok'
  'platform/kit/k.cpp|#include "platform/system_backend.h"|platform/kit/k.cpp:2'
  'platform/sound/s.cpp|#include "platform/session/keyfeed.h"|platform/sound/s.cpp:2'
  'platform/session/s.cpp|#include "platform/sound/fsound.h"|platform/session/s.cpp:2'
  'platform/session/s.cpp|#include "platform/kit/kit.h"|ok'
  'platform/comfort/c.cpp|#include "platform/sound/fsound.h"|ok'
  'platform/comfort/c.cpp|#include "platform/headless/headless.h"|platform/comfort/c.cpp:2'
  'platform/sdl/e.cpp|#include "platform/win32/keys.h"|platform/sdl/e.cpp:2'
  'platform/headless/h.cpp|#include "platform/web/backend.h"|platform/headless/h.cpp:2'
  'platform/web/w.cpp|#include "platform/comfort/pause.h"|ok'
  'platform/win32/w.cpp|#include "platform/system_backend.h"|ok'
  # A folder's internal header is its own.
  'platform/sdl/w.cpp|#include "platform/sdl/internal.h"|ok'
  'platform/web/w.cpp|#include "platform/kit/internal.h"|platform/web/w.cpp:2'
  'tests/t.cpp|#include "platform/sdl/internal.h"|tests/t.cpp:2'
  # Only the seam stands directly in platform/.
  'platform/backend.h|#include "platform/kit/kit.h"|ok'
  'platform/extra.cpp|#include "platform/kit/kit.h"|platform/extra.cpp:1'
  # Every platform folder has its place: one the check does not know is
  # refused, whatever it includes, and so is what includes it.
  'platform/newcore/c.cpp|#include "platform/kit/kit.h"|platform/newcore/c.cpp:1'
  'platform/newcore/c.h|#include <SDL.h>|platform/newcore/c.h:1'
  'platform/newcore/c.cpp|#include "platform/web/backend.h"|platform/newcore/c.cpp:1'
  'platform/kit/k.cpp|#include "platform/newcore/core.h"|platform/kit/k.cpp:2'
  'game/g.cpp|#include "platform/newcore/core.h"|game/g.cpp:2'
)

for c in "${cases[@]}"; do
  IFS='|' read -r file include want <<<"$c"
  tree="$work/tree"
  rm -rf "$tree"
  mkdir -p "$tree/$(dirname "$file")"
  printf '// one include\n%s\n' "$include" >"$tree/$file"
  out=$(bash "$check" "$tree" 2>&1)
  rc=$?
  if [ "$want" = ok ]; then
    if [ "$rc" -ne 0 ]; then
      echo "FAIL: $file with '$include' was refused: $out"
      failed=1
    fi
  elif [ "$rc" -ne 1 ] || ! grep -q "^$want: " <<<"$out"; then
    echo "FAIL: $file with '$include': want status 1 and a line naming $want, got $rc: $out"
    failed=1
  fi
done

# A missing tree is an error of its own, not a pass.
if bash "$check" "$work/none" >/dev/null 2>&1; then
  echo "FAIL: a missing tree passed"
  failed=1
fi

[ "$failed" -eq 0 ] && echo "check-layers: every case as expected"
exit "$failed"
