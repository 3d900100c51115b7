// The simulator's key scripts: the keys a headless run presses and releases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct KeyScriptEvent {
  int64_t ms;
  bool down;
  int scancode;  // 1..127
};

// Parses a key script: "MS down CODE" / "MS up CODE" a line, blank lines and
// '#' comments ignored, times never decreasing, no down of a held key and no
// up of a released one. On error returns false and sets `error` to a
// message that names the line ("line 3: ...", counted in 64 bits), the
// words in it escaped (see printable.h).
bool parseKeyScript(std::string_view text, std::vector<KeyScriptEvent>& out, std::string& error);

// The longest key script a program reads (some 4 million lines of 30
// characters); a longer one is refused as it is read.
constexpr size_t kMaxKeyScriptBytes = size_t(128) << 20;
