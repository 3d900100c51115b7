// The simulator's key scripts: "MS down CODE", "MS up CODE", "MS repeat CODE" a
// line, and the header lines of a recording.
#include "platform/session/keyscript.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/base/calendar.h"
#include "platform/base/files.h"
#include "platform/base/process.h"
#include "platform/base/printable.h"

namespace {

constexpr int kCodes = 128;
constexpr int64_t kMaxScriptMs = 999999999999;  // twelve digits, about 31 years

// Decimal digits only, at most `maxDigits` of them.
bool parseNumber(std::string_view word, int maxDigits, int64_t& out) {
  if (word.empty() || static_cast<int>(word.size()) > maxDigits) return false;
  int64_t v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

// The first words of a line, in place, and how many it has in all; a line
// is never copied, however long.
struct Words {
  static constexpr size_t kKept = 4;  // a line needs no more to be judged
  std::array<std::string_view, kKept> w{};
  size_t count = 0;

  std::string_view operator[](size_t i) const { return i < kKept ? w[i] : std::string_view(); }
  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  // Drops the first word ("#!" standing alone).
  void dropFirst() {
    for (size_t i = 1; i < kKept; ++i) w[i - 1] = w[i];
    w[kKept - 1] = {};
    --count;
  }
};

Words splitWords(std::string_view line) {
  Words words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) {
      if (words.count < Words::kKept) words.w[words.count] = line.substr(start, i - start);
      ++words.count;
    }
  }
  return words;
}

// A word as a message shows it: escaped (a stray CR or byte-order mark
// stays visible) and cut short, so a message never holds a whole line.
std::string shown(std::string_view word) { return printablePrefix(word); }

}  // namespace

bool parseRepeatValue(std::string_view text, int& delayMs, int& intervalMs) {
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

bool parseKeyScript(std::string_view text, std::vector<KeyScriptEvent>& out, std::string& error,
                    KeyScriptHeader* header) {
  std::vector<KeyScriptEvent> events;
  KeyScriptHeader head;
  std::array<bool, kCodes> held{};
  int64_t last = 0;
  const size_t size = text.size();
  size_t pos = 0;
  for (;;) {
    // Blank lines cost a compare a byte (runs of newlines eight at a time):
    // the line number is counted only for a message. A CR counts as blank
    // only at the end of a line.
    constexpr uint64_t kEightNewlines = 0x0A0A0A0A0A0A0A0Aull;
    for (uint64_t word; pos + 8 <= size; pos += 8) {
      std::memcpy(&word, text.data() + pos, 8);
      if (word != kEightNewlines) break;
    }
    while (pos < size && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' ||
                          (text[pos] == '\r' && (pos + 1 == size || text[pos + 1] == '\n')))) {
      ++pos;
    }
    if (pos >= size) break;
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = size;
    std::string_view line = text.substr(pos, end - pos);
    const size_t lineStart = pos;
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto fail = [&](const std::string& what) {
      const uint64_t lineNo =
          1 + static_cast<uint64_t>(std::count(text.begin(), text.begin() + lineStart, '\n'));
      error = "line " + std::to_string(lineNo) + ": " + what;
      return false;
    };
    Words words = splitWords(line);
    if (!words.empty() && words[0].compare(0, 2, "#!") == 0) {
      // A header line: "#!" and its words, with or without a blank between.
      if (words[0].size() > 2) {
        words.w[0].remove_prefix(2);
      } else {
        words.dropFirst();
      }
      if (!events.empty()) return fail("header lines (\"#!\") come before the first event");
      if (words.size() == 3 && words[0] == "start") {
        if (!parseLocalTime(std::string(words[1]) + " " + std::string(words[2]), head.start))
          return fail("\"#! start\" needs a date and time, YYYY-MM-DD HH:MM:SS");
        head.hasStart = true;
      } else if (words.size() == 2 && words[0] == "repeat") {
        head.hasRepeat = true;
        head.repeat = words[1] != "off";
        if (head.repeat && !parseRepeatValue(words[1], head.repeatDelayMs, head.repeatIntervalMs))
          return fail("\"#! repeat\" needs off or DELAY,INTERVAL in ms (INTERVAL at least 1)");
      } else {
        return fail(
            "unknown header line; known: \"#! start YYYY-MM-DD HH:MM:SS\", "
            "\"#! repeat off\", \"#! repeat DELAY,INTERVAL\"");
      }
      continue;
    }
    if (words[0][0] == '#') continue;
    if (words.size() != 3)
      return fail("expected three words, \"MS down CODE\", \"MS up CODE\" or \"MS repeat CODE\"");
    // Words are shown escaped: a stray CR or byte-order mark stays visible.
    int64_t ms = 0, code = 0;
    if (!parseNumber(words[0], 12, ms))
      return fail("\"" + shown(words[0]) + "\" is not a time in milliseconds (0 to " +
                  std::to_string(kMaxScriptMs) + ")");
    const bool repeat = words[1] == "repeat";
    bool down;
    if (words[1] == "down" || repeat) {
      down = true;
    } else if (words[1] == "up") {
      down = false;
    } else {
      return fail("\"" + shown(words[1]) + "\" is neither \"down\", \"up\" nor \"repeat\"");
    }
    if (!parseNumber(words[2], 3, code) || code < 1 || code >= kCodes)
      return fail("\"" + shown(words[2]) + "\" is not a scan code from 1 to 127");
    if (ms < last)
      return fail("time " + std::to_string(ms) + " is before the previous event's time " +
                  std::to_string(last));
    int c = static_cast<int>(code);
    const std::string key = "key " + std::string(words[2]);
    if (repeat && !held[c]) return fail(key + " repeats but is not down");
    if (down && !repeat && held[c]) return fail(key + " is already down");
    if (!down && !held[c]) return fail(key + " is not down");
    held[c] = down;
    last = ms;
    events.push_back(KeyScriptEvent{ms, down, c, repeat});
  }
  out = std::move(events);
  if (header) *header = head;
  return true;
}

bool readKeyScriptText(const std::string& path, std::string& text, std::string& why, FileId* id) {
  if (path == "-") {
    if (standardStreamWasClosed(0)) {
      why = "standard input is closed";
      return false;
    }
    if (id) *id = fileIdOf(0);
    return readBounded(0, kMaxKeyScriptBytes, "a key script", text, why);
  }
  return readFileBounded(path.c_str(), kMaxKeyScriptBytes, "a key script", text, why, id);
}

RunEndNote runEndNote(std::string_view text) {
  RunEndNote note;
  // The last comment line that is such a note.
  static constexpr std::string_view kClosed = "# window closed at ";
  static constexpr std::string_view kEnded = "# ended by ";
  size_t end = text.size();
  while (end > 0) {
    size_t begin = text.rfind('\n', end - 1);
    begin = begin == std::string_view::npos ? 0 : begin + 1;
    const std::string_view line = text.substr(begin, end - begin);
    end = begin > 0 ? begin - 1 : 0;
    if (line.empty() || line[0] != '#') continue;
    std::string_view rest;
    if (line.substr(0, kClosed.size()) == kClosed) {
      note.closed = true;
      rest = line.substr(kClosed.size());
    } else if (line.substr(0, kEnded.size()) == kEnded) {
      const size_t at = line.find(" at ", kEnded.size());
      if (at == std::string_view::npos) continue;
      note.how = std::string(line.substr(kEnded.size(), at - kEnded.size()));
      rest = line.substr(at + 4);
    } else {
      continue;
    }
    int64_t ms = 0;
    size_t digits = 0;
    while (digits < rest.size() && digits < 12 && rest[digits] >= '0' && rest[digits] <= '9') {
      ms = ms * 10 + (rest[digits] - '0');
      ++digits;
    }
    if (digits == 0) return RunEndNote{};
    note.ms = ms;
    return note;
  }
  return note;
}
