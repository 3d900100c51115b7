// The game on the real window, keyboard and audio device.
#include <cstdio>
#include <cstdlib>

#include "game/game.h"
#include "platform/backend.h"
#include "platform/kit.h"
#include "platform/sdl/backend.h"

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
  // The game has released what it holds. The process ends here and the
  // system takes back the window and the audio device at once: an orderly
  // SDL shutdown would first let the audio thread drain its buffers, some
  // 70 ms that a closed window must not wait.
  std::fflush(nullptr);
  std::_Exit(code);
}
