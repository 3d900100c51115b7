// The headless backend: a virtual millisecond clock that moves only when the
// game waits, keys from a script with auto-repeat, audio mixed as the clock
// moves, snapshots of the shown page and a JSON Lines trace.
#include "platform/headless.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <mutex>

#include "platform/image.h"
#include "platform/printable.h"

namespace {

constexpr int kCodes = 128;
constexpr int64_t kNsPerMs = 1000000;
constexpr int kAudioChunk = 1024;
constexpr int64_t kMaxScriptMs = 999999999999;  // twelve digits, about 31 years

// Modifier keys alone only change the key state.
bool isModifier(int code) {
  switch (code) {
    case 29: case 42: case 54: case 56: case 58: case 69: case 70:
      return true;
    default:
      return false;
  }
}

}  // namespace

struct HeadlessBackend::State {
  HeadlessOptions opt;
  int64_t now = 0;  // virtual ms

  // keys
  size_t next = 0;                       // next script event
  std::array<bool, kCodes> held{};
  std::array<int64_t, kCodes> repeatAt;  // next auto-repeat, or -1

  // snapshots
  std::vector<bool> snapTaken;
  bool snapFailed = false;
  int traceErrno = 0;  // the first failed write of the trace

  // audio
  std::recursive_mutex audioLock;
  AudioCallback cb = nullptr;
  void* user = nullptr;
  int rate = 44100;
  int64_t audioFrame = 0;  // next frame to mix
  bool recording = false;
  int64_t recordFirst = -1;  // frame index of recorded[0..1]
  std::vector<int16_t> recorded;

  int64_t frameAt(int64_t ms) const { return ms * rate / 1000; }

  // Keeps the first failure's errno for the simulator's message.
  void noteTraceFailure() {
    if (traceErrno == 0) traceErrno = errno != 0 ? errno : EIO;
  }
  void flushTrace() {
    errno = 0;
    if (opt.trace && std::fflush(opt.trace) != 0) noteTraceFailure();
  }

  // Applies the key script and the auto-repeats due at or before `until`, in
  // time order; at the same millisecond script events come before repeats.
  void applyKeys(int64_t until) {
    State& s = *this;
    const int64_t interval = s.opt.repeatIntervalMs;
    for (;;) {
      bool script = s.next < s.opt.keys.size() && s.opt.keys[s.next].ms <= until;
      int64_t scriptAt = script ? s.opt.keys[s.next].ms : INT64_MAX;
      // Repeats before the next script event (or up to `until`): only the last
      // kKeyBufferSize of each key can still be in the buffer afterwards, so a
      // long hold skips ahead instead of pressing millions of times.
      int64_t bound = script ? scriptAt - 1 : until;
      int repeatKey = -1;
      int64_t repeatTime = INT64_MAX;
      for (int k = 0; k < kCodes; ++k) {
        int64_t& at = s.repeatAt[k];
        if (at < 0 || at > bound) continue;
        int64_t due = (bound - at) / interval + 1;
        if (due > kKeyBufferSize) at += (due - kKeyBufferSize) * interval;
        if (at < repeatTime) {
          repeatTime = at;
          repeatKey = k;
        }
      }
      if (repeatKey >= 0) {
        kitKeyDown(repeatKey, true, true);
        s.repeatAt[repeatKey] += interval;
        continue;
      }
      if (!script) return;
      const KeyScriptEvent& e = s.opt.keys[s.next++];
      if (e.scancode < 1 || e.scancode >= kCodes) continue;
      if (e.down) {
        s.held[e.scancode] = true;
        bool mod = isModifier(e.scancode);
        s.repeatAt[e.scancode] = (s.opt.repeat && !mod) ? e.ms + s.opt.repeatDelayMs : -1;
        kitKeyDown(e.scancode, false, !mod);
      } else {
        s.held[e.scancode] = false;
        s.repeatAt[e.scancode] = -1;
        kitKeyUp(e.scancode);
      }
    }
  }
};

HeadlessBackend::HeadlessBackend(HeadlessOptions options) : s_(new State) {
  s_->opt = std::move(options);
  s_->repeatAt.fill(-1);
  s_->snapTaken.assign(s_->opt.snaps.size(), false);
  if (s_->opt.repeatIntervalMs < 1) s_->opt.repeatIntervalMs = 1;
  if (s_->opt.repeatDelayMs < 0) s_->opt.repeatDelayMs = 0;
}

HeadlessBackend::~HeadlessBackend() {
  s_->flushTrace();
  if (currentBackend() == this) installBackend(nullptr);
}

namespace {

// False when the picture could not be written (the message names it).
bool writeSnapshot(const std::string& path) {
  int w = screenWidth(), h = screenHeight();
  if (w < 1 || h < 1) {
    std::fprintf(stderr, "snapshot %s: no display is open\n", printable(path).c_str());
    return false;
  }
  Image img;
  img.width = w;
  img.height = h;
  img.pixels.assign(screenPixels(), screenPixels() + static_cast<size_t>(w) * h);
  if (saveBmpFile(path, img)) return true;
  std::fprintf(stderr, "snapshot %s: cannot write the file\n", printable(path).c_str());
  return false;
}

}  // namespace

bool HeadlessBackend::setMode(int w, int h, int pages, bool fullscreen) {
  (void)w;
  (void)h;
  (void)pages;
  return fullscreen;
}

int64_t HeadlessBackend::nowNs() { return s_->now * kNsPerMs; }

int64_t HeadlessBackend::nowMs() const { return s_->now; }

bool HeadlessBackend::snapshotFailed() const { return s_->snapFailed; }

int HeadlessBackend::traceError() const { return s_->traceErrno; }

void HeadlessBackend::waitUntil(int64_t deadlineNs) {
  State& s = *s_;
  // Whole milliseconds, rounded up.
  int64_t target = deadlineNs / kNsPerMs + (deadlineNs % kNsPerMs > 0 ? 1 : 0);
  if (target <= s.now) {
    pollInput();
    return;
  }
  bool stop = target > s.opt.untilMs;
  if (stop) target = std::max(s.now, s.opt.untilMs);
  if (target > s.now) {
    // Everything drawn up to now is in a snapshot whose time the clock passes.
    for (size_t i = 0; i < s.opt.snaps.size(); ++i) {
      if (!s.snapTaken[i] && s.opt.snaps[i].ms < target) {
        s.snapTaken[i] = true;
        if (!writeSnapshot(s.opt.snaps[i].path)) s.snapFailed = true;
      }
    }
    // Audio for the frames the clock moves over.
    if (s.cb && !s.recording) {
      // Nobody listens: the sounds only move on.
      std::lock_guard<std::recursive_mutex> lock(s.audioLock);
      for (int64_t last = s.frameAt(target); s.audioFrame < last;) {
        const int n = static_cast<int>(std::min<int64_t>(last - s.audioFrame, INT32_MAX));
        s.cb(s.user, nullptr, n);
        s.audioFrame += n;
      }
    } else if (s.cb) {
      int64_t last = s.frameAt(target);
      std::vector<int16_t> buf(2 * kAudioChunk);
      while (s.audioFrame < last) {
        int n = static_cast<int>(std::min<int64_t>(kAudioChunk, last - s.audioFrame));
        std::fill(buf.begin(), buf.end(), 0);
        {
          std::lock_guard<std::recursive_mutex> lock(s.audioLock);
          if (s.cb) s.cb(s.user, buf.data(), n);
        }
        if (s.recording) {
          if (s.recordFirst < 0) s.recordFirst = s.audioFrame;
          s.recorded.insert(s.recorded.end(), buf.begin(), buf.begin() + 2 * n);
        }
        s.audioFrame += n;
      }
    }
    if (currentBackend() == this) s.applyKeys(target);
    s.now = target;
  }
  if (stop) throw ProgramEnd{0, true};
}

void HeadlessBackend::yield() {}

void HeadlessBackend::pollInput() {
  if (currentBackend() == this) s_->applyKeys(s_->now);
}

LocalTime HeadlessBackend::localTime() { return addMilliseconds(s_->opt.start, s_->now); }

bool HeadlessBackend::openAudio(int rate, AudioCallback cb, void* user) {
  if (rate < 1 || !cb) return false;
  std::lock_guard<std::recursive_mutex> lock(s_->audioLock);
  s_->rate = rate;
  s_->cb = cb;
  s_->user = user;
  s_->audioFrame = s_->frameAt(s_->now);
  return true;
}

void HeadlessBackend::lockAudio() { s_->audioLock.lock(); }
void HeadlessBackend::unlockAudio() { s_->audioLock.unlock(); }

void HeadlessBackend::closeAudio() {
  std::lock_guard<std::recursive_mutex> lock(s_->audioLock);
  s_->cb = nullptr;
  s_->user = nullptr;
}

bool HeadlessBackend::tracing() { return s_->opt.trace != nullptr; }

void HeadlessBackend::trace(const std::string& fields) {
  if (!s_->opt.trace) return;
  errno = 0;
  if (std::fprintf(s_->opt.trace, "{\"t\":%lld,%s}\n", static_cast<long long>(s_->now),
                   fields.c_str()) < 0) {
    s_->noteTraceFailure();
  }
}

namespace {
void takeRemainingSnapshots(HeadlessOptions& opt, std::vector<bool>& taken, bool& failed) {
  for (size_t i = 0; i < opt.snaps.size(); ++i) {
    if (taken[i]) continue;
    taken[i] = true;
    if (!writeSnapshot(opt.snaps[i].path)) failed = true;
  }
}
}  // namespace

void HeadlessBackend::finishExit(int code) {
  trace("\"ev\":\"exit\",\"code\":" + std::to_string(code));
  takeRemainingSnapshots(s_->opt, s_->snapTaken, s_->snapFailed);
  s_->flushTrace();
}

void HeadlessBackend::finishStop() {
  trace("\"ev\":\"stop\"");
  takeRemainingSnapshots(s_->opt, s_->snapTaken, s_->snapFailed);
  s_->flushTrace();
}

void HeadlessBackend::recordAudio(bool on) {
  std::lock_guard<std::recursive_mutex> lock(s_->audioLock);
  s_->recording = on;
  if (on) {
    s_->recorded.clear();
    s_->recordFirst = -1;
  }
}

std::vector<int16_t> HeadlessBackend::heard(int64_t fromMs, int64_t toMs) const {
  const State& s = *s_;
  if (s.recordFirst < 0) return {};
  int64_t have = static_cast<int64_t>(s.recorded.size() / 2);
  int64_t from = std::max(s.frameAt(fromMs), s.recordFirst) - s.recordFirst;
  int64_t to = std::min(s.frameAt(toMs), s.recordFirst + have) - s.recordFirst;
  if (to <= from) return {};
  return std::vector<int16_t>(s.recorded.begin() + 2 * from, s.recorded.begin() + 2 * to);
}

// ---- key script -------------------------------------------------------------

namespace {

// Decimal digits only, at most `maxDigits` of them.
bool parseNumber(const std::string& word, int maxDigits, int64_t& out) {
  if (word.empty() || static_cast<int>(word.size()) > maxDigits) return false;
  int64_t v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

std::vector<std::string> splitWords(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

}  // namespace

bool parseKeyScript(const std::string& text, std::vector<KeyScriptEvent>& out, std::string& error) {
  std::vector<KeyScriptEvent> events;
  std::array<bool, kCodes> held{};
  int64_t last = 0;
  size_t pos = 0;
  for (int lineNo = 1; pos <= text.size(); ++lineNo) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto fail = [&](const std::string& what) {
      error = "line " + std::to_string(lineNo) + ": " + what;
      return false;
    };
    std::vector<std::string> words = splitWords(line);
    if (words.empty() || words[0][0] == '#') {
      if (end == text.size()) break;
      continue;
    }
    if (words.size() != 3) return fail("expected three words, \"MS down CODE\" or \"MS up CODE\"");
    int64_t ms = 0, code = 0;
    if (!parseNumber(words[0], 12, ms))
      return fail("\"" + words[0] + "\" is not a time in milliseconds (0 to " +
                  std::to_string(kMaxScriptMs) + ")");
    bool down;
    if (words[1] == "down") {
      down = true;
    } else if (words[1] == "up") {
      down = false;
    } else {
      return fail("\"" + words[1] + "\" is neither \"down\" nor \"up\"");
    }
    if (!parseNumber(words[2], 3, code) || code < 1 || code >= kCodes)
      return fail("\"" + words[2] + "\" is not a scan code from 1 to 127");
    if (ms < last)
      return fail("time " + std::to_string(ms) + " is before the previous event's time " +
                  std::to_string(last));
    int c = static_cast<int>(code);
    if (down && held[c]) return fail("key " + words[2] + " is already down");
    if (!down && !held[c]) return fail("key " + words[2] + " is not down");
    held[c] = down;
    last = ms;
    events.push_back(KeyScriptEvent{ms, down, c});
    if (end == text.size()) break;
  }
  out = std::move(events);
  return true;
}

// ---- local time ---------------------------------------------------------------

namespace {

bool leapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int64_t y, int m) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leapYear(y) ? 29 : days[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int64_t& y, int& m, int& d) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

bool parseLocalTime(const std::string& text, LocalTime& out) {
  static const char kShape[] = "dddd-dd-dd dd:dd:dd";
  if (text.size() != sizeof kShape - 1) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return false;
  }
  auto num = [&](size_t at, size_t len) {
    int v = 0;
    for (size_t i = at; i < at + len; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  LocalTime t{num(0, 4), num(5, 2), num(8, 2), num(11, 2), num(14, 2), num(17, 2)};
  if (t.year < 1 || t.month < 1 || t.month > 12) return false;
  if (t.day < 1 || t.day > daysInMonth(t.year, t.month)) return false;
  if (t.hour > 23 || t.minute > 59 || t.second > 59) return false;
  out = t;
  return true;
}

LocalTime addMilliseconds(const LocalTime& start, int64_t ms) {
  int64_t secs = daysFromCivil(start.year, start.month, start.day) * 86400 + start.hour * 3600 +
                 start.minute * 60 + start.second + floorDiv(ms, 1000);
  int64_t days = floorDiv(secs, 86400);
  int64_t inDay = secs - days * 86400;
  int64_t y;
  int m, d;
  civilFromDays(days, y, m, d);
  return LocalTime{static_cast<int>(y), m, d, static_cast<int>(inDay / 3600),
                   static_cast<int>(inDay / 60 % 60), static_cast<int>(inDay % 60)};
}
