// The game on the real window, keyboard and audio device.
#include "game/game.h"
#include "platform/backend.h"
#include "platform/kit.h"
#include "platform/sdl_backend.h"

int main() {
  std::unique_ptr<Backend> backend = makeSdlBackend();
  if (!backend) return 1;
  installBackend(backend.get());
  int code = 0;
  try {
    gameMain();
  } catch (const ProgramEnd& end) {
    code = end.code;
  }
  installBackend(nullptr);
  return code;
}
