// The headless backend: no window and no audio device; a virtual clock that
// moves only when the game sleeps or waits, keys from a script, auto-repeat,
// the local time as a start time plus virtual time, snapshots of the shown
// page, and a JSON Lines trace. Same script, same trace, on every run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/kit/trace.h"
#include "platform/session/keyscript.h"

struct LineFile;
struct OutputFile;

struct Snapshot {
  int64_t ms;
  std::string path;
  std::string name = {};  // as the user gave it, for messages (empty: `path`)
  // Opened already with the run's other outputs (outputs.h), not owned:
  // written there and closed. nullptr: `path` is opened when it is taken.
  OutputFile* out = nullptr;
};

struct HeadlessOptions {
  std::vector<KeyScriptEvent> keys;
  int64_t untilMs = 600000;
  bool repeat = true;
  int repeatDelayMs = kDefaultRepeatDelayMs;
  int repeatIntervalMs = kDefaultRepeatIntervalMs;
  LocalTime start = kDefaultStartTime;
  FILE* trace = nullptr;  // not owned; nullptr: no trace
  // Or the trace goes to this file of lines (outputs.h), the sink of the
  // game's own trace too: written in pieces, by a writer that a quit signal
  // can give up on while its reader does not read.
  LineFile* traceFile = nullptr;
  // Or each line of the trace, with its newline, is handed to this.
  std::function<void(const std::string& line)> traceLines;
  // Called as the virtual clock is about to move from `fromMs` to `toMs`,
  // with the screen as drawn at `fromMs` (what a snapshot of any time from
  // `fromMs` up to `toMs` - 1 shows), and once at the end with `toMs` -1.
  std::function<void(int64_t fromMs, int64_t toMs)> clockMoves;
  std::vector<Snapshot> snaps;
  // What openAudio answers for a valid request (tests: no sound device, or
  // the library's start failing).
  Backend::AudioOpen audio = Backend::AudioOpen::kOpened;
  // False: nobody will see the screen, so the kit keeps no pixels (unless a
  // snapshot is asked for after all). Sizes, clipping, the text and the
  // trace are the same.
  bool pixels = true;
};

class HeadlessBackend : public Backend, private TraceSink {
 public:
  explicit HeadlessBackend(HeadlessOptions options);
  ~HeadlessBackend() override;

  bool setMode(int w, int h, int pages, bool fullscreen) override;
  int64_t nowNs() override;
  void waitUntil(int64_t deadlineNs) override;
  void yield() override;
  // Counting takes no virtual time, so nothing is counted.
  void busyPause() override;
  bool keysComeWithTheClock() override { return true; }
  void pollInput() override;
  LocalTime localTime() override;
  AudioOpen openAudio(int rate, AudioCallback cb, void* user) override;
  void lockAudio() override;
  void unlockAudio() override;
  void closeAudio() override;
  // Only while recording: otherwise the sounds only move on.
  bool audioHeard() override;
  bool showsPixels() override;

  // ---- for the simulator and tests ----
  // One event into the trace file at the virtual time (traceEvent reaches
  // it too, while this backend is installed).
  void trace(const std::string& fields);
  void traceEvent(int64_t designedMs, const std::string& fields) override;
  int64_t nowMs() const;
  // Whether a snapshot could not be written.
  bool snapshotFailed() const;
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
