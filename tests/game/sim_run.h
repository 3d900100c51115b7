// Running blueknight-sim as a child process and reading its trace.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SimRun {
  int status = -1;        // exit status; -1 when it did not exit normally
  std::string trace;      // the --trace file
  std::string stderrText;
  std::string dir;        // a fresh directory of this run, for --snap files
};

// A fresh scratch directory under the test's temporary directory.
std::string scratchDir();

// Runs the simulator with --dir at the generated assets, the key script
// `keys` (written to a file; none when empty and noKeys is set) and a trace
// file, then `args`, where "{dir}" stands for the run's own directory.
SimRun runSim(const std::string& keys, const std::vector<std::string>& args);
// Runs it with exactly `args` (no --dir, --keys or --trace added).
SimRun runSimRaw(const std::vector<std::string>& args);

struct TraceEvent {
  int64_t t = 0;
  std::string ev;
  std::string line;  // the whole JSON object
};
std::vector<TraceEvent> parseTrace(const std::string& text);

// "key":"value" / "key":number from a flat event line; empty / false if absent.
std::string textField(const std::string& line, const std::string& key);
bool intField(const std::string& line, const std::string& key, int64_t& out);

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
std::vector<Turn> turnsOf(const std::vector<TraceEvent>& events);

// Events whose line contains every one of `parts`.
std::vector<TraceEvent> matching(const std::vector<TraceEvent>& events,
                                 const std::vector<std::string>& parts);
