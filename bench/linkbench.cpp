// How long a shared game's link is: games of 1, 3 and 10 minutes played on
// the headless backend by a seeded player (held walks that the keyboard
// repeats, taps of the gun, fire and the sword, as the page's tests play),
// recorded by the session as the real game records them, then packed as
// the page's "Share this game" packs them (raw deflate at zlib's default
// level, which the browser's CompressionStream uses).
//
//   bk-linkbench ASSET_DIR [SEED [OUT_DIR]]
//
// Prints one line a game: its length, the recording's lines and bytes, and
// the link's characters (with an address of 32 characters before the '#').
// With OUT_DIR the recordings stay there (N-min.keys, N-min.link).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/game.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/kit/kit.h"
#include "platform/session/session.h"
#include "platform/session/sharelink.h"

namespace {

// A seeded player's keys for `ms` of play: no Q, so the games go on (Esc
// and a death lead to the prompt, which the next key answers).
std::vector<KeyScriptEvent> player(int64_t ms, unsigned seed) {
  auto rnd = [&seed](int lo, int hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + int((seed >> 8) % unsigned(hi - lo));
  };
  std::vector<KeyScriptEvent> keys;
  auto tap = [&](int64_t& at, int code, int lo, int hi) {
    keys.push_back({at, true, code});
    at += rnd(lo, hi);
    keys.push_back({at, false, code});
    at += rnd(30, 120);
  };
  int64_t at = 3300;
  for (int i = 0; i < 3; ++i) tap(at, 28, 40, 130);  // through the intro
  const int walks[] = {72, 80, 75, 77};
  while (at < ms) {
    switch (rnd(0, 8)) {
      case 0:
      case 1:
      case 2:
        tap(at, walks[rnd(0, 4)], 120, 900);
        break;
      case 3:
        tap(at, 17, 40, 130);  // W
        break;
      case 4:
      case 5:
        tap(at, 57, 40, 130);  // Space
        break;
      case 6:
        tap(at, 37, 40, 130);  // K
        break;
      default:
        tap(at, rnd(0, 2) ? 72 : 80, 40, 130);  // aim
        break;
    }
  }
  return keys;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bk-linkbench ASSET_DIR [SEED [OUT_DIR]]\n");
    return 2;
  }
  const unsigned seed = argc > 2 ? unsigned(std::strtoul(argv[2], nullptr, 10)) : 1;
  if (chdir(argv[1]) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  const std::string out = argc > 3 ? argv[3] : "";
  char dir[] = "/tmp/bk-linkbench.XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string recording = std::string(dir) + "/game.keys";
  const std::string address = "https://games.example.org/play/#";  // 32 characters
  std::printf("%-8s %8s %10s %12s %12s\n", "game", "lines", "bytes", "link", "link/min");
  for (int minutes : {1, 3, 10}) {
    const int64_t ms = int64_t(minutes) * 60000;
    HeadlessOptions o;
    o.keys = player(ms, seed);
    o.untilMs = ms;
    o.pixels = false;
    HeadlessBackend backend(o);
    installBackend(&backend);
    std::string error;
    if (!startSession(SessionFiles{"", recording, ""}, error)) {
      std::fprintf(stderr, "bk-linkbench: %s\n", error.c_str());
      return 1;
    }
    bool ended = true;
    int code = 0;
    try {
      gameMain();
    } catch (const ProgramEnd& end) {
      ended = !end.stopped;
      code = end.code;
    }
    endSession(ended, code, error);
    resetForNextRun();
    installBackend(nullptr);
    const std::string text = readAll(recording);
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    const std::string fragment = packShareLink(text);
    const size_t link = address.size() + fragment.size();
    if (!out.empty()) {
      const std::string base = out + "/" + std::to_string(minutes) + "-min";
      std::ofstream(base + ".keys", std::ios::binary) << text;
      std::ofstream(base + ".link", std::ios::binary) << address << fragment << "\n";
    }
    std::printf("%-8s %8zu %10zu %12zu %12zu\n", (std::to_string(minutes) + " min").c_str(), lines,
                text.size(), link, link / size_t(minutes));
  }
  unlink(recording.c_str());
  rmdir(dir);
  return 0;
}
