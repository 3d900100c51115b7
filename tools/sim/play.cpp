#include "tools/sim/play.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

#include "game/game.h"
#include "platform/backend.h"
#include "platform/base/files.h"
#include "platform/base/outputs.h"
#include "platform/base/printable.h"
#include "platform/base/process.h"
#include "platform/headless/headless.h"
#include "platform/kit/kit.h"

int simFail(const std::string& message, int status) {
  std::fprintf(stderr, "blueknight-sim: %s\n", message.c_str());
  return status;
}

namespace {

// How messages name the trace.
std::string traceLabel(const SimConfig& cfg) {
  return "trace file '" + printable(cfg.tracePath) + "'" +
         (cfg.tracePath == "-" ? " (standard output)" : "");
}

}  // namespace

bool refuseOverwrites(const SimConfig& cfg, const std::string& traceFile,
                      const std::vector<ReadInput>& inputs, std::string& error) {
  // Each output as the messages name it, and where it goes.
  struct Output {
    std::string label;
    std::string name;  // lexically normal, or "-" for standard output
    FileId id;
  };
  std::vector<Output> outs;
  auto add = [&](std::string label, const std::string& path) {
    if (path == "-") {
      outs.push_back({std::move(label), "-", fileIdOf(1)});
    } else {
      outs.push_back({std::move(label), std::filesystem::u8path(path).lexically_normal().u8string(),
                      fileIdOfPath(path)});
    }
  };
  if (!cfg.tracePath.empty()) {
    add(traceLabel(cfg), traceFile);
  }
  for (const Snapshot& snap : cfg.headless.snaps) {
    add("snapshot '" + printable(snap.name.empty() ? snap.path : snap.name) + "'", snap.path);
  }
  for (size_t i = 0; i < outs.size(); i++) {
    const Output& out = outs[i];
    std::string same;
    if (const ReadInput* in = inputAt(out.id, inputs)) same = in->label;
    // A device or a FIFO may take several outputs; a file, one.
    const bool device = out.id.known && !out.id.regular;
    for (size_t k = 0; k < i && same.empty(); k++) {
      if ((out.id.regular && out.id == outs[k].id) ||
          (!device && out.name != "-" && out.name == outs[k].name)) {
        same = outs[k].label;
      }
    }
    if (!same.empty()) {
      error = sameFileError(out.label, same);
      return false;
    }
  }
  return true;
}

namespace {

// A trace file goes out in a few large pieces; a trace that is no file, in
// smaller ones, as its reader takes them.
constexpr size_t kFilePiece = 256 * 1024;
constexpr size_t kStreamPiece = 64 * 1024;

// Runs the game to its end or to the time limit; the exit status. Tells
// whether a snapshot could not be written.
int runGame(HeadlessOptions options, bool resetAfter, bool& snapFailed) {
  HeadlessBackend backend(std::move(options));
  installBackend(&backend);
  int status = 0;
  const ProgramEnd end = playUntilEnd(gameMain);
  if (end.stopped && quitSignal() != 0) {
    // Ended by a signal: what was traced is written out, nothing added.
    status = 128 + quitSignal();
  } else if (end.stopped) {
    backend.finishStop();
  } else {
    backend.finishExit(end.code);
    status = end.code;
  }
  installBackend(nullptr);
  // While the backend still stands: the sound library may hold its output.
  if (resetAfter) resetForNextRun();
  snapFailed = backend.snapshotFailed();
  return status;
}

}  // namespace

int playGame(SimConfig& cfg, const std::string& traceFile, const std::vector<ReadInput>& inputs,
             bool resetAfter) {
  const std::string traceName = traceLabel(cfg);
  // The trace and every snapshot are opened together, before the game
  // begins: one file named twice (by a link, or by case where case does not
  // count) or an input named again is refused with nothing written; a
  // snapshot is a regular file, never a FIFO that would hold the run.
  LineFile traceOut;
  OutputFile& trace = traceOut.target;
  std::vector<OutputFile> snaps(cfg.headless.snaps.size());
  std::vector<OutputFile*> outs;
  if (!cfg.tracePath.empty()) {
    trace.path = cfg.tracePath == "-" ? "-" : traceFile;
    trace.label = traceName;
    trace.overwrite = Overwrite::kLinesInPlace;
    outs.push_back(&trace);
  }
  for (size_t i = 0; i < snaps.size(); ++i) {
    const Snapshot& snap = cfg.headless.snaps[i];
    snaps[i].path = snap.path;
    snaps[i].label = "snapshot '" + printable(snap.name.empty() ? snap.path : snap.name) + "'";
    snaps[i].overwrite = Overwrite::kWholeInPlace;
    snaps[i].fileOnly = true;
    outs.push_back(&snaps[i]);
  }
  std::string error;
  OutputRefusal refused;
  if (!openOutputs(outs, FifoOpen::kWait, error, inputs, &refused)) {
    if (refused.fault == OutputFault::kStopped) return 128 + quitSignal();
    if (refused.fault == OutputFault::kSameFile) return simFail(error);
    if (outs[refused.index] != &trace) {
      return simFail("snapshot " + printable(outs[refused.index]->path) +
                         ": cannot write the file: " + refused.why,
                     kOutputError);
    }
    return simFail(error, kOutputError);
  }
  for (size_t i = 0; i < snaps.size(); ++i) cfg.headless.snaps[i].out = &snaps[i];
  // A trace that is a file or a device that never waits (/dev/null) is
  // written in the game's own thread. One that may have a reader who does
  // not read (a pipe, a FIFO, a terminal) is written by a thread that keeps
  // pace with the reader but lets a quit signal end the run all the same
  // (outputs.h).
  if (trace.fd >= 0) {
    const bool waits = trace.kind == FdKind::kFifo || trace.kind == FdKind::kTerminal;
    traceOut.start(waits ? WriteMode::kPaced : WriteMode::kInline,
                   waits ? kStreamPiece : kFilePiece, waits ? 4 * kStreamPiece : kMaxQueuedBytes);
  }
  cfg.headless.trace = nullptr;
  cfg.headless.traceFile = traceOut.active() ? &traceOut : nullptr;
  // From here on SIGINT, SIGTERM and SIGHUP end the run between two events,
  // the trace written out in whole lines, and then the process by the same
  // signal (the caller's endProcess). Before, nothing is written and a
  // signal ends it as it is (while a FIFO waits for its writer, say).
  static const bool watching = (watchQuitSignals(), true);
  (void)watching;

  bool snapFailed = false;
  int status = runGame(std::move(cfg.headless), resetAfter, snapFailed);
  cfg.headless.traceFile = nullptr;
  for (OutputFile& snap : snaps) closeOutput(snap);  // one never taken (a signal)
  if (snapFailed) status = kOutputError;             // each one was named as it failed
  if (!traceOut.finish(kNoStallLimit, error)) status = simFail(error, kOutputError);
  if (quitSignal() != 0) status = 128 + quitSignal();
  return status;
}
