// The SDL backend's events, in the display's words (real_display.h): the
// pump, the pause's wait, and each event of SDL's as a SystemEvent. What
// they mean (the platform keys, Alt+Enter, the pause, the focus) is the
// display's business.
#include "platform/comfort/labels.h"
#include "platform/sdl/internal.h"

namespace {

bool isEnter(SDL_Scancode sc) { return sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER; }

}  // namespace

void SdlBackend::translate(const SDL_Event& ev) {
  switch (ev.type) {
    case SDL_QUIT:
      post(closeEvent());
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const SDL_KeyboardEvent& k = ev.key;
      const bool down = k.type == SDL_KEYDOWN, repeat = k.repeat != 0;
      const SDL_Scancode sc = k.keysym.scancode;
      if (sc == SDL_SCANCODE_PAUSE) {
        post(pauseKeyEvent(down, repeat));
      } else {
        // Both Enters give one code; Alt matters only to them.
        // A letter key by its label on the player's layout (labels.h).
        const int label = k.keysym.sym >= 0x20 && k.keysym.sym < 0x7F ? int(k.keysym.sym) : 0;
        post(keyEvent(labelledKeyCode(setOneCode(sc), label), down, repeat,
                      isEnter(sc) && (k.keysym.mod & KMOD_ALT)));
      }
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
      // In the picture's own pixels: the renderer's logical size maps them.
      post(clickEvent(
          ev.button.x, ev.button.y,
          ev.button.which == SDL_TOUCH_MOUSEID ? InputDevice::kTouch : InputDevice::kMouse));
      break;
    case SDL_MOUSEMOTION:
      if (ev.motion.xrel != 0 || ev.motion.yrel != 0) post(pointerEvent());
      break;
    case SDL_WINDOWEVENT:
      switch (ev.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          post(closeEvent());
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          post(focusEvent(true));
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          post(focusEvent(false));
          break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
          updateFrameInterval();
          post(staleEvent());
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
          post(staleEvent());
          break;
        default:
          break;
      }
      break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
      translatePad(ev);
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      post(staleEvent());
      break;
    default:
      break;
  }
}

void SdlBackend::pumpSystem() {
  if (!videoUp_) {
    SDL_PumpEvents();
    return;
  }
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) translate(ev);
}

void SdlBackend::waitForEvents(int ms) {
  SDL_Event ev;
  if (SDL_WaitEventTimeout(&ev, ms)) translate(ev);
  pumpSystem();
}
