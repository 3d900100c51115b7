// The rules the page's own input follows, handed to it from here so that
// they are written once: the keyboard's auto-repeat that a held touch
// control imitates (the key feed's, as the simulator repeats), the letter
// keys by their labels, which key the player's bindings make the full
// screen and whether a click or key chooses the pause menu's (the page's own
// to ask for), and the picture's size (page_fit.h), which page.js follows
// and the browser test holds it to. The page asks once the runtime is up
// (touch.js, page.js).
#include <emscripten.h>

#include <algorithm>

#include "platform/comfort/bindings.h"
#include "platform/comfort/comfort.h"
#include "platform/comfort/labels.h"
#include "platform/kit/kit.h"
#include "platform/web/page_fit.h"
#include "platform/session/keyfeed.h"

extern "C" {

// What a key (a set-1 code) is under the player's bindings: 0, or the
// platform's key it is (bindings.h's PlatformKey: 5 the full screen, which
// the page asks for inside the key's own event).
EMSCRIPTEN_KEEPALIVE int bkweb_key_platform(int code) {
  return int(routeKey(comfortBindings(), code).platform);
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

// The picture's size on the page (page_fit.h): its width in device pixels
// (which = 0), its height (1), 1 when the controls go beside it (2), 1 when
// it is a whole factor (3), 1 when the sharp scale would be larger (4). The
// room in CSS pixels; `controls` 0 without the touch controls.
EMSCRIPTEN_KEEPALIVE int bkweb_picture(int which, int w, int h, double width, double height,
                                       double dpr, int controls, double side, double below,
                                       int scale) {
  const PageRoom room{width, height, dpr, controls != 0, side, below};
  const PagePicture p = pagePicture(w, h, room, PictureScale(std::clamp(scale, 0, 2)));
  switch (which) {
    case 0:
      return p.width;
    case 1:
      return p.height;
    case 2:
      return p.beside;
    case 3:
      return p.whole;
    default:
      return p.sharpIsLarger;
  }
}

// Whether a click at (x, y) of the picture (x < 0: none), or else a press of
// the key `code` (set 1; as the display takes it, by itself or by its
// binding), would choose the pause menu's Full screen now: the page asks the
// browser for it inside the event, as only it may.
EMSCRIPTEN_KEEPALIVE int bkweb_menu_fullscreen(int x, int y, int code) {
  if (!comfortPaused()) return 0;
  PauseMenu m = comfortMenu();  // a copy: the menu itself moves when the game takes the event
  if (x >= 0) return menuClick(m, x, y, screenWidth(), screenHeight()) == MenuAsk::kFullscreen;
  MenuMove move;
  if (!menuMoveOfKey(code, move) && !menuMoveOfKey(routeKey(comfortBindings(), code).code, move))
    return 0;
  return menuMove(m, move) == MenuAsk::kFullscreen;
}

}  // extern "C"
