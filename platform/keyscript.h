// The simulator's key scripts: the keys a headless run presses and releases.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct KeyScriptEvent {
  int64_t ms;
  bool down;
  int scancode;  // 1..127
};

// Parses a key script: "MS down CODE" / "MS up CODE" a line, blank lines and
// '#' comments ignored, times never decreasing, no down of a held key and no
// up of a released one. On error returns false and sets `error` to a
// message that names the line ("line 3: ...").
bool parseKeyScript(const std::string& text, std::vector<KeyScriptEvent>& out,
                    std::string& error);
