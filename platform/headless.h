// The headless backend: no window and no audio device; a virtual clock that
// moves only when the game sleeps or waits, keys from a script, auto-repeat,
// the local time as a start time plus virtual time, snapshots of the shown
// page, and a JSON Lines trace. Same script, same trace, on every run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"

struct KeyScriptEvent {
  int64_t ms;
  bool down;
  int scancode;  // 1..127
  bool repeat = false;  // "MS repeat CODE": one auto-repeat of a held key (down is true)
};

// The header lines of a key script ("#! start ...", "#! repeat ..."): the
// defaults a recording brings along for the simulator's options.
struct KeyScriptHeader {
  bool hasStart = false;
  LocalTime start{2026, 1, 1, 12, 0, 0};
  bool hasRepeat = false;
  bool repeat = true;
  int repeatDelayMs = 500;
  int repeatIntervalMs = 33;
};

// Parses a key script: "MS down CODE" / "MS up CODE" / "MS repeat CODE" a
// line, blank lines and '#' comments ignored, times never decreasing, no
// down of a held key, no up or repeat of a released one; header lines
// ("#! start YYYY-MM-DD HH:MM:SS", "#! repeat off", "#! repeat D,I") only
// before the first event, into `header` when given. On error returns false
// and sets `error` to a message that names the line ("line 3: ...").
bool parseKeyScript(const std::string& text, std::vector<KeyScriptEvent>& out,
                    std::string& error, KeyScriptHeader* header = nullptr);

// "DELAY,INTERVAL" in ms (each at most 1000000000, INTERVAL at least 1).
bool parseRepeatValue(const std::string& text, int& delayMs, int& intervalMs);

struct Snapshot {
  int64_t ms;
  std::string path;
};

struct HeadlessOptions {
  std::vector<KeyScriptEvent> keys;
  int64_t untilMs = 600000;
  bool repeat = true;
  int repeatDelayMs = 500;
  int repeatIntervalMs = 33;
  LocalTime start{2026, 1, 1, 12, 0, 0};
  FILE* trace = nullptr;  // not owned; nullptr: no trace
  std::vector<Snapshot> snaps;
};

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(HeadlessOptions options);
  ~HeadlessBackend() override;

  bool setMode(int w, int h, int pages, bool fullscreen) override;
  int64_t nowNs() override;
  void waitUntil(int64_t deadlineNs) override;
  void yield() override;
  // Counting takes no virtual time, so nothing is counted.
  void busyPause() override;
  void pollInput() override;
  LocalTime localTime() override;
  bool openAudio(int rate, AudioCallback cb, void* user) override;
  void lockAudio() override;
  void unlockAudio() override;
  void closeAudio() override;
  bool tracing() override;
  void trace(const std::string& fields) override;

  // ---- for the simulator and tests ----
  int64_t nowMs() const;
  // Writes the "exit" event and every snapshot not yet taken.
  void finishExit(int code);
  // Writes the "stop" event (the --until limit was reached).
  void finishStop();
  // Audio: when recording, every frame mixed is kept. heard() returns the
  // frames mixed between two virtual times (interleaved stereo).
  void recordAudio(bool on);
  std::vector<int16_t> heard(int64_t fromMs, int64_t toMs) const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// Formats a local time as "YYYY-MM-DD HH:MM:SS" and parses it back.
bool parseLocalTime(const std::string& text, LocalTime& out);
// Adds milliseconds to a local (calendar) time, as a proleptic Gregorian
// calendar with no time zone shifts.
LocalTime addMilliseconds(const LocalTime& start, int64_t ms);
