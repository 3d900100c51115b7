// What every real display does, written once: the waits, yield and poll,
// the one entry of the system's events (keys, focus, close, clicks, pads)
// and what each means (Alt+Enter, the player's bindings, the platform keys,
// nothing for the game while paused, the Enter of an Alt+Enter, then the
// kit), the pause, the
// presents' bookkeeping, the focus rule and the pads' Start.
//
// A real backend derives from RealDisplay: it translates its system's
// events into SystemEvent records (post) and gives the system calls below;
// every decision about them is taken here. The events are queued and
// handled after the system's pump returns, never inside a system's callback
// (a window procedure), so that the program may end from any of them.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/backend.h"
#include "platform/comfort/comfort.h"
#include "platform/comfort/display.h"
#include "platform/comfort/gamepad.h"
#include "platform/comfort/pause_menu.h"

// One event of the system, in words every backend shares.
struct SystemEvent {
  enum class Kind : uint8_t {
    kKey,        // code (set-1, 0: none), down, repeat, alt, pauseKey
    kFocus,      // down: gained, else lost
    kClose,      // the window's close button (or the system's quit)
    kClick,      // a mouse button or a touch went down: x, y, device
    kPadButton,  // pad, button, down, other
    kPadAxis,    // pad, axis, value
    kPadGone,    // pad
    kStale,      // the shown frame is out of date (exposed, resized, moved)
    kPointer,    // the mouse moved over the window
    kControls,   // the system's own menu asks for the controls screen: device
  };
  Kind kind = Kind::kStale;
  int code = 0;
  bool down = false;
  bool repeat = false;    // the system's auto-repeat of a held key
  bool alt = false;       // Alt was held
  bool pauseKey = false;  // the system's Pause key, which has no set-1 code of one byte
  // The game's own code already, by today's keys, for no binding to change
  // (the page's touch controls, each drawn for one action).
  bool direct = false;
  int pad = 0;
  PadButton button = PadButton::kOther;
  PadAxis axis = PadAxis::kOther;
  int value = 0;  // an axis: -32767..32767; a button of kOther: the backend's number for it
  // A click's place on the picture (in its pixels), -1 where it is not known.
  int x = -1, y = -1;
  // What the player used: the keyboard for a key, the mouse or a touch for a
  // click (a page's key may come from its pads or its touch controls).
  InputDevice device = InputDevice::kKeyboard;
};

SystemEvent keyEvent(int setOneCode, bool down, bool repeat, bool alt);
SystemEvent pauseKeyEvent(bool down, bool repeat);
// A key of today's keys, bindings or not (SystemEvent::direct).
SystemEvent directKeyEvent(int setOneCode, bool down, bool repeat);
SystemEvent focusEvent(bool gained);
SystemEvent closeEvent();
SystemEvent clickEvent(int x = -1, int y = -1, InputDevice device = InputDevice::kMouse);
SystemEvent padButtonEvent(int pad, PadButton button, bool down, int other = 0);
SystemEvent padAxisEvent(int pad, PadAxis axis, int value);
SystemEvent padGoneEvent(int pad);
SystemEvent staleEvent();
SystemEvent pointerEvent();
SystemEvent controlsEvent(InputDevice device);

// A pad's event (kPadButton, kPadAxis, kPadGone) as every real display
// takes it: while the window lacks the focus no button or axis counts;
// while paused only a fresh press of a button bound to one of the
// platform's actions does (the pause's to go on; what the pads held counts
// again once pressed anew); else it feeds gamepad.h through the bindings.
// What comes back is the platform key asked for (the pause's: to pause, or
// to go on), or kNone. A pad gone lets go of what it held whatever the
// state.
PlatformKey takePadEvent(const SystemEvent& e, bool paused, bool focused);

// A wait for events that ends only with one (or when the level bar is to go).
constexpr int kNoTimeout = -1;

// What a system's sound device and events take in a pause.
struct PauseTimes {
  int64_t fadeOutNs;  // the glide to silence (and what the device still holds)
  // The longest wait once the device is held, or kNoTimeout for a backend
  // that has nothing to look at but its events; shorter while the level bar
  // shows, so that it goes when it is over.
  int heldWaitMs;
  int fadeWaitMs;  // the longest wait during the glide; 0: until it ends
};

// A lost focus pauses; one lost within this long of a change of mode (which
// may take the focus away and give it back a moment later, late under
// Wine) pauses only once it has stayed lost this long.
constexpr int64_t kFocusSettleNs = 250 * kNsPerMs;

// The pointer over a full-screen picture goes once the mouse has stood still
// this long while the game plays; it comes back when the mouse moves, and
// while paused or in a window.
constexpr int64_t kPointerRestNs = 1500 * kNsPerMs;
// Whether the pointer is hidden: full screen, not paused, the mouse still
// for `stillNs`.
bool pointerHidden(bool fullscreen, bool paused, int64_t stillNs);

class RealDisplay : public Backend {
 public:
  explicit RealDisplay(const PauseTimes& pauseTimes) : pauseTimes_(pauseTimes) {}

  // The paced wait: until the game's clock reads `deadlineNs` it takes the
  // system's events and shows what was drawn at most once a frame, sleeping
  // until the deadline, the next present or an event, whichever is first.
  void waitUntil(int64_t deadlineNs) override;
  // Takes the system's events and shows what is due (also a sleep of 0).
  void pollInput() override;
  // The mixer is about to change: a resting device wakes first (a sound may
  // start).
  void lockAudio() override;
  void unlockAudio() override { unlockDevice(); }

  // The one entry of the system's events: handled at the end of the pump.
  void post(const SystemEvent& ev) { events_.push_back(ev); }

 protected:
  // ---- the system calls ----------------------------------------------------
  // Takes the system's pending events, posting them; never blocks.
  virtual void pumpSystem() = 0;
  // Real nanoseconds, pauses and all (the overlay's clock).
  virtual int64_t realNs() = 0;
  // Sleeps until the game's clock (nowNs) reads `wakeNs`, or until an event
  // of the system arrives, whichever comes first.
  virtual void sleepUntil(int64_t wakeNs) = 0;
  // Waits up to `ms` (kNoTimeout: as long as it takes) for an event of the
  // system, then takes them (pumpSystem); the pause's wait.
  virtual void waitForEvents(int ms) = 0;
  // Shows `px` (screenWidth() x screenHeight(), 0x00RRGGBB; nullptr: none
  // yet): false when it could not be drawn.
  virtual bool showPage(const uint32_t* px) = 0;
  // Full screen <-> window for the game display (Alt+Enter, F11).
  virtual void toggleFullscreen() = 0;
  // Holds the sound device while paused or resting (the mixer is silent by
  // then), or lets it go on.
  virtual void holdAudio(bool hold) = 0;
  // The sound device's lock, held around every change of the mixer.
  virtual void lockDevice() = 0;
  virtual void unlockDevice() = 0;
  // Whether the device rests (holdAudio) once the mixer has been idle a
  // while (fsoundIdle), until the mixer changes again.
  virtual bool restsWhenIdle() { return false; }
  // The pause that began at real time `beganRealNs` is over: its time is
  // taken out of the game's clock.
  virtual void takeOutPause(int64_t beganRealNs) = 0;
  // Whether the window still has the focus as the system sees it, asked
  // before a lost focus pauses.
  virtual bool systemHasFocus() { return true; }
  // How often a wait must look at what sends no event (a pad on some
  // systems), or 0: the sleeps end with the system's events.
  virtual int64_t lookEveryNs() { return 0; }
  // The system's words for why a present failed.
  virtual std::string systemError() { return {}; }
  // Whether the picture fills the screen now (the pointer's rule).
  virtual bool fullscreenNow() { return false; }
  // Shows or hides the pointer over the window.
  virtual void showPointer(bool /*shown*/) {}

  // ---- for the backend -----------------------------------------------------
  // Whether the display is up to be presented on (after the first setMode).
  bool displayUp_ = false;
  Presents presents_;
  int64_t frameNs_ = kDefaultFrameNs;  // the display's refresh interval
  // Shows the page as it is now, the overlay over it.
  void present();
  void presentIfDue();
  // The system's events and what they asked for: the pause runs from here.
  void pump();
  // A change of mode (full screen, size) is under way: the focus may come
  // and go meanwhile, and for a moment after, without pausing.
  void beginModeChange() { changingMode_ = true; }
  void endModeChange();
  bool changingMode() const { return changingMode_; }
  // The time on the game's clock by which a wait that is at `at` must look
  // again, though no event comes (INT64_MAX: none).
  int64_t lookBy(int64_t at);

 private:
  void handle(const SystemEvent& ev);
  void key(const SystemEvent& ev);
  void platformKey(PlatformKey key, bool repeat);
  // The pause menu's inputs, and what they ask for.
  void noteDevice(InputDevice device);
  void menuKey(const SystemEvent& ev, int code);
  void menuPad(const SystemEvent& ev);
  void menuClick(const SystemEvent& ev);
  void menuAsk(MenuAsk ask);
  void focus(bool gained);
  void drain();
  void runPause();
  void pointerRule();

  PauseTimes pauseTimes_;
  std::deque<SystemEvent> events_;
  AltEnter altEnter_;
  bool pauseAsked_ = false;
  bool resumeAsked_ = false;
  bool hadFocus_ = false;  // a focus lost before any was had is no news
  bool focused_ = true;    // no focus lost since the last gained (the pads' rule)
  InputDevice lastDevice_ = InputDevice::kKeyboard;  // what the player used last
  bool pauseByFocus_ = false;                        // the pause asked for is a lost focus's
  bool controlsAsked_ = false;                       // the pause to open on the controls screen
  // Keys pressed while paused, for the menu: their repeats and releases
  // after the pause go nowhere, until pressed anew.
  std::array<bool, 128> keptFromGame_{};
  std::array<int, 2> menuStick_{};  // the stick's direction in the menu: x, y (-1, 0, 1)
  bool changingMode_ = false;
  int64_t modeChangedNs_ = kLongAgoNs;   // real time of the last change of mode
  int64_t focusLostNs_ = -1;             // real time of a focus loss not yet a pause
  bool audioResting_ = false;            // the device held while nothing sounds
  int64_t idleSinceNs_ = -1;             // real time the mixer was first seen idle
  int64_t pointerMovedNs_ = kLongAgoNs;  // real time the mouse last moved
  bool pointerHidden_ = false;
  void restAudioIfIdle();
};
