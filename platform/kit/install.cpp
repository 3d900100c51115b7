// Installing the backend the kit runs on, and ending the program.
#include <functional>

#include "platform/kit/internal.h"
#include "platform/kit/kit.h"

namespace {
Backend* g_backend = nullptr;
}  // namespace

void installBackend(Backend* backend) {
  g_backend = backend;
  resetDesignedClock();
  resetKeyboard();
  if (backend) kitSetStartTime(backend->localTime());
  kitSetPixels(backend == nullptr || backend->showsPixels());
  resetScreen();
  homeTextCursor();
  takeKeysDueNow();  // key events due at the current time take effect at once
}

Backend* currentBackend() { return g_backend; }

int runOn(Backend& backend, const std::function<int()>& body) {
  installBackend(&backend);
  int code = 0;
  try {
    code = body();
  } catch (const ProgramEnd& end) {
    code = end.code;
  }
  installBackend(nullptr);
  return code;
}

void endProgram(int code) { throw ProgramEnd{code, false}; }

ProgramEnd playUntilEnd(void (*game)()) {
  try {
    game();
  } catch (const ProgramEnd& end) {
    return end;
  }
  return ProgramEnd{0, false};
}
