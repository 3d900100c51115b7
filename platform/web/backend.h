// The browser backend: the page's canvas, keyboard and Web Audio, through
// the small JavaScript library beside it (library.js) and the page that
// loads the game (index.html).
#pragma once

#include <memory>

#include "platform/backend.h"

std::unique_ptr<Backend> makeWebBackend();

// The page learns that the game has ended (it then offers another go).
void webGameEnded(Backend& backend, int code);
