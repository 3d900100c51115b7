// blueknight-sim: the unchanged game on the headless backend.
#include <cstdio>
#include <filesystem>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "game/game.h"
#include "platform/backend.h"
#include "platform/headless.h"
#include "platform/kit.h"
#include "platform/portable.h"
#include "tools/sim/sim_options.h"

namespace {

constexpr int kUsageError = 2;

int fail(const std::string& message) {
  std::cerr << "blueknight-sim: " << message << "\n";
  return kUsageError;
}

bool readAll(const std::string& path, std::string& text) {
  if (path == "-") {
    std::ostringstream s;
    s << std::cin.rdbuf();
    text = s.str();
    return !std::cin.bad();
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Runs the game to its end or to the time limit; the exit status.
int runGame(HeadlessOptions options) {
  HeadlessBackend backend(std::move(options));
  installBackend(&backend);
  int status = 0;
  try {
    gameMain();
    backend.finishExit(0);
  } catch (const ProgramEnd& end) {
    if (end.stopped) {
      backend.finishStop();
    } else {
      backend.finishExit(end.code);
      status = end.code;
    }
  }
  installBackend(nullptr);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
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
  if (!parseSimArgs(std::vector<std::string>(argv + 1, argv + argc), cfg, error)) {
    std::cerr << "blueknight-sim: " << error << "\n" << simUsage();
    return kUsageError;
  }
  if (cfg.help) {
    std::cout << simUsage();
    return 0;
  }

  if (!cfg.keysPath.empty()) {
    std::string text;
    if (!readAll(cfg.keysPath, text)) return fail("cannot read key script '" + cfg.keysPath + "'");
    if (!loadKeyScript(text, cfg.keysPath == "-" ? "(standard input)" : cfg.keysPath, cfg, error)) {
      return fail(error);
    }
  }

  // Paths given on the command line are the caller's, not the game's: the
  // snapshots are written relative to where we were started.
  std::error_code ec;
  for (Snapshot& snap : cfg.headless.snaps) {
    snap.path = std::filesystem::absolute(snap.path, ec).string();
  }

  FILE* trace = nullptr;
  if (cfg.tracePath == "-") {
    trace = stdout;
  } else if (!cfg.tracePath.empty()) {
    trace = std::fopen(cfg.tracePath.c_str(), "wb");
    if (trace == nullptr) return fail("cannot write trace file '" + cfg.tracePath + "'");
  }
  cfg.headless.trace = trace;

  if (!cfg.dir.empty() && !changeDirectory(cfg.dir)) {
    if (trace != nullptr && trace != stdout) std::fclose(trace);
    return fail("cannot change to directory '" + cfg.dir + "' (--dir)");
  }

  const int status = runGame(std::move(cfg.headless));
  if (trace != nullptr) {
    std::fflush(trace);
    if (trace != stdout) std::fclose(trace);
  }
  return status;
}
