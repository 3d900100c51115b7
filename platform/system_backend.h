// The backend of the system the program was built for: the real window,
// keyboard and audio device. The game and the kit demo start it without
// knowing which one it is.
#pragma once

#include <memory>

#include "platform/backend.h"

// How the real display starts; Alt+Enter still switches the game display
// between full screen and a window.
struct DisplayOptions {
  bool window = false;  // the game display in a window rather than full screen
};

// nullptr, with a message on standard error, when the system's display and
// input cannot be started.
std::unique_ptr<Backend> makeSystemBackend(const DisplayOptions& options = {});
