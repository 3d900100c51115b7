// The SDL backend's own record, shared by its files and included by no
// other: backend.cpp (start and end), clock.cpp (the clock and the waits),
// window.cpp (the window, full screen and presents), events.cpp (SDL's
// events in the display's words, real_display.h), keys.cpp (the scancode
// table) and audio.cpp (the device).
//
// Every SDL call happens on the thread that entered the program; only the
// audio callback runs on SDL's own audio thread. The kit owns the pixels
// (0x00RRGGBB); the window puts them on the display through one streaming
// texture, at most once per refresh, and only when something was drawn.
// Nothing waits for vsync, so a sleep of 0 stays a sleep of 0.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <map>
#include <vector>

#include "platform/backend.h"
#include "platform/comfort/comfort.h"
#include "platform/comfort/real_display.h"
#include "platform/sdl/backend.h"

// The set-1 code of an SDL scancode, 0 for a key the game has no code for.
int setOneCode(SDL_Scancode sc);

class SdlBackend : public RealDisplay {
 public:
  explicit SdlBackend(const SdlOptions& options);
  ~SdlBackend() override;

  bool start();

  bool setMode(int w, int h, int pages, bool fullscreen) override;
  int64_t nowNs() override;
  LocalTime localTime() override;
  AudioOpen openAudio(int rate, AudioCallback cb, void* user) override;
  void closeAudio() override;

 protected:
  // The system calls of the real display (real_display.h).
  void pumpSystem() override;                  // events.cpp
  int64_t realNs() override;                   // clock.cpp
  void sleepUntil(int64_t wakeNs) override;    // clock.cpp
  void waitForEvents(int ms) override;         // events.cpp
  bool showPage(const uint32_t* px) override;  // window.cpp
  void toggleFullscreen() override;            // window.cpp
  void holdAudio(bool hold) override;          // audio.cpp
  void lockDevice() override;                  // audio.cpp
  void unlockDevice() override;                // audio.cpp
  bool restsWhenIdle() override { return true; }
  // A pad, which SDL reads by polling, is looked at this often (clock.cpp).
  int64_t lookEveryNs() override;
  void takeOutPause(int64_t beganRealNs) override;  // clock.cpp
  bool systemHasFocus() override;                   // window.cpp
  std::string systemError() override;               // window.cpp
  bool fullscreenNow() override { return fullscreen_; }
  void showPointer(bool shown) override;  // window.cpp

 private:
  // window.cpp
  void initVideo();
  void setWindowIcon();
  void makeRenderer();
  void applyFullscreen(bool on);
  bool fullscreenTookEffect();
  // The window at the largest whole scale of the mode that fits the screen
  // (1x for the sheet window), centred.
  void fitWindow();
  // The display the window stands on (comfort.h's rule), 0 without one.
  int windowDisplay();
  void updateFrameInterval();
  // events.cpp: one event of SDL's, posted in the display's words.
  void translate(const SDL_Event& ev);
  // pads.cpp
  void openPad(int deviceIndex);
  void closePad(SDL_JoystickID id);
  void closePads();
  // A pad's event, posted in the display's words.
  void translatePad(const SDL_Event& ev);
  // audio.cpp
  static void audioThunk(void* self, Uint8* stream, int len);
  // Opens the device for audioRate_ and starts it: false when it will not.
  bool openDevice();
  // window.cpp: sleeps until the POSIX clock reads `untilRaw` or the X
  // server sends something; false where it cannot (no X11 display, a pad
  // open), and the sleep is then the backend's to make.
  bool sleepOnX(int64_t untilRaw);

  SdlOptions options_;
  int64_t startRaw_;  // the POSIX monotonic clock at the start
  bool videoUp_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int modeW_ = 0, modeH_ = 0;
  // The window's size in pixels at the last present, and how many presents
  // in a row have had it (showPage).
  int shownW_ = 0, shownH_ = 0, presentsAtSize_ = 0;
  bool gameMode_ = false;  // the mode that may go full screen
  bool fullscreen_ = false;
  std::map<SDL_JoystickID, SDL_GameController*> pads_;
  // The X server's connection, for the sleeps (-1: none or not X11).
  void* xDisplay_ = nullptr;
  int xFd_ = -1;
  int wakeTimer_ = -1;  // a timerfd for the sleeps' deadlines (-1: none)
  int (*xEventsQueued_)(void* display, int mode) = nullptr;

  SDL_AudioDeviceID audio_ = 0;  // 0 also while the device is held
  int audioRate_ = 0;
  bool diskOutput_ = false;  // SDL's disk output: held by pausing it
  AudioCallback audioCb_ = nullptr;
  void* audioUser_ = nullptr;
};
