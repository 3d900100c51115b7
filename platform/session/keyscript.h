// The simulator's key scripts: the keys a headless run presses and releases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/files.h"
#include "platform/kit/kit.h"

// The keyboard's auto-repeat where nothing says otherwise: the first repeat
// this long after the press, then one every interval.
constexpr int kDefaultRepeatDelayMs = 500;
constexpr int kDefaultRepeatIntervalMs = 33;

struct KeyScriptEvent {
  int64_t ms;
  bool down;
  int scancode;         // 1..127
  bool repeat = false;  // "MS repeat CODE": one auto-repeat of a held key (down is true)
};

// The header lines of a key script ("#! start ...", "#! repeat ..."): the
// defaults a recording brings along for the simulator's options.
struct KeyScriptHeader {
  bool hasStart = false;
  LocalTime start = kDefaultStartTime;
  bool hasRepeat = false;
  bool repeat = true;
  int repeatDelayMs = kDefaultRepeatDelayMs;
  int repeatIntervalMs = kDefaultRepeatIntervalMs;
};

// Parses a key script: "MS down CODE" / "MS up CODE" / "MS repeat CODE" a
// line, blank lines and '#' comments ignored, times never decreasing, no
// down of a held key, no up or repeat of a released one; header lines
// ("#! start YYYY-MM-DD HH:MM:SS", "#! repeat off", "#! repeat D,I") only
// before the first event, into `header` when given. On error returns false
// and sets `error` to a message that names the line ("line 3: ...", counted
// in 64 bits), the words in it escaped (see printable.h).
bool parseKeyScript(std::string_view text, std::vector<KeyScriptEvent>& out, std::string& error,
                    KeyScriptHeader* header = nullptr);

// "DELAY,INTERVAL" in ms (each at most 1000000000, INTERVAL at least 1).
bool parseRepeatValue(std::string_view text, int& delayMs, int& intervalMs);

// The longest key script a program reads (some 4 million lines of 30
// characters); a longer one is refused as it is read.
constexpr size_t kMaxKeyScriptBytes = size_t(128) << 20;

// A key script's text from `path`, or from standard input for "-", read as
// readFileBounded does, at most kMaxKeyScriptBytes; a FIFO is a fair source
// (a script piped in by name), so the open may wait for its writer. False
// with the reason, "standard input is closed" among them. `id`, when given:
// the file read (files.h), which the outputs must leave alone.
bool readKeyScriptText(const std::string& path, std::string& text, std::string& why,
                       FileId* id = nullptr);

// How a recorded run ended when the game did not end it: the recording's
// last note, "# window closed at MS ..." (the player closed the window; the
// simulator's --until MS-1 gives its trace) or "# ended by WHAT at MS ..."
// (the run ended abnormally at designed time MS, a signal or an uncaught
// exception: --until MS gives its trace as far as it went).
struct RunEndNote {
  int64_t ms = -1;  // -1: no such note, the game ended by itself (or goes on)
  bool closed = false;
  std::string how;  // for "ended by": WHAT
  // The --until that gives the run's trace (with a "stop" line the run had not).
  int64_t untilMs() const { return closed ? (ms > 0 ? ms - 1 : 0) : ms; }
};
RunEndNote runEndNote(std::string_view text);
