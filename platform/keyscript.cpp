// The simulator's key scripts: "MS down CODE" / "MS up CODE" a line.
#include "platform/keyscript.h"

#include <array>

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
