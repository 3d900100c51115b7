// Running blueknight-sim as a child process and reading its JSON Lines
// trace, with the scratch files such runs need: shared by the game's and
// the reliability tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/common.h"

// Where the simulator and the ten generated files are (set by the build).
std::string simPath();
std::string assetDir();
extern const char* const kAssetFiles[10];

// Copies the ten generated files into dir.
bool copyAssets(const std::string& dir);

// ---- the trace ----------------------------------------------------------------
struct TraceEvent {
  int64_t t = 0;
  std::string ev;
  std::string line;  // the whole JSON object
};
// One event a non-empty line.
std::vector<TraceEvent> parseTrace(const std::string& text);
// Events whose line contains every one of `parts`.
std::vector<TraceEvent> matching(const std::vector<TraceEvent>& events,
                                 const std::vector<std::string>& parts);

struct TurnActor {
  int id, x, y, visible, weapon, dir, health;
};
struct Turn {
  int64_t t = 0;
  int aiStep = 0;
  std::vector<TurnActor> actors;
  bool hasCross = false;
  int crossX = 0, crossY = 0;
};
// Reads a "turn" event; false when the line is not one or is malformed.
bool parseTurn(const std::string& line, Turn& turn);
// Every "turn" event in order; one that cannot be read fails the test.
std::vector<Turn> turnsOf(const std::vector<TraceEvent>& events);

// ---- running the simulator ------------------------------------------------------
struct SimRun {
  int status = -1;  // exit status; 128 + signal when killed by one
  bool signaled = false;
  std::string stderrText;          // standard error
  std::string trace;               // the --trace file as written (empty without one)
  std::vector<TraceEvent> events;  // the trace read
  double wallMs = 0;               // real time the run took
  TempDir dir;                     // the run's own directory: keys, trace, --snap files
};

// Runs the simulator with exactly `args`. Standard input and output are
// /dev/null, standard error goes to stderrText. A run still going after
// 300 s is killed by SIGALRM.
SimRun runSimRaw(const std::vector<std::string>& args);

// The simulator's standard streams for runSimWith.
struct SimStreams {
  std::string in = "/dev/null";       // opened as standard input; empty: closed
  std::string out = "/dev/null";      // opened (and emptied) as standard output; empty: closed
  bool errClosed = false;             // standard error closed: stderrText stays empty
  bool startInRemovedFolder = false;  // started in a folder removed just before
  // Standard output a pipe that nobody reads (in place of `out`): its read
  // end is held open until the run ends.
  bool outStalled = false;
  // When not 0: this signal, once the trace ("{dir}/trace.jsonl", or the
  // stalled pipe) holds at least signalAfterBytes; a run still going 20 s
  // later is killed.
  int signal = 0;
  size_t signalAfterBytes = 0;
  // And this long after that (the run has gone on to whatever it waits
  // for next).
  int signalDelayMs = 0;
  // The file watched in place of "{dir}/trace.jsonl" (a batch's game).
  std::string signalWatch;
  // When not 0: the most address space the run may take (not under the
  // sanitizers, whose shadow memory takes terabytes of it).
  size_t memoryLimitBytes = 0;
};
// Runs it with `args`, in which "{dir}" stands for the run's own directory
// (the trace is read from "{dir}/trace.jsonl"), and those streams.
SimRun runSimWith(const std::vector<std::string>& args, const SimStreams& streams);
// Runs it with `args`, then --trace into the run's own directory.
SimRun runSim(const std::vector<std::string>& args);
// Plays the key script `keys` on the generated files: --dir, --keys and
// --trace first, then `args`, in which "{dir}" stands for the run's own
// directory.
SimRun runGame(const std::string& keys, const std::vector<std::string>& args);

// The options a key script asks for on its first line, "# sim: WORDS" (as
// the golden games do); none without such a line.
std::vector<std::string> simOptionsOf(const std::string& keys);

// A sanitizer report ends the child with status 86 (and is in stderrText).
// True when standard error holds an AddressSanitizer, LeakSanitizer or
// UndefinedBehaviorSanitizer report.
bool sanitizerReport(const std::string& errors);
