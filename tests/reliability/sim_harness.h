// Runs blueknight-sim as a child process and reads its trace: shared by the
// corrupt-file matrix and the soak.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Where the simulator and the ten generated files are (set by the build).
std::string simPath();
std::string assetDir();
extern const char* const kAssetFiles[10];

struct SimResult {
  int status = -1;        // exit status; 128 + signal when killed by one
  bool signaled = false;
  std::string errors;     // standard error
  std::vector<std::string> trace;  // one JSON object a line
  double wallMs = 0;      // real time the run took
};

// Runs the simulator with `args` plus --trace into a file of its own. A
// sanitizer report ends the child with status 86 (and is in `errors`).
SimResult runSim(const std::vector<std::string>& args);
// True when standard error holds an AddressSanitizer, LeakSanitizer or
// UndefinedBehaviorSanitizer report.
bool sanitizerReport(const std::string& errors);

// A fresh directory under the system's temporary folder, removed with its
// contents when the value goes out of scope.
struct TempDir {
  std::string path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string file(const std::string& name) const { return path + "/" + name; }
};
// Copies the ten generated files into dir.
bool copyAssets(const std::string& dir);
bool writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

// ---- the trace ----------------------------------------------------------------
// The value of a key in one compact JSON object: a string (unescaped) or the
// text of a number or literal. Empty when the key is not there.
std::string jsonField(const std::string& line, const std::string& key);
bool hasField(const std::string& line, const std::string& key);
int64_t jsonInt(const std::string& line, const std::string& key);

struct TurnActor {
  int id, x, y, visible, weapon, dir, health;
};
struct Turn {
  int64_t t = 0;
  int aiStep = 0;
  std::vector<TurnActor> actors;
  bool cross = false;
  int crossX = 0, crossY = 0;
};
// Reads a "turn" event; false when the line is not one or is malformed.
bool parseTurn(const std::string& line, Turn& turn);
