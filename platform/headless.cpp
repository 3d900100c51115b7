// The headless backend: a virtual millisecond clock that moves only when the
// game waits, keys from a script with auto-repeat, audio mixed as the clock
// moves, snapshots of the shown page and a JSON Lines trace.
#include "platform/headless.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <mutex>

#include "platform/image.h"
#include "platform/keyfeed.h"

namespace {

constexpr int kCodes = 128;
constexpr int64_t kNsPerMs = 1000000;
constexpr int kAudioChunk = 1024;
constexpr int64_t kMaxScriptMs = 999999999999;  // twelve digits, about 31 years

}  // namespace

struct HeadlessBackend::State {
  HeadlessOptions opt;
  int64_t now = 0;  // virtual ms

  KeyFeed keys;  // the script and its auto-repeats

  // snapshots
  std::vector<bool> snapTaken;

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

  void applyKeys(int64_t until) { keys.apply(until); }
};

HeadlessBackend::HeadlessBackend(HeadlessOptions options) : s_(new State) {
  s_->opt = std::move(options);
  s_->snapTaken.assign(s_->opt.snaps.size(), false);
  if (s_->opt.repeatIntervalMs < 1) s_->opt.repeatIntervalMs = 1;
  if (s_->opt.repeatDelayMs < 0) s_->opt.repeatDelayMs = 0;
  s_->keys.keys = s_->opt.keys;
  s_->keys.repeat = s_->opt.repeat;
  s_->keys.repeatDelayMs = s_->opt.repeatDelayMs;
  s_->keys.repeatIntervalMs = s_->opt.repeatIntervalMs;
}

HeadlessBackend::~HeadlessBackend() {
  if (s_->opt.trace) std::fflush(s_->opt.trace);
  if (currentBackend() == this) installBackend(nullptr);
}

namespace {

void writeSnapshot(const std::string& path) {
  int w = screenWidth(), h = screenHeight();
  if (w < 1 || h < 1) {
    std::fprintf(stderr, "snapshot %s: no display is open\n", path.c_str());
    return;
  }
  Image img;
  img.width = w;
  img.height = h;
  img.pixels.assign(screenPixels(), screenPixels() + static_cast<size_t>(w) * h);
  if (!saveBmpFile(path, img)) std::fprintf(stderr, "snapshot %s: cannot write the file\n", path.c_str());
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
        writeSnapshot(s.opt.snaps[i].path);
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

void HeadlessBackend::busyPause() {}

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
  std::fprintf(s_->opt.trace, "{\"t\":%lld,%s}\n", static_cast<long long>(s_->now), fields.c_str());
}

namespace {
void takeRemainingSnapshots(HeadlessOptions& opt, std::vector<bool>& taken) {
  for (size_t i = 0; i < opt.snaps.size(); ++i) {
    if (taken[i]) continue;
    taken[i] = true;
    writeSnapshot(opt.snaps[i].path);
  }
}
}  // namespace

void HeadlessBackend::finishExit(int code) {
  trace("\"ev\":\"exit\",\"code\":" + std::to_string(code));
  takeRemainingSnapshots(s_->opt, s_->snapTaken);
  if (s_->opt.trace) std::fflush(s_->opt.trace);
}

void HeadlessBackend::finishStop() {
  trace("\"ev\":\"stop\"");
  takeRemainingSnapshots(s_->opt, s_->snapTaken);
  if (s_->opt.trace) std::fflush(s_->opt.trace);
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

bool parseRepeatValue(const std::string& text, int& delayMs, int& intervalMs) {
  constexpr int kMaxRepeatDigits = 10;
  constexpr int64_t kMaxRepeatMs = 1000000000;
  const size_t comma = text.find(',');
  int64_t delay = 0, interval = 0;
  if (comma == std::string::npos || !parseNumber(text.substr(0, comma), kMaxRepeatDigits, delay) ||
      !parseNumber(text.substr(comma + 1), kMaxRepeatDigits, interval) || delay > kMaxRepeatMs ||
      interval > kMaxRepeatMs || interval < 1) {
    return false;
  }
  delayMs = static_cast<int>(delay);
  intervalMs = static_cast<int>(interval);
  return true;
}

bool parseKeyScript(const std::string& text, std::vector<KeyScriptEvent>& out, std::string& error,
                    KeyScriptHeader* header) {
  std::vector<KeyScriptEvent> events;
  KeyScriptHeader head;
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
    if (!words.empty() && words[0].compare(0, 2, "#!") == 0) {
      // A header line: "#!" and its words, with or without a blank between.
      if (words[0].size() > 2) {
        words[0].erase(0, 2);
      } else {
        words.erase(words.begin());
      }
      if (!events.empty()) return fail("header lines (\"#!\") come before the first event");
      if (words.size() == 3 && words[0] == "start") {
        if (!parseLocalTime(words[1] + " " + words[2], head.start))
          return fail("\"#! start\" needs a date and time, YYYY-MM-DD HH:MM:SS");
        head.hasStart = true;
      } else if (words.size() == 2 && words[0] == "repeat") {
        head.hasRepeat = true;
        head.repeat = words[1] != "off";
        if (head.repeat && !parseRepeatValue(words[1], head.repeatDelayMs, head.repeatIntervalMs))
          return fail("\"#! repeat\" needs off or DELAY,INTERVAL in ms (INTERVAL at least 1)");
      } else {
        return fail("unknown header line; known: \"#! start YYYY-MM-DD HH:MM:SS\", "
                    "\"#! repeat off\", \"#! repeat DELAY,INTERVAL\"");
      }
      if (end == text.size()) break;
      continue;
    }
    if (words.empty() || words[0][0] == '#') {
      if (end == text.size()) break;
      continue;
    }
    if (words.size() != 3)
      return fail("expected three words, \"MS down CODE\", \"MS up CODE\" or \"MS repeat CODE\"");
    int64_t ms = 0, code = 0;
    if (!parseNumber(words[0], 12, ms))
      return fail("\"" + words[0] + "\" is not a time in milliseconds (0 to " +
                  std::to_string(kMaxScriptMs) + ")");
    const bool repeat = words[1] == "repeat";
    bool down;
    if (words[1] == "down" || repeat) {
      down = true;
    } else if (words[1] == "up") {
      down = false;
    } else {
      return fail("\"" + words[1] + "\" is neither \"down\", \"up\" nor \"repeat\"");
    }
    if (!parseNumber(words[2], 3, code) || code < 1 || code >= kCodes)
      return fail("\"" + words[2] + "\" is not a scan code from 1 to 127");
    if (ms < last)
      return fail("time " + std::to_string(ms) + " is before the previous event's time " +
                  std::to_string(last));
    int c = static_cast<int>(code);
    if (repeat && !held[c]) return fail("key " + words[2] + " repeats but is not down");
    if (down && !repeat && held[c]) return fail("key " + words[2] + " is already down");
    if (!down && !held[c]) return fail("key " + words[2] + " is not down");
    held[c] = down;
    last = ms;
    events.push_back(KeyScriptEvent{ms, down, c, repeat});
    if (end == text.size()) break;
  }
  out = std::move(events);
  if (header) *header = head;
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
