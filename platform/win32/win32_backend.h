// The Win32 backend: the real window, keyboard and audio device on Windows,
// written against the Windows API alone.
#pragma once

#include <memory>

#include "platform/backend.h"

// The window opens with the first setMode and the audio device with
// openAudio, so a program that only plays sound needs no window. With
// `window` the game display starts in a window rather than full screen.
std::unique_ptr<Backend> makeWin32Backend(bool window = false);
