// blueknight-sim: the unchanged game on the headless backend.
#include <cerrno>
#include <cstdio>
#include <cstring>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/outputs.h"
#include "platform/base/paths.h"
#include "platform/base/portable.h"
#include "platform/base/printable.h"
#include "platform/base/process.h"
#include "platform/session/sharelink.h"
#include "tools/sim/batch.h"
#include "tools/sim/play.h"
#include "platform/base/utf8.h"
#include "tools/sim/sim_options.h"
#include "tools/sim/gif.h"
#include "tools/sim/verify.h"

int main(int argc, char** argv) {
  guardStandardStreams();
#ifdef __GLIBC__
  // A run is short: memory the game frees stays with the allocator for
  // what it allocates next, even in large pieces, rather than going back to
  // the system and coming again as new pages (each one a page fault).
  mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
  // The trace and a key script on standard input are bytes, not text.
  binaryStdio();
  SimConfig cfg;
  std::string error;
  if (!parseSimArgs(programArguments(argc, argv), cfg, error)) {
    std::fprintf(stderr, "blueknight-sim: %s\n%s", error.c_str(), simUsage());
    return kUsageError;
  }
  if (cfg.help) {
    std::string why;
    if (!writeStandardOutput(simUsage(), why)) {
      return simFail("cannot write the usage to standard output: " + why, kOutputError);
    }
    return 0;
  }

  // A signal that stopped the game ends the process by that signal, once
  // the trace is written out (play.h).
  if (!cfg.verifyPath.empty()) {
    const int status = runVerify(cfg);
    if (quitSignal() != 0) endProcess(status);
    return status;
  }
  if (!cfg.batchPath.empty()) {
    const int status = runBatch(cfg);
    if (quitSignal() != 0) endProcess(status);
    return status;
  }

  // Names given on the command line are the caller's, not the game's: the
  // key script, the trace, the snapshots and --dir are relative to where we
  // were started.
  startFolder();
  std::string keysPath = cfg.keysPath, tracePath = cfg.tracePath;
  if (!fromStartFolder(keysPath, "--keys", error) ||
      !fromStartFolder(tracePath, "--trace", error)) {
    return simFail(error);
  }
  for (Snapshot& snap : cfg.headless.snaps) {
    if (!fromStartFolder(snap.path, "--snap", error)) return simFail(error);
  }
  if (!cfg.clip.path.empty()) {
    if (!clipsAvailable()) {
      return simFail(
          "--gif: this build has no GIF writer (giflib was not found when it was built)");
    }
    if (!fromStartFolder(cfg.clip.path, "--gif", error)) return simFail(error);
  }
  std::vector<ReadInput> inputs;
  if (!cfg.link.empty()) {
    std::string text, why;
    if (!unpackShareLink(cfg.link, text, why)) {
      return simFail("this link's game cannot be played (--link): " + why);
    }
    if (!loadKeyScript(text, "the link", cfg, error)) return simFail(error);
  } else if (!keysPath.empty()) {
    std::string text, why;
    FileId read;
    if (!readKeyScriptText(keysPath, text, why, &read)) {
      return simFail("cannot read key script '" + printable(cfg.keysPath) + "': " + why);
    }
    if (!loadKeyScript(text, cfg.keysPath == "-" ? "(standard input)" : printable(cfg.keysPath),
                       cfg, error)) {
      return simFail(error);
    }
    inputs.push_back({"key script '" + printable(cfg.keysPath) + "'" +
                          (cfg.keysPath == "-" ? " (standard input)" : ""),
                      read});
  }
  if (!cfg.clip.path.empty()) {
    // The clip is written whole at the end, over nothing the run reads or writes.
    const FileId clipId = fileIdOfPath(cfg.clip.path);
    const ReadInput* in = inputAt(clipId, inputs);
    const bool onTrace = !tracePath.empty() && tracePath != "-" &&
                         (clipId == fileIdOfPath(tracePath) || cfg.clip.path == tracePath);
    if (in || onTrace) {
      return simFail("cannot write clip '" + printable(cfg.clip.name) + "': the same file as " +
                     (in ? in->label : "the trace"));
    }
  }
  if (cfg.tracePath == "-" && standardStreamWasClosed(1)) {
    return simFail("cannot write the trace to standard output: it is closed", kOutputError);
  }

  // Everything the command line names is checked before an output file is
  // opened, so that a refused run leaves existing files as they were.
  int status = 0;
  if (!enterGameFolder(cfg.dir, "", error, status)) return simFail(error, status);
  // Nobody sees a picture but through a snapshot: without one the game's
  // pixels are never made.
  cfg.headless.pixels = !cfg.headless.snaps.empty();
  ClipPtr clip;
  if (!cfg.clip.path.empty()) clip = startClip(cfg.clip, cfg.headless);
  status = playGame(cfg, tracePath, inputs);
  if (clip && quitSignal() == 0) {
    if (const int clipStatus = finishClip(*clip); clipStatus != 0) status = clipStatus;
  }
  if (quitSignal() != 0) endProcess(status);
  return status;
}
