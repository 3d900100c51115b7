// The Win32 backend: the real window, the keyboard and the audio device on
// Windows, with nothing but the Windows API.
//
// Every window call happens on the thread that entered the program; only the
// mixer's callback runs on the audio feeder thread. The page is put on the
// window at most once per refresh, and only when something was drawn;
// nothing waits for vsync, so a sleep of 0 stays a sleep of 0. The waits
// follow the SDL backend's schedule: slices of at most 4 ms, a present only
// when it fits before the deadline.
//
// The platform keys (comfort.h: P and Pause, M, - and =, F11, and Alt+Enter)
// are taken here before the kit sees them, their releases too. The pause
// blocks in the backend, the dimmed frame shown, until P, Pause or a click:
// once the mixer has glided to silence the device is closed (opened again
// on the way out) and the wait has no timeout, so that a paused game costs
// nothing, under Wine too. The time it took is taken out of the clock, so
// the game's sleeps go on where they stood. Losing the focus pauses as well.
// The XInput pads are read with the messages; their Start pauses and goes
// on. A connected pad sends no message: while one is, the paused wait looks
// for its Start every 20 ms instead.
#include "platform/win32/win32_backend.h"

#include <cstdio>

#include "platform/comfort/comfort.h"
#include "platform/comfort/display.h"
#include "platform/comfort/pause.h"
#include "platform/win32/keys.h"
#include "platform/win32/win32.h"
#include "platform/system_backend.h"

namespace {

// With a pad connected, which sends no message, its Start is looked for this often.
constexpr int kPausedPadWaitMs = 20;
// The mixer's glide to silence and the buffers queued before it, played
// out before the device itself is paused.
constexpr int64_t kFadeOutNs = 120 * kNsPerMs;
// A lost focus pauses once it has stayed lost this long: a change of mode
// may take the focus away and give it back a moment later (late, under
// Wine), which is no reason to pause.
constexpr int64_t kFocusGoneNs = 250 * kNsPerMs;
// A full-screen window that something else moved or sized soon after a
// change of mode is put back over the monitor, at most this often and this
// many times: a window manager that insists wins in the end, and a later
// change (the window manager's own full-screen key) is the player's.
constexpr int64_t kRefitEveryNs = 100 * kNsPerMs;
constexpr int kMaxRefits = 10;
constexpr int64_t kRefitForNs = 5000 * kNsPerMs;

class Win32Backend : public Backend {
 public:
  explicit Win32Backend(bool window) : startWindowed_(window) {
    clockStart(clock_);
    comfortStart();
    // Held while the game runs: the installer and the uninstaller look for
    // it before they replace or remove the game's files.
    running_ = CreateMutexW(nullptr, FALSE, L"" BK_GAME_MUTEX);
  }
  ~Win32Backend() override;

  bool setMode(int w, int h, int pages, bool fullscreen) override;
  int64_t nowNs() override { return clockNowNs(clock_); }
  void waitUntil(int64_t deadlineNs) override;
  void yield() override;
  void pollInput() override;
  LocalTime localTime() override { return systemLocalTime(); }
  AudioOpen openAudio(int rate, AudioCallback cb, void* user) override;
  void lockAudio() override;
  void unlockAudio() override;
  void closeAudio() override;
  void releaseForExit() override;

 private:
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void handleKey(UINT msg, WPARAM wp, LPARAM lp);
  // A platform key went down (not a repeat for P, M, F11).
  void platformKey(PlatformKey key, bool repeat);
  void toggleFullscreen();
  // Puts a full-screen window moved or sized from outside back over its monitor.
  void refitIfMoved();
  // The game's mode or full screen just changed: refits may follow.
  void modeChanged();
  void pumpEvents();
  // What the pads may do: `focused` while the window has the focus, else nothing.
  XPadMode padMode(XPadMode focused) const {
    return window_.hwnd && GetForegroundWindow() == window_.hwnd ? focused : XPadMode::kIgnored;
  }
  // The pause (comfort/pause.h), until P, Pause or a click.
  void runPaused();
  // The pause's wait for messages: true when one asks to go on.
  bool waitPausedMessages(int ms);
  // Lets go of the audio device while paused, and takes it back.
  void holdDevice(bool held);
  void presentIfDue();
  void present();

  Win32Clock clock_;
  Win32Window window_;
  Win32Audio audio_;
  bool audioOpen_ = false;
  // The device let go while paused, and what opens it again.
  bool audioHeld_ = false;
  int audioRate_ = 0;
  AudioCallback audioCb_ = nullptr;
  void* audioUser_ = nullptr;
  bool closeRequested_ = false;
  Presents presents_;
  AltEnter altEnter_;
  bool startWindowed_;         // the game display starts in a window
  bool hadFocus_ = false;      // a focus loss before any focus is no news
  bool changingMode_ = false;  // the focus may come and go meanwhile
  int64_t focusLostAt_ = -1;   // real time of a focus loss not yet a pause
  bool pauseAsked_ = false;    // by a key or a lost focus, for the message loop
  bool resumeAsked_ = false;   // while paused
  HANDLE running_ = nullptr;   // the named mutex of a running game
  bool movedOutside_ = false;  // the window moved or changed size, not by us
  int refits_ = 0;             // since the last change of mode
  int64_t modeChangedNs_ = 0;  // real time of the last change of mode
  int64_t lastRefitNs_ = kLongAgoNs;
  Win32Pads pads_;
};

Win32Backend::~Win32Backend() {
  releaseForExit();
  padsClose(pads_);
  clockStop(clock_);
  if (running_) CloseHandle(running_);
}

// Windows ends a process by stopping its other threads wherever they stand
// and only then telling the system's libraries: the audio feeder stopped
// inside waveOutWrite, or a window still shown, leaves them half done, and
// under Wine a process ending like that was seen to crash on its way out
// ("X connection broken", then a segmentation fault). So the feeder stops and
// the device closes (waveOutReset hands the buffers back at once: no drain),
// and the window goes, before the end.
void Win32Backend::releaseForExit() {
  closeAudio();
  if (!window_.hwnd) return;
  // The game is over: what the window hears on its way (the focus going)
  // is no news for the kit any more.
  SetWindowLongPtrW(window_.hwnd, GWLP_USERDATA, 0);
  windowDestroy(window_);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

LRESULT CALLBACK Win32Backend::windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
  return self->handle(hwnd, msg, wp, lp);
}

LRESULT Win32Backend::handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CLOSE:
      // Ends the program from the message loop, where it may be thrown.
      closeRequested_ = true;
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // Alt+F4 closes the window as everywhere else.
      if (msg == WM_SYSKEYDOWN && wp == VK_F4) return DefWindowProcW(hwnd, msg, wp, lp);
      handleKey(msg, wp, lp);
      return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      handleKey(msg, wp, lp);
      return 0;
    case WM_SYSCHAR:
    case WM_CHAR:
      return 0;
    case WM_SYSCOMMAND:
      // No menu for a lone Alt or F10, and no screen saver over the game.
      if ((wp & 0xFFF0) == SC_KEYMENU) return 0;
      if (window_.fullscreen &&
          ((wp & 0xFFF0) == SC_SCREENSAVE || (wp & 0xFFF0) == SC_MONITORPOWER)) {
        return 0;
      }
      break;
    case WM_SETFOCUS:
      hadFocus_ = true;
      focusLostAt_ = -1;
      return 0;
    case WM_KILLFOCUS:
      kitFocusLost();
      padReleaseAll();
      altEnter_.swallowRelease = false;
      if (hadFocus_ && !changingMode_) focusLostAt_ = clockRealNs(clock_);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      if (comfortPaused()) resumeAsked_ = true;
      return 0;
    case WM_ERASEBKGND:
      return 1;  // every pixel is painted
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc)
        windowPaint(window_, dc, shownPage(presents_, clockRealNs(clock_)), screenWidth(),
                    screenHeight());
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SIZE:
      presents_.pending = true;
      return 0;
    case WM_WINDOWPOSCHANGED:
      if (!changingMode_) movedOutside_ = true;
      break;  // on to WM_SIZE and WM_MOVE
    case WM_DISPLAYCHANGE:
      windowUpdateFrameInterval(window_);
      if (window_.fullscreen) windowSetMode(window_, window_.modeW, window_.modeH, true, false);
      presents_.pending = true;
      return 0;
    case 0x02E0: {  // WM_DPICHANGED
      windowDpiChanged(window_, *reinterpret_cast<const RECT*>(lp));
      presents_.pending = true;
      return 0;
    }
    case WM_GETMINMAXINFO: {
      auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
      if (window_.modeW > 0 && !window_.fullscreen) {
        RECT r{0, 0, window_.modeW, window_.modeH};
        AdjustWindowRectEx(&r, DWORD(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE, 0);
        mm->ptMinTrackSize.x = r.right - r.left;
        mm->ptMinTrackSize.y = r.bottom - r.top;
      }
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

void Win32Backend::handleKey(UINT msg, WPARAM wp, LPARAM lp) {
  const bool down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
  unsigned scan = unsigned(lp >> 16) & 0xFF;
  bool extended = (lp >> 24) & 1;
  if (scan == 0) {
    // Keys made up by other programs may come without a scan code.
    const UINT vsc = MapVirtualKeyW(UINT(wp), 4);  // MAPVK_VK_TO_VSC_EX
    scan = vsc & 0xFF;
    extended = (vsc & 0xFF00) == 0xE000;
  }
  const bool repeat = down && ((lp >> 30) & 1);
  const bool alt = (lp >> 29) & 1;
  const bool enter = wp == VK_RETURN;
  if (down && enter && alt) {
    // Alt+Enter: full screen <-> window, for the game display only.
    if (altEnterPressed(altEnter_, repeat)) toggleFullscreen();
    return;
  }
  const int code = win32KeyCode(scan, extended);
  // Pause has no set-1 code: it is 0x45 without the extended bit.
  const PlatformKey platform =
      wp == VK_PAUSE || (scan == 0x45 && !extended) ? PlatformKey::kPause : platformKeyOf(code);
  if (platform != PlatformKey::kNone) {  // neither the press nor the release reaches the kit
    if (down) platformKey(platform, repeat);
    return;
  }
  // While paused the game hears nothing; keys held now count once pressed anew.
  if (code == 0 || comfortPaused()) return;
  if (down) {
    if (enter && altEnterPlainPress(altEnter_, repeat)) return;
    kitKeyDown(code, repeat, !isModifierKey(code));
    return;
  }
  if (enter && altEnterReleased(altEnter_)) return;
  kitKeyUp(code);
}

void Win32Backend::platformKey(PlatformKey key, bool repeat) {
  switch (comfortPlatformKey(key, repeat, clockRealNs(clock_))) {
    case PlatformAsk::kPause:
      (comfortPaused() ? resumeAsked_ : pauseAsked_) = true;
      break;
    case PlatformAsk::kFullscreen:
      toggleFullscreen();
      break;
    case PlatformAsk::kOverlay:
    case PlatformAsk::kNothing:
      break;
  }
  presents_.pending = true;
}

// Under Wine a window that goes full screen while the window manager is
// still busy with its previous size may be sized back by a late answer:
// Wine then marks the popup's size fixed at the old one, and the window
// manager keeps it so, a 640 x 480 corner of the screen, for good. This puts
// it back; on Windows nothing sizes a full-screen popup but a change of
// display, handled above.
void Win32Backend::refitIfMoved() {
  if (!movedOutside_) return;
  const int64_t now = clockRealNs(clock_);
  if (now - lastRefitNs_ < kRefitEveryNs) return;
  movedOutside_ = false;
  if (refits_ >= kMaxRefits || now - modeChangedNs_ > kRefitForNs) return;
  if (!windowFullscreenLost(window_)) return;
  ++refits_;
  lastRefitNs_ = now;
  changingMode_ = true;
  windowRefitFullscreen(window_);
  changingMode_ = false;
  presents_.pending = true;
}

void Win32Backend::modeChanged() {
  refits_ = 0;
  modeChangedNs_ = clockRealNs(clock_);
}

void Win32Backend::toggleFullscreen() {
  if (!window_.hwnd || !window_.gameMode) return;
  changingMode_ = true;
  windowToggleFullscreen(window_);
  changingMode_ = false;
  modeChanged();
  comfortSetFullscreen(window_.fullscreen);
  presents_.pending = true;
}

bool Win32Backend::setMode(int w, int h, int pages, bool fullscreen) {
  (void)pages;  // the kit keeps the pages; the window only shows one
  if (!window_.hwnd) {
    windowDpiAwareness();
    if (!windowCreate(window_, &Win32Backend::windowProc, this)) {
      std::fprintf(stderr, "blueknight: cannot open a window (error %lu)\n", GetLastError());
      kitDisplayLost(1);
    }
    padsOpen(pads_);
  }
  changingMode_ = true;
  windowSetMode(window_, w, h, fullscreen, startWindowed_ || !comfortSettings().fullscreen);
  changingMode_ = false;
  modeChanged();
  presents_.pending = true;
  presents_.lastNs = kLongAgoNs;
  pumpEvents();
  present();
  return window_.fullscreen;
}

void Win32Backend::present() {
  if (!window_.hwnd) return;
  const int64_t began = nowNs();
  kitTakeScreenDirty();
  windowPresent(window_, shownPage(presents_, clockRealNs(clock_)), screenWidth(), screenHeight());
  presented(presents_, began, nowNs());
}

void Win32Backend::presentIfDue() {
  if (!window_.hwnd) return;
  if (presentIsDue(presents_, clockRealNs(clock_), nowNs(), window_.frameNs)) present();
}

void Win32Backend::pumpEvents() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) closeRequested_ = true;
    DispatchMessageW(&msg);
  }
  if (closeRequested_) kitWindowClosed();
  if (padsPoll(pads_, clockRealNs(clock_), padMode(XPadMode::kPlay))) pauseAsked_ = true;
  refitIfMoved();
  if (focusLostAt_ >= 0 && clockRealNs(clock_) - focusLostAt_ >= kFocusGoneNs) {
    focusLostAt_ = -1;
    if (GetForegroundWindow() != window_.hwnd) pauseAsked_ = true;
  }
  if (pauseAsked_) runPaused();
}

void Win32Backend::runPaused() {
  pauseAsked_ = resumeAsked_ = false;
  focusLostAt_ = -1;
  PauseCalls calls{};
  calls.self = this;
  calls.realNs = [](void* b) { return clockRealNs(static_cast<Win32Backend*>(b)->clock_); };
  calls.waitForEvents = [](void* b, int ms) {
    return static_cast<Win32Backend*>(b)->waitPausedMessages(ms);
  };
  calls.holdDevice = [](void* b, bool hold) { static_cast<Win32Backend*>(b)->holdDevice(hold); };
  calls.present = [](void* b) { static_cast<Win32Backend*>(b)->present(); };
  calls.presentDue = [](void* self) {
    auto* b = static_cast<Win32Backend*>(self);
    return shownFrameStale(b->presents_, clockRealNs(b->clock_));
  };
  calls.resumed = [](void* self, int64_t began) {
    auto* b = static_cast<Win32Backend*>(self);
    clockTakeOut(b->clock_, began);
    presentsAfterPause(b->presents_);
    b->pauseAsked_ = b->resumeAsked_ = false;
    b->focusLostAt_ = -1;
  };
  // Nothing but a message can end a pause here: the wait has no timeout.
  runPause(calls, {kFadeOutNs, kNoTimeout, 0});
}

bool Win32Backend::waitPausedMessages(int ms) {
  if (xpadAnyConnected(pads_.slots) && (ms == kNoTimeout || ms > kPausedPadWaitMs)) {
    ms = kPausedPadWaitMs;
  }
  MsgWaitForMultipleObjectsEx(0, nullptr, ms == kNoTimeout ? INFINITE : DWORD(ms), QS_ALLINPUT,
                              MWMO_INPUTAVAILABLE);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) closeRequested_ = true;
    DispatchMessageW(&msg);
  }
  if (closeRequested_) {
    kitWindowClosed();  // outside a wait it is held back: go on to the next
    resumeAsked_ = true;
  }
  if (padsPoll(pads_, clockRealNs(clock_), padMode(XPadMode::kPaused))) resumeAsked_ = true;
  return resumeAsked_;
}

// Closed, not paused: a device paused with waveOutPause keeps Wine's
// mixing thread and its timers running, a few per cent of a core for as
// long as the pause lasts. It opens again as it was.
void Win32Backend::holdDevice(bool held) {
  if (held && audioOpen_ && !audioHeld_) {
    audioClose(audio_);
    audioHeld_ = true;
  } else if (!held && audioHeld_) {
    audioHeld_ = false;
    audioOpen_ = audioOpen(audio_, clock_, audioRate_, audioCb_, audioUser_) == AudioOpen::kOpened;
  }
}

void Win32Backend::waitUntil(int64_t deadlineNs) {
  pacedWaitUntil(
      deadlineNs, pacedView(presents_, window_.frameNs), [&] { pumpEvents(); },
      [&] { return nowNs(); }, [&] { presentIfDue(); },
      [&](int64_t wake) { clockSleepUntil(clock_, wake); });
}

void Win32Backend::yield() {
  pumpEvents();
  presentIfDue();
}

void Win32Backend::pollInput() {
  pumpEvents();
  presentIfDue();
}

Backend::AudioOpen Win32Backend::openAudio(int rate, AudioCallback cb, void* user) {
  closeAudio();
  if (!cb) return AudioOpen::kFailed;
  const AudioOpen opened = audioOpen(audio_, clock_, rate, cb, user);
  audioOpen_ = opened == AudioOpen::kOpened;
  audioRate_ = rate;
  audioCb_ = cb;
  audioUser_ = user;
  return opened;
}

void Win32Backend::lockAudio() {
  if (audioOpen_) audio_.lock.lock();
}

void Win32Backend::unlockAudio() {
  if (audioOpen_) audio_.lock.unlock();
}

void Win32Backend::closeAudio() {
  audioHeld_ = false;
  if (!audioOpen_) return;
  audioClose(audio_);  // no callback runs after this
  audioOpen_ = false;
}

}  // namespace

std::unique_ptr<Backend> makeWin32Backend(bool window) {
  return std::make_unique<Win32Backend>(window);
}

std::unique_ptr<Backend> makeSystemBackend(const DisplayOptions& options) {
  return makeWin32Backend(options.window);
}
