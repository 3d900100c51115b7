#!/bin/bash
# A game of the SDL backend with the keys and the pad moved, on a real X
# server:
#
#   boundgame.sh path/to/game_pad_tests
#
# Xvfb without a window manager; the test (tests/game/pad_game_test.cpp,
# BoundGame) starts the game with docs/playing.md's own keys in its
# settings.ini, types on the X server's keyboard with xdotool (WASD, J for
# the gun, Enter, Q) and plays SDL's virtual pad with A and B swapped (B
# fires, A ends the game); the game's recording, which holds the game's own
# codes, must replay in the simulator to its trace byte for byte.
# Exit 0: passed; 1: failed; 77: a tool is missing (only outside CI).
set -u -o pipefail

tests=${1:?usage: boundgame.sh path/to/game_pad_tests}

. "$(dirname "$0")/../support/xsession.sh"
need_tools Xvfb xdotool timeout
make_work "the test's output"
XS_LIFETIME=200

start_x 800 600 || { fail "no X server"; exit 1; }
BK_BOUND_GAME_X=1 timeout 180 "$tests" --gtest_filter='BoundGame.*' >"$work/test.out" 2>&1
status=$?
if ((status != 0)) || ! grep -q '^\[  PASSED  \] 1 test' "$work/test.out"; then
  sed 's/^/  /' "$work/test.out"
  fail "the game with the keys and the pad moved (status $status)"
fi
((failed == 0)) && echo "boundgame: passed"
exit $failed
