// The SDL2 backend: the real window, keyboard and audio device.
#pragma once

#include <memory>

#include "platform/backend.h"

// Initialises SDL's event system only: video is opened by the first setMode
// and audio by openAudio, so a program that only plays sound needs no
// display. nullptr, with a message on standard error, when SDL cannot start.
std::unique_ptr<Backend> makeSdlBackend();
