// The game in a web page: the browser backend, then the game; when it ends
// the page is told, and offers another go.
#include "game/game.h"
#include "platform/kit.h"
#include "platform/web/backend.h"

int main() {
  static std::unique_ptr<Backend> backend = makeWebBackend();
  installBackend(backend.get());
  int code = 0;
  try {
    gameMain();
  } catch (const ProgramEnd& end) {
    code = end.code;
  }
  webGameEnded(*backend, code);
  return code;
}
