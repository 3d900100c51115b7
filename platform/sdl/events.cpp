// The SDL backend's events: the pump, the platform keys that are taken
// before the kit sees them (Alt+Enter), and key presses and releases as
// set-1 codes for the kit.
#include "platform/sdl/internal.h"

void SdlBackend::handleKey(const SDL_KeyboardEvent& key) {
  const SDL_Scancode sc = key.keysym.scancode;
  const bool enter = sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER;
  if (key.type == SDL_KEYDOWN && enter && (key.keysym.mod & KMOD_ALT)) {
    // Alt+Enter: the game never sees this Enter, nor its release.
    if (!key.repeat) toggleFullscreen();
    swallowEnterUp_ = true;
    return;
  }
  const int code = setOneCode(sc);
  if (code == 0) return;
  if (key.type == SDL_KEYDOWN) {
    kitKeyDown(code, key.repeat != 0, !isModifierKey(code));
  } else {
    if (enter && swallowEnterUp_) {
      swallowEnterUp_ = false;
      return;
    }
    kitKeyUp(code);
  }
}

void SdlBackend::pumpEvents() {
  if (!videoUp_) {
    SDL_PumpEvents();
    return;
  }
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    switch (ev.type) {
      case SDL_QUIT:
        kitWindowClosed();
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        handleKey(ev.key);
        break;
      case SDL_WINDOWEVENT:
        switch (ev.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            kitWindowClosed();
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            kitFocusLost();
            break;
          case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            updateFrameInterval();
            pending_ = true;
            break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_SHOWN:
            pending_ = true;
            break;
          default:
            break;
        }
        break;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        pending_ = true;
        break;
      default:
        break;
    }
  }
}
