// The browser backend: the page's canvas, keyboard and Web Audio, through
// the small JavaScript library beside it (library.js) and the page that
// loads the game (index.html).
#pragma once

#include <memory>
#include <string>

#include "platform/backend.h"

std::unique_ptr<Backend> makeWebBackend();

// Runs `game` on the installed browser backend with the recorder writing
// the trace and the recording into the page when it asks for them (?trace;
// the trace ends with the "exit" event); gives the exit code. With
// `replay` (a key script's path) the game plays it, as --replay does,
// watched in the viewer (comfort/viewer.h), the page's bar of its buttons
// shown meanwhile; `reset` puts the game back as a new process has it, for
// the viewer's runs from the start. A script that cannot be read or is
// malformed is refused with its message on standard error and status 2, no
// game played.
int webPlay(void (*game)(), void (*reset)(), const std::string& replay);

// The page learns that the game has ended (it then offers another go).
void webGameEnded(Backend& backend, int code);
