// The game in a web page: the browser backend, then the game; when it ends
// the page is told, and offers another go.
#include "game/game.h"
#include "platform/backend.h"
#include "platform/web/backend.h"

int main() {
  static std::unique_ptr<Backend> backend = makeWebBackend();
  const int code = runOn(*backend, [] { return webPlay(gameMain, resetForNextRun); });
  webGameEnded(*backend, code);
  return code;
}
