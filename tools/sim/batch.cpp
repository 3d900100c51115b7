#include "tools/sim/batch.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/outputs.h"
#include "platform/base/paths.h"
#include "platform/base/portable.h"
#include "platform/base/printable.h"
#include "platform/base/process.h"
#include "platform/kit/image.h"
#include "platform/session/keyscript.h"
#include "platform/sound/fsound.h"
#include "tools/sim/play.h"

namespace fs = std::filesystem;

namespace {

struct Game {
  SimConfig cfg;         // the paths as given, for the messages
  std::string keysFile;  // the paths to open, absolute
  std::string traceFile;
  std::string source;  // "FILE:LINE" or the script's path
};

// The words of a batch line: separated by blanks; a word in double or
// single quotes may hold blanks ("--start" "2030-06-01 08:00:00").
bool splitWords(const std::string& line, std::vector<std::string>& words, std::string& why) {
  words.clear();
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    std::string word;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
      const char q = line[i];
      if (q == '"' || q == '\'') {
        const size_t end = line.find(q, i + 1);
        if (end == std::string::npos) {
          why = std::string("a ") + (q == '"' ? "double" : "single") + " quote is not closed";
          return false;
        }
        word.append(line, i + 1, end - i - 1);
        i = end + 1;
      } else {
        word += line[i++];
      }
    }
    words.push_back(word);
  }
  return true;
}

bool isBlankOrComment(const std::string& line) {
  const size_t first = line.find_first_not_of(" \t\r");
  return first == std::string::npos || line[first] == '#';
}

// The games of a batch file, one a line; false with the message. `read`:
// the batch file.
bool gamesOfFile(const SimConfig& base, std::vector<Game>& games, FileId& read,
                 std::string& error) {
  const std::string name = printable(base.batchPath);
  if (!base.tracePath.empty()) {
    error = "--trace names one game's trace: with --batch FILE it goes on the game's line";
    return false;
  }
  std::string text, why;
  if (!readFileBounded(base.batchPath.c_str(), kMaxKeyScriptBytes, "a batch file", text, why,
                       &read)) {
    error = "cannot read batch file '" + name + "': " + why;
    return false;
  }
  size_t pos = 0;
  for (int lineNo = 1; pos < text.size(); ++lineNo) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (isBlankOrComment(line)) continue;
    const std::string at = "batch file " + name + " line " + std::to_string(lineNo) + ": ";
    std::vector<std::string> words;
    if (!splitWords(line, words, why)) {
      error = at + why;
      return false;
    }
    for (const std::string& w : words) {
      if (w == "--dir" || w == "--batch" || w == "--help" || w == "-h") {
        error = at + w + " belongs on the command line, not on a game's line";
        return false;
      }
    }
    Game g;
    g.cfg = base;
    g.cfg.batchPath.clear();
    if (!parseSimArgs(words, g.cfg, why)) {
      error = at + why;
      return false;
    }
    if (g.cfg.keysPath == "-" || g.cfg.tracePath == "-") {
      error = at + "standard input and output are the batch's own: name a file";
      return false;
    }
    g.source = name + ":" + std::to_string(lineNo);
    games.push_back(std::move(g));
  }
  if (games.empty()) {
    error = "batch file '" + name + "' names no game";
    return false;
  }
  return true;
}

// The games of a folder: every *.keys file in it, by name; the traces, with
// --trace FOLDER, as NAME.jsonl there.
bool gamesOfFolder(const SimConfig& base, std::vector<Game>& games, std::string& error) {
  std::error_code ec;
  if (base.tracePath == "-" ||
      (!base.tracePath.empty() && !fs::is_directory(fs::u8path(base.tracePath), ec))) {
    error = "--trace with --batch FOLDER names a folder for the traces: '" +
            printable(base.tracePath) + "' is not one";
    return false;
  }
  std::vector<std::string> names;
  const fs::path folder = fs::u8path(base.batchPath);
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().u8string();
    if (file.size() > 5 && file.compare(file.size() - 5, 5, ".keys") == 0) names.push_back(file);
  }
  if (ec) {
    error = "cannot read batch folder '" + printable(base.batchPath) + "': " + ec.message();
    return false;
  }
  std::sort(names.begin(), names.end());
  for (const std::string& file : names) {
    Game g;
    g.cfg = base;
    g.cfg.batchPath.clear();
    g.cfg.keysPath = (fs::u8path(base.batchPath) / fs::u8path(file)).u8string();
    if (!base.tracePath.empty()) {
      const std::string name = file.substr(0, file.size() - 5) + ".jsonl";
      g.cfg.tracePath = (fs::u8path(base.tracePath) / fs::u8path(name)).u8string();
    }
    g.source = printable(g.cfg.keysPath);
    games.push_back(std::move(g));
  }
  if (games.empty()) {
    error = "batch folder '" + printable(base.batchPath) + "' holds no key script (*.keys)";
    return false;
  }
  return true;
}

// One game, as a run of it alone would go: its key script read, then
// played. The exit status.
int playOne(Game& g, bool pixels) {
  SimConfig& cfg = g.cfg;
  if (!cfg.keysPath.empty()) {
    std::string text, why, error;
    if (!readKeyScriptText(g.keysFile, text, why)) {
      return simFail("cannot read key script '" + printable(cfg.keysPath) + "': " + why);
    }
    if (!loadKeyScript(text, printable(cfg.keysPath), cfg, error)) return simFail(error);
  }
  cfg.headless.pixels = pixels;
  return playGame(cfg, g.traceFile, true);
}

}  // namespace

int runBatch(SimConfig& base) {
  if (!base.keysPath.empty() || !base.headless.snaps.empty()) {
    return simFail(
        "--keys and --snap name one game's files: with --batch they go on the game's line");
  }
  std::error_code ec;
  std::vector<Game> games;
  std::string error;
  const bool folder = fs::is_directory(fs::u8path(base.batchPath), ec);
  FileId batchRead;
  if (!(folder ? gamesOfFolder(base, games, error) : gamesOfFile(base, games, batchRead, error))) {
    return simFail(error);
  }
  // No game may write over the batch file or a key script of any game.
  std::vector<ReadInput> inputs;
  if (!folder) inputs.push_back({"batch file '" + printable(base.batchPath) + "'", batchRead});
  // Every name is the caller's, taken from where we were started.
  bool pixels = false;
  for (Game& g : games) {
    g.keysFile = g.cfg.keysPath;
    g.traceFile = g.cfg.tracePath;
    if (!fromStartFolder(g.keysFile, "--keys", error) ||
        !fromStartFolder(g.traceFile, "--trace", error)) {
      return simFail(g.source + ": " + error);
    }
    for (Snapshot& snap : g.cfg.headless.snaps) {
      if (!fromStartFolder(snap.path, "--snap", error)) return simFail(g.source + ": " + error);
    }
    pixels = pixels || !g.cfg.headless.snaps.empty();
    if (!g.keysFile.empty()) {
      const std::string keys = printable(g.cfg.keysPath);
      inputs.push_back(
          {"key script '" + keys + "'" + (g.source == keys ? "" : " (" + g.source + ")"),
           fileIdOfPath(g.keysFile)});
    }
  }
  // Nor two outputs of one game be one file. Two games may write the same
  // file: a line given twice plays the same game twice.
  for (const Game& g : games) {
    if (!refuseOverwrites(g.cfg, g.traceFile, inputs, error))
      return simFail(g.source + ": " + error);
  }
  if (standardStreamWasClosed(1)) {
    return simFail("cannot write the batch's results: standard output is closed", kOutputError);
  }
  std::string dir = base.dir;
  if (!fromStartFolder(dir, "--dir", error)) return simFail(error);
  if (!dir.empty() && !changeDirectory(dir)) {
    return simFail("cannot change to directory '" + printable(base.dir) +
                   "' (--dir): " + std::strerror(errno));
  }

  // The asset files are read by the first game that asks for each, and
  // what it found is given to the others.
  keepDecodedBmpFiles(true);
  fsoundKeepSamples(true);
  int writeErrno = 0;
  for (Game& g : games) {
    if (quitSignal() != 0) break;  // the game before was stopped by it
    const int status = playOne(g, pixels);
    g.cfg = SimConfig{};  // its key script no longer needed
    errno = 0;
    if (std::fprintf(stdout, "%d %s\n", status, g.source.c_str()) < 0 && writeErrno == 0) {
      writeErrno = errno != 0 ? errno : EIO;
    }
  }
  keepDecodedBmpFiles(false);
  fsoundKeepSamples(false);
  std::string why;
  if (!finishOutput(stdout, writeErrno, why)) {
    return simFail("cannot write the batch's results to standard output: " + why, kOutputError);
  }
  return 0;
}
