// The rules the page's own input follows, handed to it from here so that
// they are written once: the gamepad's buttons and stick (gamepad.h, read
// through the Gamepad API's standard mapping) and the keyboard's auto-repeat
// that a held touch control imitates (the key feed's, as the simulator
// repeats), and the letter keys by their labels. The page asks once the runtime is up (touch.js,
// pads.js).
#include <emscripten.h>

#include "platform/comfort/gamepad.h"
#include "platform/comfort/labels.h"
#include "platform/session/keyfeed.h"

namespace {

// The standard mapping's buttons: 0-3 the face buttons (bottom, right, left,
// top), 4 and 5 the shoulders, 8 back, 9 start, 10 and 11 the stick
// presses, 12-15 the d-pad, 16 the home button; the triggers (6, 7) and the
// rest are the others.
PadButton standardButton(int index) {
  // clang-format off
  switch (index) {
    case 0: return PadButton::kA;
    case 1: return PadButton::kB;
    case 2: return PadButton::kX;
    case 3: return PadButton::kY;
    case 8: return PadButton::kBack;
    case 9: return PadButton::kStart;
    case 12: return PadButton::kUp;
    case 13: return PadButton::kDown;
    case 14: return PadButton::kLeft;
    case 15: return PadButton::kRight;
    case 4: return PadButton::kLB;
    case 5: return PadButton::kRB;
    case 10: return PadButton::kLS;
    case 11: return PadButton::kRS;
    case 16: return PadButton::kGuide;
    default: return PadButton::kOther;
  }
  // clang-format on
}

}  // namespace

extern "C" {

// The key of the standard mapping's button `index`; 0 for the pause.
EMSCRIPTEN_KEEPALIVE int bkweb_pad_key(int index) { return padKeyOf(standardButton(index)); }

// The left stick (axes 0 and 1) presses a direction beyond this much of 32767
// (which = 0) and lets go of it under this much (which = 1).
EMSCRIPTEN_KEEPALIVE int bkweb_pad_stick(int which) {
  return which == 0 ? kStickPress : kStickRelease;
}

// A held key's first repeat comes this many ms after the press (which = 0),
// the next ones this many ms apart (which = 1).
EMSCRIPTEN_KEEPALIVE int bkweb_key_repeat(int which) {
  return which == 0 ? kDefaultRepeatDelayMs : kDefaultRepeatIntervalMs;
}

// A key's code: a letter key by its label (labels.h), the character the
// layout gives it (0: none), any other key by its place's code.
EMSCRIPTEN_KEEPALIVE int bkweb_labelled_key(int place, int label) {
  return labelledKeyCode(place, label);
}

}  // extern "C"
