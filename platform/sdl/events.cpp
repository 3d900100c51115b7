// The SDL backend's events: the pump, the platform keys that are taken
// before the kit sees them (Alt+Enter, and those of comfort.h: P and Pause,
// M, - and =, F11), the pause, and key presses and releases as set-1 codes
// for the kit.
#include "platform/comfort/gamepad.h"
#include "platform/comfort/pause.h"
#include "platform/base/posix_clock.h"
#include "platform/base/process.h"
#include "platform/sdl/internal.h"

namespace {
// While paused, the longest wait for an event: the overlay's level bar is
// taken away about this late.
constexpr int kPausedWaitMs = 250;
// The mixer's glide to silence, before the device itself is paused.
constexpr int64_t kFadeOutNs = 30 * kNsPerMs;
}  // namespace

bool SdlBackend::platformKey(PlatformKey key, bool repeat) {
  const PlatformAsk ask = comfortPlatformKey(key, repeat, posixMonotonicNs());
  // The pause draws its own frames: nothing is left pending for it.
  if (key == PlatformKey::kPause) return ask == PlatformAsk::kPause;
  if (ask == PlatformAsk::kFullscreen) toggleFullscreen();
  presents_.pending = true;
  return false;
}

void SdlBackend::handleKey(const SDL_KeyboardEvent& key) {
  const SDL_Scancode sc = key.keysym.scancode;
  const bool enter = sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER;
  if (key.type == SDL_KEYDOWN && enter && (key.keysym.mod & KMOD_ALT)) {
    if (altEnterPressed(altEnter_, key.repeat != 0)) toggleFullscreen();
    return;
  }
  const PlatformKey platform = platformKeyOfScancode(sc);
  if (platform != PlatformKey::kNone) {  // neither the press nor the release reaches the kit
    if (key.type == SDL_KEYDOWN && platformKey(platform, key.repeat != 0)) runPaused();
    return;
  }
  const int code = setOneCode(sc);
  if (code == 0) return;
  if (key.type == SDL_KEYDOWN) {
    if (enter && altEnterPlainPress(altEnter_, key.repeat != 0)) return;
    kitKeyDown(code, key.repeat != 0, !isModifierKey(code));
  } else {
    if (enter && altEnterReleased(altEnter_)) return;
    kitKeyUp(code);
  }
}

void SdlBackend::pumpEvents() {
  // SIGINT or SIGTERM: the game ends as by the close button, and the process
  // then by the signal (endProcess).
  if (quitSignal() != 0) kitWindowClosed();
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
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            hadFocus_ = true;
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            kitFocusLost();
            padReleaseAll();
            if (hadFocus_ && !changingMode_) runPaused();
            break;
          case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            updateFrameInterval();
            presents_.pending = true;
            break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_SHOWN:
            presents_.pending = true;
            break;
          default:
            break;
        }
        break;
      case SDL_CONTROLLERDEVICEADDED:
      case SDL_CONTROLLERDEVICEREMOVED:
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
      case SDL_CONTROLLERAXISMOTION: {
        bool start = false;
        handlePadEvent(ev, start);
        if (start) runPaused();
        break;
      }
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        presents_.pending = true;
        break;
      default:
        break;
    }
  }
  padRepeats(posixMonotonicNs());  // a pad's held keys repeat as the keyboard's do
}

void SdlBackend::handlePausedEvent(const SDL_Event& ev, bool& resume) {
  switch (ev.type) {
    case SDL_QUIT:
      kitWindowClosed();  // outside a wait it is held back: go on to the next
      resume = true;
      break;
    case SDL_KEYDOWN: {
      const SDL_Scancode sc = ev.key.keysym.scancode;
      const bool enter = sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER;
      if (enter && (ev.key.keysym.mod & KMOD_ALT)) {
        if (altEnterPressed(altEnter_, ev.key.repeat != 0)) toggleFullscreen();
      } else if (platformKey(platformKeyOfScancode(sc), ev.key.repeat != 0)) {
        resume = true;
      }
      break;  // any other key waits for the game to go on
    }
    case SDL_MOUSEBUTTONDOWN:
      resume = true;
      break;
    case SDL_WINDOWEVENT:
      if (ev.window.event == SDL_WINDOWEVENT_CLOSE) {
        kitWindowClosed();  // likewise
        resume = true;
      }
      if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) hadFocus_ = true;
      presents_.pending = true;
      break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN: {
      bool start = false;
      SDL_Event only = ev;
      // Only Start counts while paused; the pad's other buttons are not
      // passed on (their releases are, harmlessly, once the game goes on).
      if (ev.type == SDL_CONTROLLERBUTTONDOWN && ev.cbutton.button != SDL_CONTROLLER_BUTTON_START)
        break;
      handlePadEvent(only, start);
      if (start) resume = true;
      break;
    }
    default:
      break;
  }
}

void SdlBackend::runPaused() {
  PauseCalls calls{};
  calls.self = this;
  calls.realNs = [](void*) { return posixMonotonicNs(); };
  calls.waitForEvents = [](void* b, int ms) {
    return static_cast<SdlBackend*>(b)->waitPausedEvents(ms);
  };
  calls.holdDevice = [](void* self, bool hold) {
    auto* b = static_cast<SdlBackend*>(self);
    if (b->audio_) SDL_PauseAudioDevice(b->audio_, hold ? 1 : 0);
  };
  calls.present = [](void* b) { static_cast<SdlBackend*>(b)->present(); };
  calls.presentDue = [](void* b) {
    return shownFrameStale(static_cast<SdlBackend*>(b)->presents_, posixMonotonicNs());
  };
  calls.resumed = [](void* self, int64_t began) {
    auto* b = static_cast<SdlBackend*>(self);
    b->startRaw_ += posixMonotonicNs() - began;
    presentsAfterPause(b->presents_);
  };
  // A SIGINT or SIGTERM ends a paused game too, at the latest when a wait
  // runs out.
  calls.quitAsked = [](void*) { return quitSignal() != 0; };
  runPause(calls, {kFadeOutNs, kPausedWaitMs, 0});
}

bool SdlBackend::waitPausedEvents(int ms) {
  bool resume = false;
  SDL_Event ev;
  if (SDL_WaitEventTimeout(&ev, ms)) {
    handlePausedEvent(ev, resume);
    while (!resume && SDL_PollEvent(&ev)) handlePausedEvent(ev, resume);
  }
  return resume;
}
