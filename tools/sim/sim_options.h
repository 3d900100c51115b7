// The simulator's command line, apart from running the game, so that tests
// and fuzzers can call it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "tools/sim/gif.h"

// The latest virtual time --until and --snap accept (about 285 years): the
// clock counts nanoseconds in 64 bits, and the longest sleep (2^31 ms) begun
// at this time must still end within it.
constexpr int64_t kMaxSimMs = 9000000000000;
// The longest file name an option takes: as long as any the system takes
// (a longer one is refused before anything is opened, and no message ever
// quotes more than this of one).
constexpr size_t kMaxNameBytes = 4096;

struct SimConfig {
  std::string dir;              // --dir; empty: the current directory
  std::string keysPath;         // --keys; empty: no keys; "-": standard input
  std::string link;             // --link: a shared game's link, in place of --keys
  std::string tracePath;        // --trace; empty: no trace; "-": standard output
  std::string batchPath;        // --batch; empty: one game
  std::string verifyPath;       // --verify: a recording played for its one-line summary
  bool untilGiven = false;      // --until given
  ClipOptions clip;             // --gif OUT, --from, --to, --scale
  bool clipRangeGiven = false;  // --from, --to or --scale given
  bool help = false;            // --help
  bool startGiven = false;      // --start given: it wins over the script's header
  bool repeatGiven = false;     // --repeat given: likewise
  // --until, --repeat, --start and --snap go straight in; the keys and the
  // trace stream are filled in once the files have been read and opened.
  HeadlessOptions headless;
};

// Parses the arguments after the program name. On a bad option or value
// returns false with `error` naming it; cfg may then be partly filled.
bool parseSimArgs(const std::vector<std::string>& args, SimConfig& cfg, std::string& error);

// Parses the key script text into cfg.headless.keys; its header lines set
// the start time and the auto-repeat unless the command line gave them. On
// error returns false with `error` naming the script (`source`) and the line.
bool loadKeyScript(const std::string& text, const std::string& source, SimConfig& cfg,
                   std::string& error);
// The same for a script parsed already (parseKeyScript): its events into
// cfg.headless.keys, its header where the command line gave nothing.
void applyKeyScript(std::vector<KeyScriptEvent> events, const KeyScriptHeader& header,
                    SimConfig& cfg);

// The usage text printed by --help and after a command-line error.
const char* simUsage();
