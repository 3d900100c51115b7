// The game on the real window, keyboard and audio device.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/options.h"
#include "platform/backend.h"
#include "platform/kit/kit.h"
#include "platform/base/paths.h"
#include "platform/base/portable.h"
#include "platform/base/printable.h"
#include "platform/base/process.h"
#include "platform/base/utf8.h"
#include "platform/comfort/viewer.h"
#include "platform/session/kept.h"
#include "platform/session/session.h"
#include "platform/system_backend.h"

namespace {

constexpr int kUsageError = 2;

// --help and --version: the text on standard output, and a failure when it
// could not be written (a closed or full output).
int print(const std::string& text) {
  std::string why;
  if (!writeStandardOutput(text, why)) {
    std::fprintf(stderr, "blueknight: cannot write to standard output: %s\n", why.c_str());
    return 1;
  }
  return 0;
}

// Every game the player plays is kept (kept.h), a replay not: it is one
// already. A folder that cannot be had or written is one warning.
void keepThisGame(SessionFiles& session) {
  std::string why;
  const std::string folder = keptGamesFolder(why);
  if (folder.empty()) {
    if (session.replay.empty())
      std::fprintf(stderr, "blueknight: no game is kept: %s\n", why.c_str());
    return;
  }
  for (const std::string& note : crashedGames(folder)) {
    std::fprintf(stderr, "blueknight: %s\n", note.c_str());
  }
  if (!session.replay.empty()) return;
  if (!startKeeping(folder, kitStartTime(), KeptBound{}, why)) {
    std::fprintf(stderr, "blueknight: %s\n", why.c_str());
    return;
  }
  session.keep = keepLine;
  keepOnCrash();
}

}  // namespace

int main(int argc, char** argv) {
  guardStandardStreams();
  GameOptions opts;
  std::string error;
  if (!parseGameArgs(programArguments(argc, argv), opts, error)) {
    std::fprintf(stderr, "blueknight: %s (blueknight --help lists the options)\n", error.c_str());
    return kUsageError;
  }
  if (opts.help || opts.version) attachParentConsole();  // Windows: the console it was started from
  if (opts.help) return print(gameUsage());
  if (opts.version) return print(gameVersion() + "\n");

  // The game reads its files from the working directory. A file the command
  // line names is the caller's, relative to where the game was started
  // (startSession resolves those of the session).
  startFolder();
  const std::string here = opts.dir.empty() ? executableDir() : std::string();
  int status = 0;
  if (!enterGameFolder(opts.dir, here.empty() ? here : findGameDir(here, BK_DATA_REL), error,
                       status)) {
    std::fprintf(stderr, "blueknight: %s\n", error.c_str());
    return status;
  }

  DisplayOptions display;
  display.window = opts.window;
  std::unique_ptr<Backend> backend = makeSystemBackend(display);
  if (!backend) return 1;
  installBackend(backend.get());
  keepThisGame(opts.session);
  if (!startSession(opts.session, error)) {
    dropKeeping();
    std::fprintf(stderr, "blueknight: %s\n", error.c_str());
    std::fflush(nullptr);
    std::_Exit(kUsageError);
  }
  // From here on a signal ends the game at its next look at the events, the
  // outputs written out. Before, nothing is written yet and the signal ends
  // the process as it is: a replay read from a FIFO waits for its writer.
  watchQuitSignals();
  // A replay is watched in the viewer: paused, fast, seeking, the same game.
  const ProgramEnd end =
      sessionReplays() ? viewReplay(*backend, gameMain, resetForNextRun) : playUntilEnd(gameMain);
  int code = end.code;
  // By itself, not by a closed window: the trace gets its "exit" event.
  if (!endSession(!end.stopped, code, error)) {
    std::fprintf(stderr, "blueknight: %s\n", error.c_str());
    if (code == 0) code = 1;
  }
  // A kept game that could not be written is only a warning.
  if (std::string warning; !finishKeeping(warning)) {
    std::fprintf(stderr, "blueknight: %s\n", warning.c_str());
  }
  // The game has released what it holds. The process ends here and the
  // system takes back the window and the audio device at once: an orderly
  // shutdown would first let the audio thread drain its buffers, some
  // 70 ms that a closed window must not wait. A backend that needs it lets
  // go first. A SIGINT or SIGTERM ends the process by that signal.
  backend->releaseForExit();
  endProcess(code);
}
