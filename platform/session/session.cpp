#include "platform/session/session.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/backend.h"
#include "platform/base/files.h"
#include "platform/base/outputs.h"
#include "platform/base/paths.h"
#include "platform/session/keyscript.h"
#include "platform/session/keyfeed.h"
#include "platform/session/kept.h"
#include "platform/session/sharelink.h"
#include "platform/kit/hooks.h"
#include "platform/kit/kit.h"
#include "platform/kit/trace.h"
#include "platform/base/printable.h"
#include "platform/base/process.h"

namespace {

constexpr int64_t kFlushEveryNs = 2000 * kNsPerMs;  // written out this often
constexpr size_t kFlushAtBytes = 1 << 20;           // or when this much waits
constexpr int64_t kNotClosed = -1;
constexpr const char* kClosedNote = "# window closed at ";

// Given up on at the end when nothing of it could be written for this long
// (a reader who does not read); a quit signal shortens it (outputs.h).
constexpr int kStallMs = 2000;

// One output: a file, written in large pieces by a writer that a stalled
// reader cannot hold up (the first failure is kept, the file left in whole
// lines), or a line writer, handed every line as soon as it is whole.
struct Output {
  LineFile file;
  LineWriter lines = nullptr;

  bool active() const { return file.active() || lines != nullptr; }
  // Text of whole lines.
  void add(const std::string& text) {
    if (!lines) {
      file.add(text);
      return;
    }
    size_t from = 0;
    for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
      lines(text.substr(from, end - from).c_str());
    }
  }
  void flush() { file.flush(); }
  bool close(std::string& error) {
    lines = nullptr;
    return file.finish(kStallMs, error);
  }
};

struct Session {
  Output trace;
  Output record;
  Output kept;  // the same lines as `record`, for the player's own copy
  bool recording() const { return record.active() || kept.active(); }
  // Each call one line (the header aside), counted: a viewed replay that
  // runs again from its start (sessionRunAgain) leaves out as many as went
  // out already, so that every line goes out once.
  void addRecord(const std::string& text) {
    if (held) return;
    if (skipRecord > 0) {
      --skipRecord;
      return;
    }
    ++recordCalls;
    addHeader(text);
  }
  void addHeader(const std::string& text) {
    if (record.active()) record.add(text);
    if (kept.active()) kept.add(text);
  }
  bool held = false;  // between sessionHoldLines and sessionRunAgain
  int64_t traceLines = 0, recordCalls = 0;
  int64_t skipTrace = 0, skipRecord = 0;
  LocalTime replayStart{};
  std::array<bool, 128> recordedHeld{};
  bool replaying = false;
  bool feeding = false;  // the replay's own keys are going in
  KeyFeed replay;
  int64_t closeAt = kNotClosed;  // the replay's window closes at this segment
  int64_t lastFlushNs = 0;
};

std::unique_ptr<Session> g_session;

// How messages name a file: "'t.jsonl' (--trace)", "standard output (--trace)".
std::string fileLabel(const std::string& path, const char* option,
                      const char* standard = "standard output") {
  return (path == "-" ? std::string(standard) : "'" + printable(path) + "'") + " (" + option + ")";
}

std::string twoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

std::string formatTime(const LocalTime& t) {
  std::string year = std::to_string(t.year);
  while (year.size() < 4) year.insert(year.begin(), '0');
  return year + "-" + twoDigits(t.month) + "-" + twoDigits(t.day) + " " + twoDigits(t.hour) + ":" +
         twoDigits(t.minute) + ":" + twoDigits(t.second);
}

void recordLine(int64_t at, const char* what, int code) {
  g_session->addRecord(std::to_string(at) + what + std::to_string(code) + '\n');
}

// ---- what the kit hands over --------------------------------------------------

void traceTo(int64_t designedMs, const std::string& fields) {
  Session& s = *g_session;
  if (s.held) return;
  if (s.skipTrace > 0) {
    --s.skipTrace;
    return;
  }
  ++s.traceLines;
  std::string line;
  appendTraceLine(line, designedMs, fields);
  line += '\n';
  g_session->trace.add(line);
}

void pollReplay(int64_t now) {
  Session& s = *g_session;
  if (!s.replaying) return;
  s.feeding = true;
  s.replay.apply(now);
  s.feeding = false;
}

void segmentBegins(int64_t end) {
  Session& s = *g_session;
  if (s.replaying) {
    if (s.closeAt != kNotClosed && end >= s.closeAt) kitWindowClosed();
    pollReplay(end);
  }
  // Between two looks the game has nothing else to do: a good moment.
  if (Backend* b = currentBackend()) {
    const int64_t now = b->nowNs();
    if (now - s.lastFlushNs >= kFlushEveryNs) {
      s.lastFlushNs = now;
      s.trace.flush();
      s.record.flush();
    }
  }
}

bool keyboardHeard() { return !g_session->replaying || g_session->feeding; }

void recordKeyDown(int64_t at, int code, bool wasHeld, bool entersBuffer) {
  Session& s = *g_session;
  if (!s.recording() || code < 1 || code > 127) return;
  // What the kit does with it: a key not held goes down; one already held
  // repeats, which counts only when it enters the buffer.
  if (!wasHeld) {
    s.recordedHeld[code] = true;
    recordLine(at, " down ", code);
  } else if (entersBuffer && s.recordedHeld[code]) {
    recordLine(at, " repeat ", code);
  }
}

void recordKeyUp(int64_t at, int code) {
  Session& s = *g_session;
  if (!s.recording() || code < 1 || code > 127) return;
  if (!s.recordedHeld[code]) return;
  s.recordedHeld[code] = false;
  recordLine(at, " up ", code);
}

void recordClosed(int64_t at) {
  Session& s = *g_session;
  if (!s.recording()) return;
  s.addRecord(kClosedNote + std::to_string(at) + " (blueknight-sim: --until " +
              std::to_string(at > 0 ? at - 1 : 0) + ")\n");
}

// The session's plugs into the kit: its hooks and its trace's sink.
struct Plugs final : KitHooks, TraceSink {
  void poll(int64_t now) override { pollReplay(now); }
  void segment(int64_t end) override { segmentBegins(end); }
  bool takesKeyboard() override { return keyboardHeard(); }
  void keyDown(int64_t at, int code, bool wasHeld, bool entersBuffer) override {
    recordKeyDown(at, code, wasHeld, entersBuffer);
  }
  void keyUp(int64_t at, int code) override { recordKeyUp(at, code); }
  void closed(int64_t at) override { recordClosed(at); }
  void traceEvent(int64_t ms, const std::string& fields) override { traceTo(ms, fields); }
};
Plugs g_plugs;

// No session: the kit hears of none.
void stop() {
  setKitHooks(nullptr);
  removeTraceSink(&g_plugs);
  g_session.reset();
}

// The session `s` begins: the recording's header, the kit's hooks, the trace.
void begin(std::unique_ptr<Session> s) {
  if (s->recording()) {
    s->addHeader(
        "# Blue Knight, a recorded game: blueknight-sim --keys FILE replays it\n#! start " +
        formatTime(kitStartTime()) + "\n#! repeat off\n");
  }
  if (Backend* b = currentBackend()) s->lastFlushNs = b->nowNs();
  const bool tracing = s->trace.active();
  g_session = std::move(s);
  setKitHooks(&g_plugs);
  if (tracing) addTraceSink(&g_plugs);
}

// What endSession does, for a session still open when the process ends by
// exit(): the game did not end by itself, so the recording notes where its
// window went; a failure is reported, the exit status is the caller's.
void endAtExit() {
  if (!g_session) return;
  recordClosed(designedMs());
  std::string error;
  if (!endSession(false, 0, error)) std::fprintf(stderr, "blueknight: %s\n", error.c_str());
}

// The link a file holds, alone on its line ("" when it holds a key script).
std::string linkIn(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return "";
  const size_t end = text.find_last_not_of(" \t\r\n") + 1;
  const std::string line = text.substr(begin, end - begin);
  if (line.find_first_of(" \t\r\n") != std::string::npos) return "";
  // "#bk1." is a link, other comments are a key script's.
  if (line[0] == '#' && line.compare(0, 3, "#bk") != 0) return "";
  return isShareLink(line) ? line : "";
}

// Reads the key script `replay` (named `shown` in messages) into the
// session's replay, as the simulator would take it; its file goes to
// `inputs`, which the outputs must leave alone.
bool loadReplay(Session& s, const std::string& replay, const std::string& shown, std::string& error,
                std::vector<ReadInput>* inputs) {
  std::string text, why;
  KeyScriptHeader header;
  FileId read;
  std::string name = shown;
  const bool linked = isShareLink(replay);
  if (!linked && !readKeyScriptText(replay, text, why, &read)) {
    error = "cannot read '" + printable(shown) + "' (--replay): " + why;
    return false;
  }
  // A link, or a file that holds one (a link too long for a command line).
  std::string link = linked ? replay : linkIn(text);
  if (!link.empty()) {
    if (!unpackShareLink(link, text, why)) {
      error = "this link's game cannot be played (--replay): " + why;
      return false;
    }
    name = "the link";
  }
  if (!parseKeyScript(text, s.replay.keys, why, &header)) {
    error = "recording '" + printable(name) + "' (--replay): " + why;
    return false;
  }
  // What the simulator would take from the same script.
  s.replay.repeat = header.repeat;
  s.replay.repeatDelayMs = header.repeatDelayMs;
  s.replay.repeatIntervalMs = header.repeatIntervalMs;
  // A run the player's window or a crash ended ends there again.
  const RunEndNote note = runEndNote(text);
  if (note.ms >= 0) s.closeAt = note.closed ? note.ms : note.untilMs() + 1;
  s.replaying = true;
  s.replayStart = header.start;
  if (inputs) inputs->push_back({fileLabel(shown, "--replay", "standard input"), read});
  kitSetStartTime(header.start);
  return true;
}

}  // namespace

int parseSessionOption(const std::vector<std::string>& args, size_t& i, SessionFiles& files,
                       std::string& error) {
  const std::string& opt = args[i];
  std::string* target = opt == "--trace"    ? &files.trace
                        : opt == "--record" ? &files.record
                        : opt == "--replay" ? &files.replay
                                            : nullptr;
  if (!target) return 0;
  if (i + 1 >= args.size()) {
    error = "option " + opt + " needs a file name";
    return -1;
  }
  const std::string& value = args[++i];
  if (value.empty()) {
    error = "bad value for " + opt + ": an empty file name";
    return -1;
  }
  *target = value;
  return 1;
}

bool startSession(const SessionFiles& files, std::string& error) {
  stop();
  if (files.trace.empty() && files.record.empty() && files.replay.empty() && !files.keep) {
    return true;
  }
  if (files.trace == "-" && files.record == "-") {
    error = "--trace and --record cannot both go to standard output";
    return false;
  }
  auto s = std::make_unique<Session>();
  // The names are the caller's: relative to where the program was started,
  // not to the game's folder.
  std::string replay = files.replay;
  // The newest of the player's kept games.
  if (replay == "last") {
    std::string why;
    replay = newestKeptGame(why);
    if (replay.empty()) {
      error = "--replay last: " + why;
      return false;
    }
  }
  const std::string replayShown = replay == files.replay ? files.replay : replay;
  s->trace.file.target.path = files.trace;
  s->record.file.target.path = files.record;
  // A shared game's link (sharelink.h) is no file's name.
  if ((!isShareLink(replay) && !fromStartFolder(replay, "--replay", error)) ||
      !fromStartFolder(s->trace.file.target.path, "--trace", error) ||
      !fromStartFolder(s->record.file.target.path, "--record", error)) {
    return false;
  }
  // The outputs must not be the replay, which they would write over.
  std::vector<ReadInput> inputs;
  if (!replay.empty() && !loadReplay(*s, replay, replayShown, error, &inputs)) return false;
  // Both outputs are opened before either is emptied: a run refused for
  // one leaves the other as it was.
  std::vector<OutputFile*> outs;
  if (!files.trace.empty()) {
    s->trace.file.target.label = fileLabel(files.trace, "--trace");
    outs.push_back(&s->trace.file.target);
  }
  if (!files.record.empty()) {
    s->record.file.target.label = fileLabel(files.record, "--record");
    outs.push_back(&s->record.file.target);
  }
  if (!openOutputs(outs, FifoOpen::kNeedsAReader, error, inputs)) return false;
  if (!files.trace.empty()) s->trace.file.start(WriteMode::kBackground, kFlushAtBytes);
  if (!files.record.empty()) s->record.file.start(WriteMode::kBackground, kFlushAtBytes);
  s->kept.lines = files.keep;
  begin(std::move(s));
  // A library that ends the process itself (Xlib, when the X server goes
  // away) still leaves the outputs whole, the recording with its note.
  static const bool atExit = std::atexit(endAtExit) == 0;
  (void)atExit;
  return true;
}

bool sessionReplays() { return g_session && g_session->replaying; }

int64_t sessionReplayEndsMs() {
  if (!sessionReplays()) return 0;
  const Session& s = *g_session;
  if (s.closeAt != kNotClosed) return s.closeAt;
  return s.replay.keys.empty() ? 0 : s.replay.keys.back().ms;
}

void sessionHoldLines() {
  if (g_session) g_session->held = true;
}

void sessionRunAgain() {
  if (!g_session) return;
  Session& s = *g_session;
  s.held = false;
  s.skipTrace = s.traceLines;
  s.skipRecord = s.recordCalls;
  s.recordedHeld = {};
  s.feeding = false;
  if (!s.replaying) return;
  KeyFeed fresh;
  fresh.keys = std::move(s.replay.keys);
  fresh.repeat = s.replay.repeat;
  fresh.repeatDelayMs = s.replay.repeatDelayMs;
  fresh.repeatIntervalMs = s.replay.repeatIntervalMs;
  s.replay = std::move(fresh);
  kitSetStartTime(s.replayStart);
}

bool startLineSession(LineWriter trace, LineWriter record, const std::string& replay,
                      std::string& error) {
  stop();
  if (!trace && !record && replay.empty()) return true;
  auto s = std::make_unique<Session>();
  if (!replay.empty() && !loadReplay(*s, replay, replay, error, nullptr)) return false;
  s->trace.lines = trace;
  s->record.lines = record;
  begin(std::move(s));
  return true;
}

bool endSession(bool gameEnded, int code, std::string& error) {
  if (!g_session) return true;
  Session& s = *g_session;
  if (gameEnded && s.trace.active()) {
    traceTo(designedMs(), "\"ev\":\"exit\",\"code\":" + std::to_string(code));
  }
  std::string traceError, recordError;
  const bool traceOk = s.trace.close(traceError);
  const bool recordOk = s.record.close(recordError);
  std::string unused;
  s.kept.close(unused);
  stop();
  error = !traceOk ? traceError : recordError;
  if (!traceOk && !recordOk) error += "; " + recordError;
  return traceOk && recordOk;
}
