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

bool refuseInputsAsOutputs(const SimConfig& cfg, const std::string& traceFile,
                           const std::vector<ReadInput>& inputs, std::string& error) {
  const ReadInput* in = nullptr;
  if (!cfg.tracePath.empty() && (in = inputAt(traceFile, inputs)) != nullptr) {
    error = "cannot write trace file '" + printable(cfg.tracePath) + "'" +
            (cfg.tracePath == "-" ? " (standard output)" : "") + ": the same file as " + in->label;
    return false;
  }
  for (const Snapshot& snap : cfg.headless.snaps) {
    if ((in = inputAt(snap.path, inputs)) != nullptr) {
      error = "cannot write snapshot '" + printable(snap.name.empty() ? snap.path : snap.name) +
              "': the same file as " + in->label;
      return false;
    }
  }
  return true;
}

void addOutputsOf(const SimConfig& cfg, const std::string& traceFile,
                  std::vector<NamedOutput>& outs) {
  if (!cfg.tracePath.empty()) {
    outs.push_back({"trace file '" + printable(cfg.tracePath) + "'" +
                        (cfg.tracePath == "-" ? " (standard output)" : ""),
                    traceFile});
  }
  for (const Snapshot& snap : cfg.headless.snaps) {
    outs.push_back(
        {"snapshot '" + printable(snap.name.empty() ? snap.path : snap.name) + "'", snap.path});
  }
}

bool refuseSharedOutputs(const std::vector<NamedOutput>& outs, std::string& error) {
  struct Seen {
    std::string name;
    FileId id;
  };
  std::vector<Seen> seen;
  for (const NamedOutput& out : outs) {
    Seen now;
    if (out.path == "-") {
      now.name = "-";
      now.id = fileIdOf(1);
    } else {
      now.name = std::filesystem::u8path(out.path).lexically_normal().u8string();
      now.id = fileIdOfPath(out.path);
    }
    const bool device = now.id.known && !now.id.regular;
    for (size_t i = 0; i < seen.size(); i++) {
      const bool same = (now.id.regular && now.id == seen[i].id) ||
                        (!device && now.name != "-" && now.name == seen[i].name);
      if (same) {
        error = "cannot write " + out.label + ": the same file as " + outs[i].label;
        return false;
      }
    }
    seen.push_back(std::move(now));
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
  const std::string traceName =
      "trace file '" + printable(cfg.tracePath) + "'" + (traceToStdout ? " (standard output)" : "");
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
