// The SDL backend's start and end.
#include "platform/sdl/backend.h"
#include "platform/system_backend.h"

#include <unistd.h>

#include <cstdio>

#include "platform/base/posix_clock.h"
#include "platform/sdl/internal.h"

namespace {
// The pause: the mixer's glide to silence before the device itself is
// paused, and the longest wait for an event (a signal ends the pause by
// then; the overlay's level bar goes about this late).
constexpr PauseTimes kPauseTimes{30 * kNsPerMs, 250, 0};
}  // namespace

SdlBackend::SdlBackend(const SdlOptions& options)
    : RealDisplay(kPauseTimes), options_(options), startRaw_(posixMonotonicNs()) {}

bool SdlBackend::start() {
  posixFineTimerSlack();
  // SIGINT and SIGTERM are the process's (platform/base/process.h), not a close.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "blueknight: cannot start SDL: %s\n", SDL_GetError());
    return false;
  }
  // Pads are welcome, not needed: without the subsystem there are none.
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  comfortStart();
  return true;
}

SdlBackend::~SdlBackend() {
  closeAudio();
  closePads();
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (wakeTimer_ >= 0) close(wakeTimer_);
  SDL_Quit();  // also gives the desktop its own mode back
}

std::unique_ptr<Backend> makeSdlBackend(const SdlOptions& options) {
  auto backend = std::make_unique<SdlBackend>(options);
  if (!backend->start()) return nullptr;
  return backend;
}

// On this system the SDL2 backend is the real one.
std::unique_ptr<Backend> makeSystemBackend(const DisplayOptions& options) {
  SdlOptions sdl;
  sdl.window = options.window;
  return makeSdlBackend(sdl);
}
