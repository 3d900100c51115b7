// The one seam between the kit and a system: a small interface with four
// implementations, SDL2 (sdl/backend.h), Win32 (win32/win32_backend.h), the
// browser's (web/backend.h) and headless (headless/headless.h). The game
// starts the system's own through system_backend.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/kit/kit.h"

// Called by the backend on its audio thread (SDL) or as virtual time moves
// (headless): fill `frames` stereo frames of signed 16-bit samples. With
// `out` nullptr nobody listens: the sounds only move on by `frames`.
// The backends' clocks count nanoseconds.
constexpr int64_t kNsPerMs = 1000000;

using AudioCallback = void (*)(void* user, int16_t* out, int frames);

// The busy pause's count, really made.
void countToAMillion();

class Backend {
 public:
  virtual ~Backend() = default;

  // Opens a display of w x h; returns whether it is full screen.
  virtual bool setMode(int w, int h, int pages, bool fullscreen) = 0;
  // Monotonic nanoseconds (virtual in headless).
  virtual int64_t nowNs() = 0;
  // Blocks until nowNs() >= deadline, keeping the window alive and the
  // display up to date; key events arriving meanwhile reach the kit.
  virtual void waitUntil(int64_t deadlineNs) = 0;
  // Brings key events up to date (called by every key query).
  virtual void pollInput() = 0;
  // A sleep of 0: lets other work run, never blocks on the display. Most
  // backends do no more than bring input up to date; the headless one does
  // nothing, as its keys only move with its clock.
  virtual void yield() { pollInput(); }
  // The local date and time now: read once, when the backend is installed;
  // from then on the kit's localTime() follows the designed clock.
  virtual LocalTime localTime() = 0;
  // The bullet's pause between two steps: counts to a million on a real
  // machine; free where time is virtual.
  virtual void busyPause() { countToAMillion(); }
  // True when key events come only as this backend's clock moves, each due
  // at a time of that clock (a script): the kit takes them whenever they
  // come. False (a keyboard): they come when they come, and the kit holds
  // back those that come outside a wait until the next wait begins.
  virtual bool keysComeWithTheClock() { return false; }

  // Audio output at `rate` Hz, stereo, signed 16-bit. kNoDevice: the
  // system has no output to give (said once through reportNoSoundDevice,
  // with the system's reason). kFailed: the request itself cannot be met.
  // Either way the sound library is not ready and the game ends with its
  // message.
  enum class AudioOpen { kOpened, kNoDevice, kFailed };
  virtual AudioOpen openAudio(int rate, AudioCallback cb, void* user) = 0;
  virtual void lockAudio() = 0;
  virtual void unlockAudio() = 0;
  virtual void closeAudio() = 0;
  // Whether what the audio callback mixes reaches anyone. False lets the
  // sound library leave a sample's frames in its file until they are
  // mixed into a buffer; a backend that answers false ever calls the
  // callback on the game's own thread.
  virtual bool audioHeard() { return true; }

  // What the kit's waitUntil and yield calls between beginWait and endWait
  // are for: a sleep of `ms` (breakable: a key may cut it short) or a wait
  // for a key (ms 0). For a backend that measures the game's waits; nothing
  // the game does depends on them, and the defaults do nothing.
  enum class Wait { kSleep, kBreakableSleep, kKey };
  virtual void beginWait(Wait kind, int ms) {
    (void)kind;
    (void)ms;
  }
  virtual void endWait() {}

  // The process ends right after this. A backend whose system does not
  // take a window and an audio thread back cleanly from a process that just
  // ends lets go of them here; the default does nothing, so that a closed
  // window ends the program at once.
  virtual void releaseForExit() {}

  // Whether anyone sees the screen: false lets the kit keep no pixels at
  // all (kitPixels, image.h). Only a backend that never shows the screen nor
  // a picture of it may answer false.
  virtual bool showsPixels() { return true; }
};

// Installs the backend the kit uses (not owned). Resets the screen, the
// keyboard and the text cursor.
void installBackend(Backend* backend);
Backend* currentBackend();
// Runs `body` with `backend` installed and uninstalls it afterwards: gives
// what `body` returned, or the code of the ProgramEnd that ended it.
int runOn(Backend& backend, const std::function<int()>& body);

// A backend found no sound device: one line on standard error, once a run,
// with the system's reason and where the player finds what to do
// (fsound.cpp), instead of the audio libraries' own noise.
void reportNoSoundDevice(const std::string& why);

// ---- what backends feed into the kit --------------------------------------
// A key went down (repeat: an auto-repeat of a held key). `entersBuffer` is
// false for a modifier alone. Sets the key state; a buffered key drops the
// oldest entry when the buffer is full and sets the key flag.
void kitKeyDown(int scancode, bool repeat, bool entersBuffer);
// The modifier keys (Ctrl, Shift, Alt, Caps Lock, Num Lock, Scroll Lock):
// pressed alone they change the key state but never enter the buffer.
bool isModifierKey(int scancode);
void kitKeyUp(int scancode);
// Focus lost: every key reads as not held until pressed again.
void kitFocusLost();
// The window's close button: ends the program (ProgramEnd with `stopped`,
// not an end of the game), at once inside a wait, else when the next one
// begins (and then this returns).
void kitWindowClosed();
// The display is gone or cannot be drawn on (the backend has said why): the
// program ends with `code`, at once, as a closed window ends it (the
// recording notes where).
[[noreturn]] void kitDisplayLost(int code);
// The designed time in ms: the clock the headless backend would show, moved
// only by the kit's sleeps and the waits' looks (each look counted at its
// scheduled time), never by drawing, loading or the busy pause.
int64_t designedMs();
// The local time at designed time 0 (read from the backend when installed;
// a replay sets the recording's).
LocalTime kitStartTime();
void kitSetStartTime(const LocalTime& start);
// True when something was drawn since the last call (the backend presents).
bool kitTakeScreenDirty();
