#include "tools/sim/batch.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/assets.h"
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

// What a batch holds in memory: the batch file's text (at most 128 MiB, as
// a key script), the names of a folder's scripts, one entry for each
// distinct key script file, and the one game being checked or played. A
// line is never kept as a game of its own: the lines are gone over again,
// once to check them, once to check their outputs against every script,
// once to play them.

namespace {

struct Game {
  SimConfig cfg;         // the paths as given, for the messages
  std::string keysFile;  // the paths to open, absolute
  std::string traceFile;
  std::string source;  // "FILE:LINE" or the script's path
};

// The longest word a line may hold: more than any option, time or file
// name needs.
constexpr size_t kMaxWordBytes = kMaxNameBytes + 64;

// The words of a batch line: separated by blanks; a word in double or
// single quotes may hold blanks ("--start" "2030-06-01 08:00:00").
bool splitWords(std::string_view line, std::vector<std::string>& words, std::string& why) {
  words.clear();
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    const size_t first = i;
    std::string word;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
      const char q = line[i];
      size_t end = i + 1;
      if (q == '"' || q == '\'') {
        end = line.find(q, i + 1);
        if (end == std::string_view::npos) {
          why = std::string("a ") + (q == '"' ? "double" : "single") + " quote is not closed";
          return false;
        }
      }
      if (i - first > kMaxWordBytes || end - i > kMaxWordBytes) {
        why = "a word longer than " + std::to_string(kMaxWordBytes) +
              " bytes, more than any option or file name: \"" +
              printablePrefix(line.substr(first)) + "\"";
        return false;
      }
      if (q == '"' || q == '\'') {
        word.append(line.substr(i + 1, end - i - 1));
        i = end + 1;
      } else {
        word += line[i++];
      }
    }
    words.push_back(std::move(word));
  }
  return true;
}

bool isBlankOrComment(std::string_view line) {
  const size_t first = line.find_first_not_of(" \t\r");
  return first == std::string_view::npos || line[first] == '#';
}

// The null device, which keeps and gives nothing, may stand for anything.
bool isNull(const FileId& id) { return id.known && id == nullDeviceId(); }

// Where the games come from, gone over once for each pass.
struct Source {
  bool folder = false;
  std::string text;                // a batch file's
  std::vector<std::string> names;  // a folder's scripts
  FileId read;                     // the batch file
};

// Makes the game of one line; false with the message.
bool gameOfLine(const SimConfig& base, const std::string& name, std::string_view line,
                int64_t lineNo, Game& g, std::vector<std::string>& words, std::string& error) {
  const std::string at = "batch file " + name + " line " + std::to_string(lineNo) + ": ";
  std::string why;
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
  g = Game{};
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
  return true;
}

// Calls `each` with every game in order, its names made absolute; stops at
// the first false. False with the message when a game cannot be made, or a
// quit signal came (error empty).
bool forEachGame(const SimConfig& base, const Source& src, std::string& error,
                 const std::function<bool(Game&)>& each) {
  Game g;
  auto resolved = [&]() {
    g.keysFile = g.cfg.keysPath;
    g.traceFile = g.cfg.tracePath;
    if (!fromStartFolder(g.keysFile, "--keys", error) ||
        !fromStartFolder(g.traceFile, "--trace", error)) {
      error = g.source + ": " + error;
      return false;
    }
    for (Snapshot& snap : g.cfg.headless.snaps) {
      if (!fromStartFolder(snap.path, "--snap", error)) {
        error = g.source + ": " + error;
        return false;
      }
    }
    return true;
  };
  if (src.folder) {
    for (const std::string& file : src.names) {
      if (quitSignal() != 0) return false;
      g = Game{};
      g.cfg = base;
      g.cfg.batchPath.clear();
      g.cfg.keysPath = (fs::u8path(base.batchPath) / fs::u8path(file)).u8string();
      if (!base.tracePath.empty()) {
        const std::string name = file.substr(0, file.size() - 5) + ".jsonl";
        g.cfg.tracePath = (fs::u8path(base.tracePath) / fs::u8path(name)).u8string();
      }
      g.source = printable(g.cfg.keysPath);
      if (!resolved() || !each(g)) return false;
    }
    return true;
  }
  const std::string name = printable(base.batchPath);
  std::vector<std::string> words;
  const std::string_view text = src.text;
  size_t pos = 0;
  for (int64_t lineNo = 1; pos < text.size(); ++lineNo) {
    if (quitSignal() != 0) return false;
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (isBlankOrComment(line)) continue;
    if (!gameOfLine(base, name, line, lineNo, g, words, error)) return false;
    if (!resolved() || !each(g)) return false;
  }
  return true;
}

bool readBatchFile(const SimConfig& base, Source& src, std::string& error) {
  if (!base.tracePath.empty()) {
    error = "--trace names one game's trace: with --batch FILE it goes on the game's line";
    return false;
  }
  std::string why;
  if (!readFileBounded(base.batchPath.c_str(), kMaxKeyScriptBytes, "a batch file", src.text, why,
                       &src.read)) {
    if (quitSignal() == 0)
      error = "cannot read batch file '" + printable(base.batchPath) + "': " + why;
    return false;
  }
  return true;
}

bool readBatchFolder(const SimConfig& base, Source& src, std::string& error) {
  std::error_code ec;
  if (base.tracePath == "-" ||
      (!base.tracePath.empty() && !fs::is_directory(fs::u8path(base.tracePath), ec))) {
    error = "--trace with --batch FOLDER names a folder for the traces: '" +
            printable(base.tracePath) + "' is not one";
    return false;
  }
  const fs::path folder = fs::u8path(base.batchPath);
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().u8string();
    if (file.size() > 5 && file.compare(file.size() - 5, 5, ".keys") == 0) {
      src.names.push_back(file);
    }
  }
  if (ec) {
    error = "cannot read batch folder '" + printable(base.batchPath) + "': " + ec.message();
    return false;
  }
  std::sort(src.names.begin(), src.names.end());
  if (src.names.empty()) {
    error = "batch folder '" + printable(base.batchPath) + "' holds no key script (*.keys)";
    return false;
  }
  return true;
}

// The key scripts read so far, as files that do not change during a batch
// (as the asset files): a script given again is not read again. A FIFO is
// read each time, and what is kept is held to a bound (the latest 64
// scripts, 64 MiB of events).
struct ScriptCache {
  struct Entry {
    std::string path;  // as opened
    FileId file;
    bool ok = false;
    std::vector<KeyScriptEvent> events;
    KeyScriptHeader header;
    std::string why;  // why it was refused
  };
  static constexpr size_t kMostEvents = (size_t(64) << 20) / sizeof(KeyScriptEvent);
  static constexpr size_t kMostScripts = 64;
  std::vector<Entry> entries;  // the latest last
  size_t events = 0;

  const Entry* find(const std::string& path, const FileId& file) const {
    for (const Entry& e : entries) {
      if (e.path == path && e.file == file) return &e;
    }
    return nullptr;
  }
  // The entry kept, or nullptr when it is too large to keep (then `e` is
  // as it was).
  const Entry* keep(Entry& e) {
    if (e.events.size() > kMostEvents) return nullptr;
    while (!entries.empty() &&
           (events + e.events.size() > kMostEvents || entries.size() >= kMostScripts)) {
      events -= entries.front().events.size();
      entries.erase(entries.begin());
    }
    events += e.events.size();
    entries.push_back(std::move(e));
    return &entries.back();
  }
};

// One game, as a run of it alone would go: its key script read, then
// played. The exit status.
int playOne(Game& g, bool pixels, const std::vector<ReadInput>& inputs, ScriptCache& scripts) {
  SimConfig& cfg = g.cfg;
  if (!cfg.keysPath.empty()) {
    const std::string source = printable(cfg.keysPath);
    const FileId file = fileIdOfPath(g.keysFile);
    const ScriptCache::Entry* known = file.regular ? scripts.find(g.keysFile, file) : nullptr;
    if (known == nullptr) {
      std::string text, why;
      FileId read;
      if (!readKeyScriptText(g.keysFile, text, why, &read)) {
        if (quitSignal() != 0) return 128 + quitSignal();
        return simFail("cannot read key script '" + source + "': " + why);
      }
      ScriptCache::Entry e;
      e.path = g.keysFile;
      e.file = read;
      e.ok = parseKeyScript(text, e.events, e.why, &e.header);
      // Only a file that is still the one looked up is kept.
      if (read.regular && read == file) known = scripts.keep(e);
      if (known == nullptr) {
        if (!e.ok) return simFail("key script " + source + ": " + e.why);
        applyKeyScript(std::move(e.events), e.header, cfg);
      }
    }
    if (known != nullptr) {
      if (!known->ok) return simFail("key script " + source + ": " + known->why);
      applyKeyScript(known->events, known->header, cfg);
    }
  }
  cfg.headless.pixels = pixels;
  return playGame(cfg, g.traceFile, inputs, true);
}

// The batch refused before its first game: the message, or, after a quit
// signal, the process ended by it.
int refused(const std::string& error) {
  if (quitSignal() != 0) return 128 + quitSignal();
  return simFail(error);
}

}  // namespace

int runBatch(SimConfig& base) {
  // One quit signal ends a batch wherever it is (while a FIFO waits for its
  // writer or reader too), with the lines of the games so far written.
  watchQuitSignals();
  if (!base.keysPath.empty() || !base.headless.snaps.empty()) {
    return simFail(
        "--keys and --snap name one game's files: with --batch they go on the game's line");
  }
  std::error_code ec;
  Source src;
  std::string error;
  src.folder = fs::is_directory(fs::u8path(base.batchPath), ec);
  if (!(src.folder ? readBatchFolder(base, src, error) : readBatchFile(base, src, error))) {
    return refused(error);
  }
  // No game may write over the batch file or a key script of any game, nor
  // into the batch's own standard output (by any name: /dev/stdout,
  // /proc/self/fd/1), nor read its standard input.
  std::vector<ReadInput> inputs;
  if (!src.folder) inputs.push_back({"batch file '" + printable(base.batchPath) + "'", src.read});
  inputs.push_back({"the batch's results (standard output)", fileIdOf(1), true});
  const FileId stdinId = fileIdOf(0);
  std::set<std::pair<uint64_t, uint64_t>> scripts;  // one entry a distinct file
  bool pixels = false;
  int64_t games = 0;
  const bool checked = forEachGame(base, src, error, [&](Game& g) {
    ++games;
    pixels = pixels || !g.cfg.headless.snaps.empty();
    if (g.keysFile.empty()) return true;
    const FileId id = fileIdOfPath(g.keysFile);
    if (id.known && id == stdinId && !isNull(id)) {
      error = g.source + ": key script '" + printable(g.cfg.keysPath) +
              "' is the batch's standard input, which is its own: name a file";
      return false;
    }
    if (id.regular && scripts.insert({id.device, id.file}).second) {
      const std::string keys = printable(g.cfg.keysPath);
      inputs.push_back(
          {"key script '" + keys + "'" + (g.source == keys ? "" : " (" + g.source + ")"), id});
    }
    return true;
  });
  if (!checked) return refused(error);
  if (games == 0) return simFail("batch file '" + printable(base.batchPath) + "' names no game");
  // Nor two outputs of one game be one file. Two games may write the same
  // file: a line given twice plays the same game twice.
  if (!forEachGame(base, src, error, [&](Game& g) {
        return refuseOverwrites(g.cfg, g.traceFile, inputs, error) ||
               (error = g.source + ": " + error, false);
      })) {
    return refused(error);
  }
  // The results go to a file in large pieces; to a reader (a pipe, a
  // terminal) a line at a time, by a writer that a quit signal ends even
  // when the reader does not read. Either way they are all written when a
  // signal ends the batch.
  LineFile results;
  results.target.path = "-";
  results.target.label = "the batch's results (standard output)";
  if (!openOutputs({&results.target}, FifoOpen::kWait, error)) {
    return simFail(error, kOutputError);
  }
  int status = 0;
  if (!enterGameFolder(base.dir, "", error, status)) return simFail(error, status);
  const bool waits =
      results.target.kind == FdKind::kFifo || results.target.kind == FdKind::kTerminal;
  results.start(waits ? WriteMode::kPaced : WriteMode::kInline, waits ? 1 : 64 * 1024);

  // The asset files are read by the first game that asks for each, and
  // what it found is given to the others.
  keepDecodedBmpFiles(true);
  fsoundKeepSamples(true);
  keepCutSprites(true);
  ScriptCache read;
  forEachGame(base, src, error, [&](Game& g) {
    const int status = playOne(g, pixels, inputs, read);
    results.add(std::to_string(status) + " " + g.source + "\n");
    return quitSignal() == 0;  // the game was stopped by it: no more
  });
  keepDecodedBmpFiles(false);
  fsoundKeepSamples(false);
  keepCutSprites(false);
  if (!results.finish(kNoStallLimit, error)) {
    simFail(error);
    if (quitSignal() == 0) return kOutputError;
  }
  return quitSignal() != 0 ? 128 + quitSignal() : 0;
}
