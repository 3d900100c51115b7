// What every real display does (real_display.h): the waits, the events'
// meaning, the pause, the presents and the focus.
#include "platform/comfort/real_display.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/base/process.h"
#include "platform/comfort/paced_wait.h"
#include "platform/comfort/viewer.h"
#include "platform/kit/kit.h"
#include "platform/sound/fsound.h"

namespace {

constexpr int kEnterCode = 28;  // the main Enter and the keypad's

SystemEvent make(SystemEvent::Kind kind) {
  SystemEvent e;
  e.kind = kind;
  return e;
}

}  // namespace

SystemEvent keyEvent(int setOneCode, bool down, bool repeat, bool alt) {
  SystemEvent e = make(SystemEvent::Kind::kKey);
  e.code = setOneCode;
  e.down = down;
  e.repeat = down && repeat;
  e.alt = alt;
  return e;
}

SystemEvent pauseKeyEvent(bool down, bool repeat) {
  SystemEvent e = keyEvent(0, down, repeat, false);
  e.pauseKey = true;
  return e;
}

SystemEvent directKeyEvent(int setOneCode, bool down, bool repeat) {
  SystemEvent e = keyEvent(setOneCode, down, repeat, false);
  e.direct = true;
  e.device = InputDevice::kTouch;  // the page's touch controls
  return e;
}

SystemEvent focusEvent(bool gained) {
  SystemEvent e = make(SystemEvent::Kind::kFocus);
  e.down = gained;
  return e;
}

SystemEvent closeEvent() { return make(SystemEvent::Kind::kClose); }
SystemEvent clickEvent(int x, int y, InputDevice device) {
  SystemEvent e = make(SystemEvent::Kind::kClick);
  e.x = x;
  e.y = y;
  e.device = device;
  return e;
}
SystemEvent staleEvent() { return make(SystemEvent::Kind::kStale); }
SystemEvent pointerEvent() { return make(SystemEvent::Kind::kPointer); }
SystemEvent controlsEvent(InputDevice device) {
  SystemEvent e = make(SystemEvent::Kind::kControls);
  e.device = device;
  return e;
}

SystemEvent padButtonEvent(int pad, PadButton button, bool down, int other) {
  SystemEvent e = make(SystemEvent::Kind::kPadButton);
  e.device = InputDevice::kPad;
  e.pad = pad;
  e.button = button;
  e.down = down;
  e.value = other;
  return e;
}

SystemEvent padAxisEvent(int pad, PadAxis axis, int value) {
  SystemEvent e = make(SystemEvent::Kind::kPadAxis);
  e.device = InputDevice::kPad;
  e.pad = pad;
  e.axis = axis;
  e.value = value;
  return e;
}

SystemEvent padGoneEvent(int pad) {
  SystemEvent e = make(SystemEvent::Kind::kPadGone);
  e.pad = pad;
  return e;
}

// ---- the events ----------------------------------------------------------------

PlatformKey takePadEvent(const SystemEvent& e, bool paused, bool focused) {
  using Kind = SystemEvent::Kind;
  if (e.kind == Kind::kPadGone) {
    padRemoved(e.pad);
    return PlatformKey::kNone;
  }
  // A pad read by polling is read whatever window is in front: those
  // events pass by, and what is held then counts once it moves or is
  // pressed anew.
  if (!focused) return PlatformKey::kNone;
  if (paused) {
    if (e.kind != Kind::kPadButton || !e.down) return PlatformKey::kNone;
    return routePadButton(comfortBindings(), e.button).platform;
  }
  if (e.kind == Kind::kPadAxis) return padAxis(e.pad, e.axis, e.value);
  if (e.kind == Kind::kPadButton) return padButton(e.pad, e.button, e.down, e.value);
  return PlatformKey::kNone;
}

void RealDisplay::key(const SystemEvent& e) {
  const bool enter = e.code == kEnterCode;  // the key itself, whatever it is bound to
  if (e.down && enter && e.alt && !e.direct) {
    if (altEnterPressed(altEnter_, e.repeat)) toggleFullscreen();
    presents_.pending = true;
    return;
  }
  // The controls screen waits for a key to bind: any key is that key, the
  // platform's too (a touch control's is none and cancels).
  if (comfortPaused() && menuCapturing(comfortMenu())) {
    if (e.code >= 1 && e.code <= 127) keptFromGame_[size_t(e.code)] = e.down;
    if (e.down && !e.repeat)
      menuAsk(e.direct ? menuCancel(comfortMenu())
                       : menuBindKey(comfortMenu(), e.pauseKey ? kPauseKeyCode : e.code));
    return;
  }
  // The player's bindings: the game hears the code of its action.
  KeyRoute route;
  if (e.direct) {
    route.platform = e.pauseKey ? PlatformKey::kPause : platformKeyOf(e.code);
    if (route.platform == PlatformKey::kNone) route.code = e.code;
  } else {
    route = routeKey(comfortBindings(), e.pauseKey ? kPauseKeyCode : e.code);
  }
  if (route.platform != PlatformKey::kNone) {  // neither the press nor the release reaches the kit
    if (e.down) platformKey(route.platform, e.repeat);
    return;
  }
  const int code = route.code;
  // While paused the game hears nothing (the menu has the keys); keys held
  // now count once pressed anew.
  if (comfortPaused()) {
    menuKey(e, code);
    return;
  }
  // A viewed replay's keys (viewer.h), by the key itself: neither to the
  // kit nor the recording.
  if (viewerTakesKey(e.code, e.down, e.repeat, realNs())) {
    presents_.pending = true;
    return;
  }
  if (e.code >= 1 && e.code <= 127) {
    if (bool& kept = keptFromGame_[size_t(e.code)]; kept) {
      // Pressed for the menu: its repeats and its release are the menu's too.
      if (!e.down) kept = false;
      if (!e.down || e.repeat) return;
      kept = false;
    }
  }
  if (code < 1 || code > 127) return;
  if (e.down) {
    if (enter && !e.direct && altEnterPlainPress(altEnter_, e.repeat)) return;
    // The kit tells a repeat from its own key state too (a repeat whose
    // press went elsewhere is a press).
    kitKeyDown(code, e.repeat, !isModifierKey(code));
    return;
  }
  if (enter && !e.direct && altEnterReleased(altEnter_)) return;
  kitKeyUp(code);
}

void RealDisplay::platformKey(PlatformKey key, bool repeat) {
  switch (comfortPlatformKey(key, repeat, realNs())) {
    case PlatformAsk::kPause:
      (comfortPaused() ? resumeAsked_ : pauseAsked_) = true;
      return;  // the pause draws its own frames
    case PlatformAsk::kFullscreen:
      toggleFullscreen();
      break;
    case PlatformAsk::kOverlay:
    case PlatformAsk::kNothing:
      break;
  }
  presents_.pending = true;
}

void RealDisplay::focus(bool gained) {
  focused_ = gained;
  if (gained) {
    hadFocus_ = true;
    focusLostNs_ = -1;
    presents_.pending = true;
    return;
  }
  if (comfortPaused()) return;  // nothing is held, nothing more to pause
  kitFocusLost();
  padReleaseAll();
  if (hadFocus_ && !changingMode_) focusLostNs_ = realNs();
}

void RealDisplay::endModeChange() {
  changingMode_ = false;
  modeChangedNs_ = realNs();
}

void RealDisplay::handle(const SystemEvent& e) {
  using Kind = SystemEvent::Kind;
  const bool paused = comfortPaused();
  switch (e.kind) {
    case Kind::kKey:
      if (e.down) noteDevice(e.device);
      key(e);
      break;
    case Kind::kFocus:
      focus(e.down);
      break;
    case Kind::kClose:
      kitWindowClosed();  // outside a wait it is held back to the next one
      if (paused) resumeAsked_ = true;
      break;
    case Kind::kClick:
      noteDevice(e.device);
      if (paused) menuClick(e);
      break;
    case Kind::kPadButton:
    case Kind::kPadAxis:
    case Kind::kPadGone:
      if (focused_ && ((e.kind == Kind::kPadButton && e.down) ||
                       (e.kind == Kind::kPadAxis && std::abs(e.value) >= kStickPress)))
        noteDevice(InputDevice::kPad);
      if (paused && focused_ && menuCapturing(comfortMenu())) {
        // Any button, or the stick's direction, is the one to bind.
        if (e.kind == Kind::kPadButton && e.down) menuAsk(menuBindPad(comfortMenu(), e.button));
        if (e.kind == Kind::kPadAxis) {
          if (const PadButton b = stickButton(e.axis, e.value); b != PadButton::kCount)
            menuAsk(menuBindPad(comfortMenu(), b));
        }
        if (e.kind == Kind::kPadGone) takePadEvent(e, paused, focused_);
        break;
      }
      if (paused && focused_) menuPad(e);
      // A viewed replay: the pad drives the viewer by its buttons themselves,
      // but for those bound to a platform key (Start: the pause).
      if (!paused && viewerOn() && focused_ && e.kind != Kind::kPadGone &&
          (e.kind == Kind::kPadAxis ||
           (routePadButton(comfortBindings(), e.button).platform == PlatformKey::kNone &&
            viewerTakesPadButton(e.button, e.down, realNs())))) {
        presents_.pending = true;
        break;
      }
      if (const PlatformKey k = takePadEvent(e, paused, focused_); k != PlatformKey::kNone)
        platformKey(k, false);
      break;
    case Kind::kStale:
      presents_.pending = true;
      break;
    case Kind::kPointer:
      pointerMovedNs_ = realNs();
      pointerRule();
      break;
    case Kind::kControls:
      noteDevice(e.device);
      if (paused) {
        controlsOpen(comfortMenu(), comfortBindings());
        presents_.pending = true;
      } else {
        pauseAsked_ = controlsAsked_ = true;
      }
      break;
  }
}

// ---- the pointer -----------------------------------------------------------------

bool pointerHidden(bool fullscreen, bool paused, int64_t stillNs) {
  return fullscreen && !paused && stillNs >= kPointerRestNs;
}

void RealDisplay::pointerRule() {
  const bool hide = pointerHidden(fullscreenNow(), comfortPaused(), realNs() - pointerMovedNs_);
  if (hide == pointerHidden_) return;
  pointerHidden_ = hide;
  showPointer(!hide);
}

void RealDisplay::drain() {
  // One at a time from the front: what an event does may pump again.
  while (!events_.empty()) {
    const SystemEvent e = events_.front();
    events_.pop_front();
    handle(e);
  }
}

void RealDisplay::pump() {
  // SIGINT or SIGTERM: the game ends as by the close button, and the process
  // then by the signal (endProcess).
  if (quitSignal() != 0) kitWindowClosed();
  pumpSystem();
  drain();
  pointerRule();
  if (!comfortPaused()) padRepeats(realNs());  // a pad's held keys repeat as the keyboard's do
  restAudioIfIdle();
  if (focusLostNs_ >= 0 && !comfortPaused()) {
    const int64_t now = realNs();
    const bool settling = focusLostNs_ - modeChangedNs_ < kFocusSettleNs;
    if (!settling || now - focusLostNs_ >= kFocusSettleNs) {
      focusLostNs_ = -1;
      if (!settling || !systemHasFocus()) pauseAsked_ = pauseByFocus_ = true;
    }
  }
  if (pauseAsked_) runPause();
}

// ---- the pause -----------------------------------------------------------------
// The mixer glides to silence and then the sound device is held, every key
// and pad button held counts again only once pressed anew, and the frame
// shows dimmed under "PAUSED" until the player goes on. Everything the game
// does passes through this backend's clock, waits and polls, so blocking
// here freezes it where it is; the time spent here is taken out of the
// clock, and every sleep and wait goes on where it stood.
void RealDisplay::runPause() {
  pauseAsked_ = resumeAsked_ = false;
  focusLostNs_ = -1;
  const bool byFocus = pauseByFocus_, controls = controlsAsked_;
  pauseByFocus_ = controlsAsked_ = false;
  if (comfortPaused()) return;
  const int64_t began = realNs();
  menuOpen(comfortMenu(), lastDevice_, byFocus);
  if (controls) controlsOpen(comfortMenu(), comfortBindings());
  menuStick_ = {};
  comfortSetPaused(true);
  kitFocusLost();  // keys held now count again once pressed anew
  padReleaseAll();
  pointerRule();  // shown while paused
  present();
  struct Resume {
    RealDisplay& d;
    int64_t began;
    bool deviceHeld;
    ~Resume() {
      // The controls screen left open: its changes are kept all the same.
      if (comfortMenu().screen == MenuScreen::kControls && comfortMenu().controls.changed)
        d.menuAsk(MenuAsk::kSaveBindings);
      if (deviceHeld) d.holdAudio(false);
      comfortSetPaused(false);
      d.takeOutPause(began);
      presentsAfterPause(d.presents_);
      d.pauseAsked_ = d.resumeAsked_ = false;
      d.focusLostNs_ = -1;
    }
  } resume{*this, began, false};
  const PauseTimes& t = pauseTimes_;
  while (!resumeAsked_) {
    if (quitSignal() != 0) {
      kitWindowClosed();  // as the close button does here
      break;
    }
    int waitMs = t.heldWaitMs;
    if (const int64_t changes = comfortOverlayChangesAt(realNs()); changes >= 0) {
      const int untilMs = int(std::max<int64_t>(1, (changes - realNs()) / kNsPerMs + 1));
      waitMs = waitMs == kNoTimeout ? untilMs : std::min(waitMs, untilMs);
    }
    if (!resume.deviceHeld) {
      const int64_t left = t.fadeOutNs - (realNs() - began);
      waitMs = t.fadeWaitMs > 0 ? t.fadeWaitMs : int(std::max<int64_t>(1, left / kNsPerMs + 1));
    }
    waitForEvents(waitMs);
    drain();
    if (!resume.deviceHeld && realNs() - began >= t.fadeOutNs) {
      holdAudio(true);  // the mixer is silent by now
      resume.deviceHeld = true;
    }
    // The menu's last input may have ended the pause: no paused frame then.
    if (!resumeAsked_ && shownFrameStale(presents_, realNs())) present();
  }
}

// ---- the pause menu ------------------------------------------------------------
// While paused the keys, the pads' buttons and stick and the clicks drive
// the menu (pause_menu.h); what it asks for is done here. None of it reaches
// the kit.

void RealDisplay::noteDevice(InputDevice device) {
  if (device == lastDevice_) return;
  lastDevice_ = device;
  comfortMenu().device = device;
  if (comfortPaused()) presents_.pending = true;  // its words change
}

void RealDisplay::menuKey(const SystemEvent& e, int code) {
  if (e.code >= 1 && e.code <= 127) keptFromGame_[size_t(e.code)] = e.down;
  // The menu's own keys first (the cursor keys, Enter, Space, Esc), then
  // the keys bound to theirs (WASD walking moves in the menu too).
  MenuMove move;
  if (!e.down || (!menuMoveOfKey(e.code, move) && !menuMoveOfKey(code, move))) return;
  // A held key moves on; choosing takes a fresh press.
  if (e.repeat && (move == MenuMove::kChoose || move == MenuMove::kBack)) return;
  menuAsk(menuMove(comfortMenu(), move));
}

void RealDisplay::menuPad(const SystemEvent& e) {
  MenuMove move;
  if (e.kind == SystemEvent::Kind::kPadButton) {
    // The button's action first (A and B swapped swap them here too), then
    // the menu's own buttons (the d-pad, A, B).
    if (!e.down) return;
    if (!menuMoveOfKey(routePadButton(comfortBindings(), e.button).code, move) &&
        !menuMoveOfPad(e.button, move))
      return;
  } else if (e.kind == SystemEvent::Kind::kPadAxis && e.axis != PadAxis::kOther) {
    // The stick as the d-pad: a move each time it leaves the middle.
    const bool vertical = e.axis == PadAxis::kLeftY;
    int& was = menuStick_[vertical];
    const int now = stickSide(e.value, was);
    if (now == was) return;
    was = now;
    if (now == 0) return;
    move = vertical ? (now < 0 ? MenuMove::kUp : MenuMove::kDown)
                    : (now < 0 ? MenuMove::kLeft : MenuMove::kRight);
  } else {
    return;
  }
  menuAsk(menuMove(comfortMenu(), move));
}

void RealDisplay::menuClick(const SystemEvent& e) {
  menuAsk(::menuClick(comfortMenu(), e.x, e.y, screenWidth(), screenHeight()));
}

void RealDisplay::menuAsk(MenuAsk ask) {
  switch (ask) {
    case MenuAsk::kNothing:
      return;
    case MenuAsk::kGoOn:
      resumeAsked_ = true;
      return;
    case MenuAsk::kRedraw:
      break;
    case MenuAsk::kSound:
      comfortToggleMute(realNs());
      break;
    case MenuAsk::kVolumeDown:
    case MenuAsk::kVolumeUp:
      comfortStepVolume(ask == MenuAsk::kVolumeUp ? 1 : -1, realNs());
      break;
    case MenuAsk::kFullscreen:
      toggleFullscreen();
      break;
    case MenuAsk::kOpenControls:
      controlsOpen(comfortMenu(), comfortBindings());
      break;
    case MenuAsk::kSaveBindings: {
      ControlsScreen& c = comfortMenu().controls;
      std::string error;
      if (!comfortSetBindings(c.edited, error)) {
        std::fprintf(stderr, "blueknight: the controls are in force but not kept: %s\n",
                     error.c_str());
        comfortNotice("Controls not kept", error, realNs());
      }
      c.changed = false;
      break;
    }
  }
  presents_.pending = true;
}

// ---- the sound device at rest ---------------------------------------------------
namespace {
// The mixer idle this long (its last sound played out) lets the device
// rest: long enough that the short silences of play keep it open.
constexpr int64_t kRestAfterNs = 1000 * kNsPerMs;
}  // namespace

void RealDisplay::restAudioIfIdle() {
  if (audioResting_ || comfortPaused() || !restsWhenIdle()) return;
  lockDevice();
  const bool idle = fsoundIdle();
  unlockDevice();
  const int64_t now = realNs();
  if (!idle) {
    idleSinceNs_ = -1;
  } else if (idleSinceNs_ < 0) {
    idleSinceNs_ = now;
  } else if (now - idleSinceNs_ >= kRestAfterNs) {
    holdAudio(true);
    audioResting_ = true;
    idleSinceNs_ = -1;
  }
}

void RealDisplay::lockAudio() {
  if (audioResting_) {
    audioResting_ = false;
    holdAudio(false);
  }
  lockDevice();
}

// ---- the presents and the waits ----------------------------------------------

void RealDisplay::present() {
  if (!displayUp_) return;
  const int64_t began = nowNs();
  kitTakeScreenDirty();
  const bool drawn = showPage(shownPage(presents_, realNs()));
  presented(presents_, began, nowNs());
  if (presentLost(presents_, drawn, realNs())) {
    std::fprintf(stderr, "blueknight: cannot draw in the window any more: %s\n",
                 systemError().c_str());
    kitDisplayLost(1);
  }
}

void RealDisplay::presentIfDue() {
  if (displayUp_ && presentIsDue(presents_, realNs(), nowNs(), frameNs_)) present();
}

int64_t RealDisplay::lookBy(int64_t at) {
  int64_t by = INT64_MAX;
  if (const int64_t every = lookEveryNs(); every > 0) by = at + every;
  // What is due by the real clock, on the game's: the overlay's change, a
  // pad's next repeat, a lost focus settled.
  const int64_t real = realNs();
  const int64_t focusSettles = focusLostNs_ >= 0 ? focusLostNs_ + kFocusSettleNs : -1;
  const int64_t pointerGoes = !pointerHidden_ && fullscreenNow() && !comfortPaused()
                                  ? std::max(real, pointerMovedNs_ + kPointerRestNs)
                                  : -1;
  for (const int64_t due :
       {comfortOverlayChangesAt(real), padNextRepeatNs(), focusSettles, pointerGoes})
    if (due >= 0) by = std::min(by, at + std::max<int64_t>(0, due - real));
  return by;
}

void RealDisplay::waitUntil(int64_t deadlineNs) {
  pacedWaitUntil(
      deadlineNs, pacedView(presents_, frameNs_), [&] { pump(); }, [&] { return nowNs(); },
      [&] { presentIfDue(); }, [&](int64_t wake) { sleepUntil(wake); },
      [&](int64_t at) { return lookBy(at); });
}

void RealDisplay::pollInput() {
  pump();
  presentIfDue();
}
