// The game in a web page: the browser backend, then the game; when it ends
// the page is told, and offers another go. The page starts it as the
// command line would: no argument for a game, --replay FILE for a replay
// of a recording the page wrote into the program's files.
#include <cstdio>
#include <string>
#include <vector>

#include "game/game.h"
#include "platform/backend.h"
#include "platform/base/printable.h"
#include "platform/web/backend.h"

namespace {

// The replay the arguments name ("" for none); false with the message.
bool parseWebArgs(const std::vector<std::string>& args, std::string& replay, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--replay") {
      error = "unexpected argument '" + printable(args[i]) + "'";
      return false;
    }
    if (i + 1 >= args.size() || args[i + 1].empty()) {
      error = "option --replay needs a file name";
      return false;
    }
    replay = args[++i];
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  static std::unique_ptr<Backend> backend = makeWebBackend();
  static std::vector<std::string> args(argv + 1, argv + argc);
  const int code = runOn(*backend, [] {
    std::string replay, error;
    if (!parseWebArgs(args, replay, error)) {
      std::fprintf(stderr, "blueknight: %s\n", error.c_str());
      return 2;
    }
    return webPlay(gameMain, resetForNextRun, replay);
  });
  webGameEnded(*backend, code);
  return code;
}
