// The SDL2 backend: the real window, keyboard and audio device (the system
// backend on Linux).
#pragma once

#include <memory>

#include "platform/backend.h"

// How the real display starts; Alt+Enter still switches the game display
// between full screen and a window.
struct SdlOptions {
  bool window = false;  // the game display in a window rather than full screen
};

// Initialises SDL's event system only: video is opened by the first setMode
// and audio by openAudio, so a program that only plays sound needs no
// display. nullptr, with a message on standard error, when SDL cannot start.
std::unique_ptr<Backend> makeSdlBackend(const SdlOptions& options = {});
