// The trace: every event goes to every sink registered (the headless
// backend's file, the recorder's file or page), each written by the one line
// writer below; and the escaping of text for it.
#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/kit/kit.h"
#include "platform/kit/trace.h"

namespace {
std::vector<TraceSink*> g_sinks;
}  // namespace

void addTraceSink(TraceSink* sink) { g_sinks.push_back(sink); }

void removeTraceSink(TraceSink* sink) {
  g_sinks.erase(std::remove(g_sinks.begin(), g_sinks.end(), sink), g_sinks.end());
}

void appendTraceLine(std::string& out, int64_t ms, const std::string& fields) {
  char t[24];
  const char* end = std::to_chars(t, t + sizeof t, ms).ptr;
  out += "{\"t\":";
  out.append(t, size_t(end - t));
  out += ',';
  out += fields;
  out += '}';
}

bool traceEnabled() { return !g_sinks.empty(); }

void traceEvent(const std::string& fields) {
  for (TraceSink* sink : g_sinks) sink->traceEvent(designedMs(), fields);
}

namespace {

// Length of the well-formed UTF-8 sequence starting at s[i], or 0.
size_t utf8Length(const std::string& s, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b = byte(i);
  size_t len;
  uint32_t cp;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    cp = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    cp = b & 0x07;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  return len;
}

}  // namespace

// Quotes, backslashes and control characters are escaped; well-formed UTF-8
// passes through; any other byte is written as the code point of its value,
// so the result is always valid JSON.
std::string jsonString(const std::string& s) {
  std::string out;
  appendJsonString(out, s);
  return out;
}

void appendJsonString(std::string& out, const std::string& s) {
  out += '"';
  size_t plain = 0;  // s[plain..i) goes out as it stands
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    size_t len = c >= 0x80 ? utf8Length(s, i) : 0;
    if (len > 0) {
      i += len;
      continue;
    }
    out.append(s, plain, i - plain);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else {
      static const char kHex[] = "0123456789abcdef";
      const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
      out.append(esc, sizeof esc);
    }
    plain = ++i;
  }
  out.append(s, plain, s.size() - plain);
  out += '"';
}
