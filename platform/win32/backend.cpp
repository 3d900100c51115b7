// The Win32 backend: the real window, the keyboard and the audio device on
// Windows, with nothing but the Windows API.
//
// Every window call happens on the thread that entered the program; only the
// mixer's callback runs on the audio feeder thread. The window procedure
// only translates the messages into the display's events (real_display.h),
// which decides what they mean: the platform keys, Alt+Enter, the pause,
// the focus. Once paused and the mixer glided to silence, the device is
// closed (opened again on the way out) and the wait has no timeout, so that
// a paused game costs nothing, under Wine too. The XInput pads are read with
// the messages; a connected pad sends no message: while one is, the paused
// wait looks for its Start every 20 ms instead.
#include "platform/win32/win32_backend.h"

#include <windowsx.h>

#include <cstdio>

#include "platform/comfort/labels.h"
#include "platform/comfort/comfort.h"
#include "platform/comfort/real_display.h"
#include "platform/win32/keys.h"
#include "platform/win32/win32.h"
#include "platform/system_backend.h"

namespace {

// With a pad connected, which sends no message, its Start is looked for this often.
constexpr int kPausedPadWaitMs = 20;
// The pause: the mixer's glide to silence and the buffers queued before it,
// played out before the device itself is closed; then nothing but a message
// ends the wait.
constexpr PauseTimes kPauseTimes{120 * kNsPerMs, kNoTimeout, 0};
// A full-screen window that something else moved or sized soon after a
// change of mode is put back over the monitor, at most this often and this
// many times: a window manager that insists wins in the end, and a later
// change (the window manager's own full-screen key) is the player's.
constexpr int64_t kRefitEveryNs = 100 * kNsPerMs;
constexpr int kMaxRefits = 10;
constexpr int64_t kRefitForNs = 5000 * kNsPerMs;

class Win32Backend : public RealDisplay {
 public:
  explicit Win32Backend(bool window) : RealDisplay(kPauseTimes), startWindowed_(window) {
    clockStart(clock_);
    comfortStart();
    // Held while the game runs: the installer and the uninstaller look for
    // it before they replace or remove the game's files.
    running_ = CreateMutexW(nullptr, FALSE, L"" BK_GAME_MUTEX);
  }
  ~Win32Backend() override;

  bool setMode(int w, int h, int pages, bool fullscreen) override;
  int64_t nowNs() override { return clockNowNs(clock_); }
  LocalTime localTime() override { return systemLocalTime(); }
  AudioOpen openAudio(int rate, AudioCallback cb, void* user) override;
  void closeAudio() override;
  void releaseForExit() override;

 protected:
  // The system calls of the real display.
  void pumpSystem() override;
  int64_t realNs() override { return clockRealNs(clock_); }
  void sleepUntil(int64_t wakeNs) override { clockSleepUntil(clock_, wakeNs); }
  void waitForEvents(int ms) override;
  bool showPage(const uint32_t* px) override;
  void toggleFullscreen() override;
  // Lets go of the audio device while paused, and takes it back.
  void holdAudio(bool hold) override;
  void lockDevice() override;
  void unlockDevice() override;
  // A pad sends no message, and a window moved from outside is refitted
  // some time later: the waits look at them this often.
  int64_t lookEveryNs() override {
    if (xpadAnyConnected(pads_.slots)) return kPacedSliceNs;
    return movedOutside_ ? kRefitEveryNs : 0;
  }
  void takeOutPause(int64_t beganRealNs) override { clockTakeOut(clock_, beganRealNs); }
  bool systemHasFocus() override { return window_.hwnd && GetForegroundWindow() == window_.hwnd; }
  bool fullscreenNow() override { return window_.fullscreen; }
  // Hidden: no cursor over the window's picture (WM_SETCURSOR), at once if
  // it is there now.
  void showPointer(bool shown) override {
    pointerHidden_ = !shown;
    POINT p;
    RECT r;
    if (window_.hwnd && GetCursorPos(&p) && GetWindowRect(window_.hwnd, &r) && PtInRect(&r, p))
      SetCursor(shown ? LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)) : nullptr);  // IDC_ARROW
  }

 private:
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void translateKey(UINT msg, WPARAM wp, LPARAM lp);
  // Puts a full-screen window moved or sized from outside back over its monitor.
  void refitIfMoved();
  // The game's mode or full screen just changed: refits may follow.
  void modeChanged();
  void takeMessages();
  // Reads the pads and posts what they did; what of it counts is the
  // core's (XInput reads them whatever window is in front).
  void pollPads();

  Win32Clock clock_;
  Win32Window window_;
  Win32Audio audio_;
  bool audioOpen_ = false;
  // The device let go while paused, and what opens it again.
  bool audioHeld_ = false;
  int audioRate_ = 0;
  AudioCallback audioCb_ = nullptr;
  void* audioUser_ = nullptr;
  bool startWindowed_;         // the game display starts in a window
  HANDLE running_ = nullptr;   // the named mutex of a running game
  bool movedOutside_ = false;  // the window moved or changed size, not by us
  bool pointerHidden_ = false;
  DWORD lastPointer_ = 0;      // where the pointer last was on the screen (GetMessagePos)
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
      // Ends the program once the message loop is left, where it may be thrown.
      post(closeEvent());
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // Alt+F4 closes the window as everywhere else.
      if (msg == WM_SYSKEYDOWN && wp == VK_F4) return DefWindowProcW(hwnd, msg, wp, lp);
      translateKey(msg, wp, lp);
      return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      translateKey(msg, wp, lp);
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
      post(focusEvent(true));
      return 0;
    case WM_KILLFOCUS:
      post(focusEvent(false));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      int x = 0, y = 0;
      windowPicturePoint(window_, GET_X_LPARAM(lp), GET_Y_LPARAM(lp), screenWidth(), screenHeight(),
                         x, y);
      // A touch (or a pen) the system passes on as the mouse says so.
      const bool touch = (uint32_t(GetMessageExtraInfo()) & 0xFFFFFF00u) == 0xFF515700u;
      post(clickEvent(x, y, touch ? InputDevice::kTouch : InputDevice::kMouse));
      return 0;
    }
    case WM_MOUSEMOVE: {
      // Windows sends one also when the window changes under a still
      // pointer: only a new place on the screen is a move.
      const DWORD at = GetMessagePos();
      if (at != lastPointer_) post(pointerEvent());
      lastPointer_ = at;
      return 0;
    }
    case WM_SETCURSOR:
      if (pointerHidden_ && LOWORD(lp) == HTCLIENT) {
        SetCursor(nullptr);
        return TRUE;
      }
      break;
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
      post(staleEvent());
      return 0;
    case WM_WINDOWPOSCHANGED:
      if (!changingMode()) movedOutside_ = true;
      break;  // on to WM_SIZE and WM_MOVE
    case WM_DISPLAYCHANGE:
      windowUpdateFrameInterval(window_);
      frameNs_ = window_.frameNs;
      if (window_.fullscreen) windowSetMode(window_, window_.modeW, window_.modeH, true, false);
      post(staleEvent());
      return 0;
    case 0x02E0: {  // WM_DPICHANGED
      windowDpiChanged(window_, *reinterpret_cast<const RECT*>(lp));
      post(staleEvent());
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

void Win32Backend::translateKey(UINT msg, WPARAM wp, LPARAM lp) {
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
  // Pause has no set-1 code: it is 0x45 without the extended bit.
  if (wp == VK_PAUSE || (scan == 0x45 && !extended)) {
    post(pauseKeyEvent(down, repeat));
    return;
  }
  // Both Enters give one code; Alt matters only to them.
  const bool alt = wp == VK_RETURN && ((lp >> 29) & 1);
  // A letter key by its label on the player's layout (labels.h): the
  // character the layout gives the key unshifted.
  const UINT ch = MapVirtualKeyW(UINT(wp), 2) & 0x7FFF;  // MAPVK_VK_TO_CHAR
  const int label = ch >= 0x20 && ch < 0x7F ? int(ch) : 0;
  post(keyEvent(labelledKeyCode(win32KeyCode(scan, extended), label), down, repeat, alt));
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
  beginModeChange();
  windowRefitFullscreen(window_);
  endModeChange();
  presents_.pending = true;
}

void Win32Backend::modeChanged() {
  refits_ = 0;
  modeChangedNs_ = clockRealNs(clock_);
  frameNs_ = window_.frameNs;
}

void Win32Backend::toggleFullscreen() {
  if (!window_.hwnd || !window_.gameMode) return;
  beginModeChange();
  windowToggleFullscreen(window_);
  endModeChange();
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
    // The window has the focus once WM_SETFOCUS says so, which comes only
    // if it is given the foreground.
    if (!systemHasFocus()) post(focusEvent(false));
  }
  beginModeChange();
  windowSetMode(window_, w, h, fullscreen, startWindowed_ || !comfortSettings().fullscreen);
  endModeChange();
  modeChanged();
  presents_.pending = true;
  presents_.lastNs = kLongAgoNs;
  displayUp_ = true;
  pump();
  present();
  return window_.fullscreen;
}

bool Win32Backend::showPage(const uint32_t* px) {
  windowPresent(window_, px, screenWidth(), screenHeight());
  return true;
}

void Win32Backend::takeMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) post(closeEvent());
    DispatchMessageW(&msg);
  }
}

void Win32Backend::pollPads() {
  padsPoll(pads_, clockRealNs(clock_), [this](const SystemEvent& e) { post(e); });
}

void Win32Backend::pumpSystem() {
  takeMessages();
  pollPads();
  refitIfMoved();
}

void Win32Backend::waitForEvents(int ms) {
  if (xpadAnyConnected(pads_.slots) && (ms == kNoTimeout || ms > kPausedPadWaitMs)) {
    ms = kPausedPadWaitMs;
  }
  MsgWaitForMultipleObjectsEx(0, nullptr, ms == kNoTimeout ? INFINITE : DWORD(ms), QS_ALLINPUT,
                              MWMO_INPUTAVAILABLE);
  takeMessages();
  pollPads();
}

// Closed, not paused: a device paused with waveOutPause keeps Wine's
// mixing thread and its timers running, a few per cent of a core for as
// long as the pause lasts. It opens again as it was.
void Win32Backend::holdAudio(bool held) {
  if (held && audioOpen_ && !audioHeld_) {
    audioClose(audio_);
    audioHeld_ = true;
  } else if (!held && audioHeld_) {
    audioHeld_ = false;
    audioOpen_ = audioOpen(audio_, clock_, audioRate_, audioCb_, audioUser_) == AudioOpen::kOpened;
  }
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

void Win32Backend::lockDevice() {
  if (audioOpen_) audio_.lock.lock();
}

void Win32Backend::unlockDevice() {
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
