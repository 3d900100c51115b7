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
#include "platform/base/output_file.h"
#include "platform/base/outputs.h"
#include "platform/base/printable.h"
#include "platform/base/process.h"
#include "platform/headless/headless.h"
#include "platform/kit/kit.h"

int simFail(const std::string& message, int status) {
  std::fprintf(stderr, "blueknight-sim: %s\n", message.c_str());
  return status;
}

bool finishOutput(FILE* f, int writeErrno, std::string& why, bool cut) {
  int err = writeErrno;
  bool ok = err == 0 && !std::ferror(f);
  errno = 0;
  if (cut ? !cutAtWritten(f) : std::fflush(f) != 0) {
    ok = false;
    if (err == 0) err = errno;
  }
  errno = 0;
  if (std::fclose(f) != 0) {
    ok = false;
    if (err == 0) err = errno;
  }
  if (!ok) why = err != 0 ? std::strerror(err) : "write error";
  return ok;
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
      error = "cannot write " + out.label + ": the same file as " + same;
      return false;
    }
  }
  return true;
}

namespace {

constexpr size_t kTraceBuffer = 256 * 1024;

// Runs the game to its end or to the time limit; the exit status. Tells
// whether a snapshot could not be written and how a trace write failed.
int runGame(HeadlessOptions options, bool resetAfter, bool& snapFailed, int& traceErrno) {
  HeadlessBackend backend(std::move(options));
  installBackend(&backend);
  int status = 0;
  try {
    gameMain();
    backend.finishExit(0);
  } catch (const ProgramEnd& end) {
    if (end.stopped && quitSignal() != 0) {
      // Ended by a signal: what was traced is written out, nothing added.
    } else if (end.stopped) {
      backend.finishStop();
    } else {
      backend.finishExit(end.code);
      status = end.code;
    }
  }
  installBackend(nullptr);
  // While the backend still stands: the sound library may hold its output.
  if (resetAfter) resetForNextRun();
  snapFailed = backend.snapshotFailed();
  traceErrno = backend.traceError();
  return status;
}

}  // namespace

int playGame(SimConfig& cfg, const std::string& traceFile, bool resetAfter) {
  const bool traceToStdout = cfg.tracePath == "-";
  const std::string traceName = traceLabel(cfg);
  OutputFile out;
  out.path = cfg.tracePath;
  if (traceToStdout) {
    out.fd = 1;
  } else if (!cfg.tracePath.empty()) {
    out.fd = openOutputInPlace(traceFile);
    if (out.fd < 0)
      return simFail("cannot write " + traceName + ": " + std::strerror(errno), kOutputError);
  }
  // A trace file is written through a large buffer: a game's trace goes
  // out in a few writes, and it is cut at its length at the end. A trace
  // that is no file (a pipe, a FIFO, a terminal) may have a reader who does
  // not read: it is written by a thread that keeps pace with the reader but
  // lets a quit signal end the run all the same (outputs.h).
  FILE* trace = nullptr;
  OutputWriter writer;
  if (out.fd >= 0 && fileIdOf(out.fd).regular) {
    trace = outputStream(out);
    if (trace == nullptr)
      return simFail("cannot write " + traceName + ": " + std::strerror(errno), kOutputError);
    // (Standard output keeps its own buffer.)
    static std::unique_ptr<char[]> buffer(new char[kTraceBuffer]);
    if (!traceToStdout) std::setvbuf(trace, buffer.get(), _IOFBF, kTraceBuffer);
  } else if (out.fd >= 0) {
    writer.start(out, WriteMode::kPaced, 4 * kTraceBuffer);
  }
  cfg.headless.trace = trace;
  cfg.headless.traceWriter = writer.active() ? &writer : nullptr;
  // From here on SIGINT, SIGTERM and SIGHUP end the run between two events,
  // the trace written out in whole lines, and then the process by the same
  // signal (the caller's endProcess). Before, nothing is written and a
  // signal ends it as it is (while a FIFO waits for its writer, say).
  static const bool watching = (watchQuitSignals(), true);
  (void)watching;

  bool snapFailed = false;
  int traceErrno = 0;
  int status = runGame(std::move(cfg.headless), resetAfter, snapFailed, traceErrno);
  cfg.headless.trace = nullptr;
  cfg.headless.traceWriter = nullptr;
  if (snapFailed) status = kOutputError;  // each one was named as it failed
  std::string why;
  if (trace != nullptr && !finishOutput(trace, traceErrno, why, !traceToStdout)) {
    status = simFail("cannot write " + traceName + ": " + why, kOutputError);
  }
  if (writer.active() && !writer.finish(kNoStallLimit)) {
    status = simFail("cannot write " + traceName + ": " + writer.failure(), kOutputError);
  }
  return status;
}
