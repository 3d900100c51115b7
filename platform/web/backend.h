// The browser backend: the page's canvas, keyboard and Web Audio, through
// the small JavaScript library beside it (library.js) and the page that
// loads the game (index.html).
#pragma once

#include <memory>

#include "platform/backend.h"

std::unique_ptr<Backend> makeWebBackend();

// Runs `game` on the installed browser backend with the recorder writing
// the trace and the recording into the page when it asks for them (?trace;
// the trace ends with the "exit" event); gives the exit code. A replay is
// watched in the viewer (comfort/viewer.h), the page's bar of its buttons
// shown meanwhile; `reset` puts the game back as a new process has it, for
// the viewer's runs from the start.
int webPlay(void (*game)(), void (*reset)());

// The page learns that the game has ended (it then offers another go).
void webGameEnded(Backend& backend, int code);
