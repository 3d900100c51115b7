// The pieces of the Win32 backend, each in its own file: the clock and its
// sleeps (clock.cpp), the window and what it shows (window.cpp), the audio
// output (audio.cpp), the gamepads (xinput.cpp). backend.cpp joins them into
// a Backend and runs the message loop. Only the files of this folder include
// this header.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <mmsystem.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/backend.h"
#include "platform/comfort/gamepad.h"
#include "platform/comfort/paced_wait.h"
#include "platform/win32/pads.h"

// ---- the clock (clock.cpp) -----------------------------------------------------
struct Win32Clock {
  int64_t origin = 0;  // performance counter ticks at start
  // Ticks at the game clock's zero: the origin, moved on by every pause.
  // The audio feeder reads it too.
  std::atomic<int64_t> start{0};
  int64_t freq = 1;        // ticks per second
  HANDLE timer = nullptr;  // a high-resolution waitable timer when the system has one
  bool coarse = false;     // no high-resolution timer: the system tick was raised to 1 ms
};

void clockStart(Win32Clock& clock);
void clockStop(Win32Clock& clock);
// The game's nanoseconds: since clockStart, less the pauses.
int64_t clockNowNs(const Win32Clock& clock);
// Real nanoseconds since clockStart, pauses and all.
int64_t clockRealNs(const Win32Clock& clock);
// The real time since `fromRealNs` (clockRealNs) is taken out of the game's
// clock: it reads on from where it stood then.
void clockTakeOut(Win32Clock& clock, int64_t fromRealNs);
// Sleeps until the clock reads `deadlineNs`, or until a message arrives for
// this thread, whichever comes first.
void clockSleepUntil(Win32Clock& clock, int64_t deadlineNs);
LocalTime systemLocalTime();

// ---- the window (window.cpp) ---------------------------------------------------
struct Win32Window {
  HWND hwnd = nullptr;
  int modeW = 0, modeH = 0;  // the page the kit draws
  bool gameMode = false;     // the display that may go full screen
  bool fullscreen = false;
  int64_t frameNs = kDefaultFrameNs;  // one refresh of the monitor
};

// Creates the window (hidden) with the class whose procedure is `proc`;
// `self` reaches the procedure through GWLP_USERDATA.
bool windowCreate(Win32Window& win, WNDPROC proc, void* self);
void windowDestroy(Win32Window& win);
// Makes the window show a page of w x h: full screen when asked for (a
// borderless window covering its monitor), else a window centred on the
// work area: for the display that may go full screen at the largest whole
// scale that fits the work area with the window's frame, for any other at
// the monitor's whole DPI scale. `windowed`: the display that may go full
// screen starts in a window (Alt+Enter and F11 still switch).
void windowSetMode(Win32Window& win, int w, int h, bool fullscreen, bool windowed);
// Alt+Enter, F11: full screen <-> window, for the display that may go full
// screen only.
void windowToggleFullscreen(Win32Window& win);
// Draws `px` (w x h, 0x00RRGGBB: the kit's page, or a copy with the overlay
// over it) at the largest whole scale that fits, centred, with black bars
// around it.
void windowPaint(const Win32Window& win, HDC dc, const uint32_t* px, int w, int h);
// The pixel of the w x h picture (as windowPaint places it) under the
// client area's point (cx, cy); outside the picture it lies beyond its edges.
void windowPicturePoint(const Win32Window& win, int cx, int cy, int w, int h, int& x, int& y);
void windowPresent(const Win32Window& win, const uint32_t* px, int w, int h);
void windowUpdateFrameInterval(Win32Window& win);
// The full-screen window no longer covers its monitor (not minimized):
// something other than the game moved or sized it.
bool windowFullscreenLost(const Win32Window& win);
// Covers the monitor again.
void windowRefitFullscreen(Win32Window& win);
// A new DPI: the window takes the size the system suggests.
void windowDpiChanged(Win32Window& win, const RECT& suggested);
// Makes the process aware of each monitor's DPI, so that a pixel is a pixel.
void windowDpiAwareness();

// ---- the audio output (audio.cpp) ---------------------------------------------
struct Win32Audio {
  static constexpr int kBuffers = 4;
  static constexpr int kFrames = 1024;
  HWAVEOUT device = nullptr;
  HANDLE done = nullptr;  // set by the device whenever a buffer comes back
  std::array<WAVEHDR, kBuffers> headers{};
  std::array<std::vector<int16_t>, kBuffers> buffers;
  std::recursive_mutex lock;
  AudioCallback cb = nullptr;
  void* user = nullptr;
  int rate = 44100;
  std::atomic<bool> stopping{false};
  std::thread feeder;
  int64_t framesWritten = 0;
  int64_t openedNs = 0;  // on the real clock
  const Win32Clock* clock = nullptr;
};

// kNoDevice when waveOut has no device to give (said on standard error).
Backend::AudioOpen audioOpen(Win32Audio& audio, const Win32Clock& clock, int rate, AudioCallback cb,
                             void* user);
void audioClose(Win32Audio& audio);

// ---- the gamepads (xinput.cpp) ------------------------------------------------
struct Win32Pads {
  HMODULE dll = nullptr;
  void (*getState)() = nullptr;  // XInputGetState, when a DLL has it
  XPads slots;
};

// Loads XInput, if the system has it.
void padsOpen(Win32Pads& pads);
// Lets go of what the pads hold and unloads XInput.
void padsClose(Win32Pads& pads);
// Reads the pads (realNs: for the probes of empty slots) and posts what they
// did.
void padsPoll(Win32Pads& pads, int64_t realNs, const XPadPost& post);
