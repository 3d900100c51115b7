// The game on the real window, keyboard and audio device.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/game.h"
#include "platform/backend.h"
#include "platform/kit.h"
#include "platform/sdl/backend.h"
#include "platform/session.h"

namespace {

constexpr int kUsageError = 2;

// The options of a run that keeps or replays itself (see platform/session.h).
bool parseArgs(const std::vector<std::string>& args, SessionFiles& files) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string error;
    const int taken = parseSessionOption(args, i, files, error);
    if (taken == 1) continue;
    if (taken == 0) error = "unknown option '" + args[i] + "'";
    std::fprintf(stderr, "blueknight: %s\nusage: blueknight [options]\n%s", error.c_str(),
                 sessionUsage());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  SessionFiles files;
  if (!parseArgs(std::vector<std::string>(argv + 1, argv + argc), files)) return kUsageError;
  std::unique_ptr<Backend> backend = makeSdlBackend();
  if (!backend) return 1;
  installBackend(backend.get());
  std::string error;
  if (!startSession(files, error)) {
    std::fprintf(stderr, "blueknight: %s\n", error.c_str());
    std::fflush(nullptr);
    std::_Exit(kUsageError);
  }
  int code = 0;
  bool ended = true;  // by itself, not by a closed window
  try {
    gameMain();
  } catch (const ProgramEnd& end) {
    code = end.code;
    ended = !end.stopped;
  }
  if (!endSession(ended, code, error)) {
    std::fprintf(stderr, "blueknight: %s\n", error.c_str());
    if (code == 0) code = 1;
  }
  // The game has released what it holds. The process ends here and the
  // system takes back the window and the audio device at once: an orderly
  // SDL shutdown would first let the audio thread drain its buffers, some
  // 70 ms that a closed window must not wait.
  std::fflush(nullptr);
  std::_Exit(code);
}
