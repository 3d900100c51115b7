// The simulator's key scripts: "MS down CODE" / "MS up CODE" a line.
#include "platform/keyscript.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/printable.h"

namespace {

constexpr int kCodes = 128;
constexpr int64_t kMaxScriptMs = 999999999999;  // twelve digits, about 31 years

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

std::vector<std::string> splitWords(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

}  // namespace

bool parseKeyScript(std::string_view text, std::vector<KeyScriptEvent>& out, std::string& error) {
  std::vector<KeyScriptEvent> events;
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
    if (line[0] == '#') continue;
    auto fail = [&](const std::string& what) {
      const uint64_t lineNo =
          1 + static_cast<uint64_t>(std::count(text.begin(), text.begin() + lineStart, '\n'));
      error = "line " + std::to_string(lineNo) + ": " + what;
      return false;
    };
    std::vector<std::string> words = splitWords(line);
    if (words.size() != 3) return fail("expected three words, \"MS down CODE\" or \"MS up CODE\"");
    // Words are shown escaped: a stray CR or byte-order mark stays visible.
    int64_t ms = 0, code = 0;
    if (!parseNumber(words[0], 12, ms))
      return fail("\"" + printable(words[0]) + "\" is not a time in milliseconds (0 to " +
                  std::to_string(kMaxScriptMs) + ")");
    bool down;
    if (words[1] == "down") {
      down = true;
    } else if (words[1] == "up") {
      down = false;
    } else {
      return fail("\"" + printable(words[1]) + "\" is neither \"down\" nor \"up\"");
    }
    if (!parseNumber(words[2], 3, code) || code < 1 || code >= kCodes)
      return fail("\"" + printable(words[2]) + "\" is not a scan code from 1 to 127");
    if (ms < last)
      return fail("time " + std::to_string(ms) + " is before the previous event's time " +
                  std::to_string(last));
    int c = static_cast<int>(code);
    if (down && held[c]) return fail("key " + words[2] + " is already down");
    if (!down && !held[c]) return fail("key " + words[2] + " is not down");
    held[c] = down;
    last = ms;
    events.push_back(KeyScriptEvent{ms, down, c});
  }
  out = std::move(events);
  return true;
}
