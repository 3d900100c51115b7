/*
 * Plays one recorded key script and prints a single summary line. runVerify loads the script into
 * cfg and gives playGame a callback, through which Summary takes the trace lines into the hash,
 * the game count and the last time seen. The line is put together only after playGame has
 * returned.
 */
#include "tools/sim/verify.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/portable.h"
#include "platform/base/printable.h"
#include "platform/base/process.h"
#include "platform/base/sha256.h"
#include "platform/session/keyscript.h"
#include "tools/sim/play.h"

namespace {

// What the summary counts, line by line of the trace.
struct Summary {
  Sha256 sum;
  int64_t lastMs = 0;
  int games = 0;
  bool inGame = false;
  bool dropStop = false;  // the run ended at its note: no "stop" line of ours

  void take(const std::string& line) {
    // Leaves before the hash and lastMs are touched, so the dropped line has no effect on the
    // summary.
    if (dropStop && line.find("\"ev\":\"stop\"") != std::string::npos) return;
    sum.add(line);
    // {"t":MS,...
    int64_t ms = 0;
    // The digits start at index 5, after the five bytes {"t": and end at the comma, so {"t":1250,
    // gives 1250.
    for (size_t i = 5; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
      ms = ms * 10 + (line[i] - '0');
    }
    lastMs = ms;
    // A game is the opponents' turns from the first to the prompt after it.
    if (line.find("\"ev\":\"turn\"") != std::string::npos) {
      // Only the first turn after a prompt counts: turn, turn, prompt, turn makes two games, the
      // second counted even if it never ends.
      if (!inGame) ++games;
      inGame = true;
    } else if (line.find("\"text\":\"Play once more?\"") != std::string::npos) {
      inGame = false;
    }
  }
};

}  // namespace

int runVerify(SimConfig& cfg) {
  startFolder();
  std::string path = cfg.verifyPath, error;
  if (!fromStartFolder(path, "--verify", error)) return simFail(error);
  std::string text, why;
  if (!readKeyScriptText(path, text, why)) {
    return simFail("cannot read recording '" + printable(cfg.verifyPath) + "' (--verify): " + why);
  }
  const std::string source = cfg.verifyPath == "-" ? "(standard input)" : printable(cfg.verifyPath);
  if (!loadKeyScript(text, source, cfg, error)) return simFail(error);
  const size_t keys = cfg.headless.keys.size();

  Summary summary;
  // A run that its window or a crash ended is played to where it ended.
  const RunEndNote note = runEndNote(text);
  // A --until from the command line wins over the note; the stop line is then hashed like the
  // others.
  if (note.ms >= 0 && !cfg.untilGiven) {
    cfg.headless.untilMs = note.untilMs();
    summary.dropStop = true;
  }
  int status = 0;
  if (!enterGameFolder(cfg.dir, "", error, status)) return simFail(error, status);
  if (standardStreamWasClosed(1)) {
    return simFail("cannot write the summary: standard output is closed", kOutputError);
  }
  cfg.headless.pixels = false;
  // The callback holds a reference to the local summary and stays in cfg, so cfg must not be
  // played again after this function returns.
  cfg.headless.traceLines = [&summary](const std::string& line) { summary.take(line); };
  status = playGame(cfg, "", {});
  if (quitSignal() != 0) return status;
  const int64_t endMs = summary.dropStop ? note.ms : summary.lastMs;
  const std::string line = std::to_string(summary.games) +
                           (summary.games == 1 ? " game, " : " games, ") + "designed time " +
                           std::to_string(endMs) + " ms, " + std::to_string(keys) +
                           " key events, trace sha256 " + summary.sum.hex() + "\n";
  errno = 0;
  const bool written = std::fputs(line.c_str(), stdout) >= 0;
  const int writeErrno = written ? 0 : errno;
  errno = 0;
  // Output to stdout may be buffered, so a failed write can show only at the flush. The errno of
  // fputs is saved beforehand because the flush may overwrite it.
  if (std::fflush(stdout) != 0 || !written) {
    const int err = writeErrno != 0 ? writeErrno : errno;
    return simFail(std::string("cannot write the summary to standard output: ") +
                       (err != 0 ? std::strerror(err) : "write error"),
                   kOutputError);
  }
  return status;
}
