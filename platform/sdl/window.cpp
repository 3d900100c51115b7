// The SDL backend's display: the window, full screen and its fallback to a
// window, and the presents, paced to the display's refresh.
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

#include "platform/base/posix_clock.h"
#include "platform/sdl/internal.h"
#include "platform/sdl/window_icon.h"

namespace {

// Every size of the game's icon for the X window (kWindowIcons): SDL gives
// the window manager one, which a title bar or a switcher then scales.
void setX11Icons(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  using InternAtom = Atom (*)(Display*, const char*, Bool);
  using ChangeProperty = int (*)(Display*, Window, Atom, Atom, int, int, const unsigned char*, int);
  // SDL has Xlib loaded already; borrow its calls.
  void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!lib) return;
  const auto internAtom = reinterpret_cast<InternAtom>(dlsym(lib, "XInternAtom"));
  const auto changeProperty = reinterpret_cast<ChangeProperty>(dlsym(lib, "XChangeProperty"));
  if (!internAtom || !changeProperty) return;
  // A property of format 32 is handed over in longs.
  const std::vector<unsigned long> data(std::begin(kWindowIcons), std::end(kWindowIcons));
  Display* display = info.info.x11.display;
  const Atom icon = internAtom(display, "_NET_WM_ICON", False);
  const Atom cardinal = internAtom(display, "CARDINAL", False);
  changeProperty(display, info.info.x11.window, icon, cardinal, 32, PropModeReplace,
                 reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
#else
  (void)window;
#endif
}

// The window's size as the X server has it, which is not always what SDL
// believes: with no window manager a request for full screen is accepted
// and then nothing happens. False when that cannot be asked (not X11).
bool serverWindowSize(SDL_Window* window, int& w, int& h) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  using GetGeometry = Status (*)(Display*, Drawable, Window*, int*, int*, unsigned*, unsigned*,
                                 unsigned*, unsigned*);
  // SDL has Xlib loaded already; borrow its XGetGeometry.
  static const GetGeometry getGeometry = []() -> GetGeometry {
    void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    return lib ? reinterpret_cast<GetGeometry>(dlsym(lib, "XGetGeometry")) : nullptr;
  }();
  if (!getGeometry) return false;
  Window root = 0;
  int x = 0, y = 0;
  unsigned gw = 0, gh = 0, border = 0, depth = 0;
  if (!getGeometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &gw, &gh, &border,
                   &depth)) {
    return false;
  }
  w = int(gw);
  h = int(gh);
  return true;
#else
  (void)window;
  (void)w;
  (void)h;
  return false;
#endif
}

// The X server's connection of `window`: its display and socket, and Xlib's
// count of the events it holds already. False where that cannot be had.
bool xConnection(SDL_Window* window, void*& display, int& fd,
                 int (*&queued)(void* display, int mode)) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!lib) return false;
  using Number = int (*)(Display*);
  const auto number = reinterpret_cast<Number>(dlsym(lib, "XConnectionNumber"));
  queued = reinterpret_cast<int (*)(void*, int)>(dlsym(lib, "XEventsQueued"));
  if (!number || !queued) return false;
  display = info.info.x11.display;
  fd = number(info.info.x11.display);
  return fd >= 0;
#else
  (void)window;
  (void)display;
  (void)fd;
  (void)queued;
  return false;
#endif
}

}  // namespace

bool SdlBackend::sleepOnX(int64_t untilRaw) {
  if (xFd_ < 0 || !pads_.empty()) return false;
  // What SDL or Xlib hold already is taken at once.
  constexpr int kQueuedAlready = 0;
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || xEventsQueued_(xDisplay_, kQueuedAlready) > 0)
    return true;
  if (untilRaw <= posixMonotonicNs()) return true;
  // The deadline is absolute, on a timer of the monotonic clock, so that
  // the sleep keeps its time however late this thread comes to it; a
  // relative timeout where there is no such timer.
  pollfd wait[2] = {{xFd_, POLLIN, 0}, {wakeTimer_, POLLIN, 0}};
  const itimerspec at{{0, 0}, {time_t(untilRaw / 1000000000), long(untilRaw % 1000000000)}};
  if (wakeTimer_ >= 0 && timerfd_settime(wakeTimer_, TFD_TIMER_ABSTIME, &at, nullptr) == 0) {
    ppoll(wait, 2, nullptr, nullptr);  // a signal ends it too
    uint64_t expired = 0;
    if (wait[1].revents & POLLIN) (void)!read(wakeTimer_, &expired, sizeof expired);
    return true;
  }
  const int64_t left = untilRaw - posixMonotonicNs();
  if (left <= 0) return true;
  const timespec timeout{time_t(left / 1000000000), long(left % 1000000000)};
  ppoll(wait, 1, &timeout, nullptr);
  return true;
}

void SdlBackend::initVideo() {
  if (videoUp_) return;
  // A full-screen game that iconifies whenever it loses the focus is a
  // nuisance on a desktop with more than one screen.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // The click that brings the focus back also ends the pause it caused.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "blueknight: cannot open the display: %s\n", SDL_GetError());
    kitDisplayLost(1);
  }
  // With no display at all SDL falls back to drawing nowhere; a game that
  // nobody can see waits for keys nobody can press. Only on request.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
      !(asked && SDL_strcasecmp(asked, driver) == 0)) {
    std::fprintf(stderr,
                 "blueknight: cannot open the display: no display found (is DISPLAY set?)\n");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    kitDisplayLost(1);
  }
  videoUp_ = true;
  SDL_StopTextInput();
}

void SdlBackend::makeRenderer() {
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    std::fprintf(stderr, "blueknight: cannot draw in the window: %s\n", SDL_GetError());
    kitDisplayLost(1);
  }
}

void SdlBackend::updateFrameInterval() {
  SDL_DisplayMode dm{};
  int index = window_ ? SDL_GetWindowDisplayIndex(window_) : 0;
  if (index < 0) index = 0;
  int hz = 60;
  if (SDL_GetCurrentDisplayMode(index, &dm) == 0 && dm.refresh_rate >= 24) hz = dm.refresh_rate;
  frameNs_ = 1000 * kNsPerMs / hz;
}

int SdlBackend::windowDisplay() {
  std::vector<ScreenRect> displays;
  for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
    SDL_Rect r{};
    if (SDL_GetDisplayBounds(i, &r) != 0) r = SDL_Rect{};
    displays.push_back({r.x, r.y, r.w, r.h});
  }
  ScreenRect w;
  SDL_GetWindowPosition(window_, &w.x, &w.y);
  SDL_GetWindowSize(window_, &w.w, &w.h);
  return std::max(0, displayOfWindow(w, displays.data(), int(displays.size())));
}

void SdlBackend::applyFullscreen(bool on) {
  if (on) {
    // Full screen on the display the window stands on, as SDL takes it too
    // once the window's middle is there.
    const int display = windowDisplay();
    if (SDL_GetWindowDisplayIndex(window_) != display)
      SDL_SetWindowPosition(window_, int(SDL_WINDOWPOS_CENTERED_DISPLAY(display)),
                            int(SDL_WINDOWPOS_CENTERED_DISPLAY(display)));
    if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0 &&
        fullscreenTookEffect()) {
      fullscreen_ = true;
      return;
    }
    std::fprintf(stderr, "blueknight: no full screen, using a window\n");
  }
  SDL_SetWindowFullscreen(window_, 0);
  fullscreen_ = false;
  fitWindow();
}

// Gives the window manager a moment to carry the request out, then checks
// that the window really covers what SDL thinks it covers.
bool SdlBackend::fullscreenTookEffect() {
  const int64_t giveUp = nowNs() + 700 * kNsPerMs;
  // The window manager moves the focus about while it does so: no pause.
  beginModeChange();
  struct Done {
    SdlBackend& b;
    ~Done() { b.endModeChange(); }
  } done{*this};
  for (;;) {
    pump();
    int sw = 0, sh = 0, rw = 0, rh = 0;
    SDL_GetWindowSize(window_, &sw, &sh);
    if (!serverWindowSize(window_, rw, rh)) return true;  // nothing more to ask
    if (rw == sw && rh == sh) return true;
    if (nowNs() >= giveUp) return false;
    posixSleepUntilNs(startRaw_ + nowNs() + 10 * kNsPerMs);
  }
}

void SdlBackend::toggleFullscreen() {
  if (!window_ || !gameMode_) return;
  const bool wanted = !fullscreen_;
  applyFullscreen(wanted);
  comfortSetFullscreen(wanted);  // the wish is remembered, had or not
  presents_.pending = true;
}

// The usable area leaves out panels and docks; the decorations are known
// once a window manager has framed the window (none without one).
void SdlBackend::fitWindow() {
  // On the display the window stands on (the one it was full screen on),
  // not always the first.
  const int display = windowDisplay();
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(display, &usable) != 0 &&
      SDL_GetDisplayBounds(display, &usable) != 0) {
    SDL_SetWindowSize(window_, modeW_, modeH_);
    SDL_SetWindowPosition(window_, int(SDL_WINDOWPOS_CENTERED_DISPLAY(display)),
                          int(SDL_WINDOWPOS_CENTERED_DISPLAY(display)));
    return;
  }
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0)
    top = left = bottom = right = 0;
  const int scale =
      gameMode_ ? fittingScale(modeW_, modeH_, usable.w, usable.h, left + right, top + bottom) : 1;
  const int w = modeW_ * scale, h = modeH_ * scale;
  const ScreenRect at =
      centredIn({usable.x, usable.y, usable.w, usable.h}, w + left + right, h + top + bottom);
  SDL_SetWindowSize(window_, w, h);
  SDL_SetWindowPosition(window_, at.x + left, at.y + top);
}

void SdlBackend::showPointer(bool shown) { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }

// The kit keeps the pages; the display only shows one, so `pages` is the
// kit's business (and its trace's).
// The game's icon (make-assets --window-icon) for the window manager, the
// task bar and the dock, at every size on X; a window without one just
// looks generic.
void SdlBackend::setWindowIcon() {
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint32_t*>(kWindowIcon), kWindowIconSize, kWindowIconSize, 32, kWindowIconSize * 4,
      SDL_PIXELFORMAT_ARGB8888);
  if (!icon) return;
  SDL_SetWindowIcon(window_, icon);
  SDL_FreeSurface(icon);
  setX11Icons(window_);
}

bool SdlBackend::setMode(int w, int h, int /*pages*/, bool fullscreen) {
  initVideo();
  modeW_ = w;
  modeH_ = h;
  gameMode_ = fullscreen;
  const bool fresh = !window_;
  if (fresh) {
    // Made for OpenGL where it can be had: the renderer SDL picks first
    // draws with it, and would otherwise destroy this window and make
    // another for it, which the window manager sees come and go.
    window_ = SDL_CreateWindow("Blue Knight", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_OPENGL);
    if (!window_)
      window_ = SDL_CreateWindow("Blue Knight", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w,
                                 h, SDL_WINDOW_RESIZABLE);
    if (!window_) {
      std::fprintf(stderr, "blueknight: cannot open a window: %s\n", SDL_GetError());
      kitDisplayLost(1);
    }
    setWindowIcon();
    fullscreen_ = false;
    makeRenderer();
    if (!xConnection(window_, xDisplay_, xFd_, xEventsQueued_)) xFd_ = -1;
    if (xFd_ >= 0) wakeTimer_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  }
  // Before any resize: SDL never makes a window smaller than its minimum.
  SDL_SetWindowMinimumSize(window_, w, h);
  if (!fresh && (!fullscreen || !fullscreen_)) {
    // Leave full screen first so the new size applies to the window.
    if (fullscreen_) SDL_SetWindowFullscreen(window_, 0);
    fullscreen_ = false;
    fitWindow();
  }
  if (fullscreen && !options_.window && comfortSettings().fullscreen) {
    applyFullscreen(true);
  } else if (fresh && fullscreen) {
    fitWindow();  // the game display, asked for in a window (the sheet window is made at its size)
  }

  if (texture_) SDL_DestroyTexture(texture_);
  texture_ =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
  if (!texture_) {
    std::fprintf(stderr, "blueknight: cannot make the screen texture: %s\n", SDL_GetError());
    kitDisplayLost(1);
  }
  SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  // A new texture holds whatever the driver left there: start it black.
  void* texels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &texels, &pitch) == 0) {
    for (int y = 0; y < h; ++y)
      SDL_memset(static_cast<char*>(texels) + y * pitch, 0, size_t(w) * 4);
    SDL_UnlockTexture(texture_);
  }
  SDL_RenderSetLogicalSize(renderer_, w, h);
  SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
  updateFrameInterval();

  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
  presents_.pending = true;
  presents_.lastNs = kLongAgoNs;
  displayUp_ = true;
  pump();
  present();
  return fullscreen_;
}

namespace {
constexpr int kClearedPresents = 3;  // cleared whatever they show, after a change of size
}  // namespace

bool SdlBackend::showPage(const uint32_t* px) {
  bool drawn = true;
  if (px && screenWidth() == modeW_ && screenHeight() == modeH_) {
    drawn = SDL_UpdateTexture(texture_, nullptr, px, modeW_ * int(sizeof(uint32_t))) == 0;
  }
  // The bars beside a picture that does not fill the window are black. A
  // picture that fills it at a whole scale covers every pixel: a clear
  // there would be a pass over the whole window for nothing. After the
  // window's size changed the first presents clear all the same: the
  // driver may not have its buffers at the new size yet (without a window
  // manager Mesa's software driver showed a third of the picture).
  int outW = 0, outH = 0;
  if (SDL_GetRendererOutputSize(renderer_, &outW, &outH) != 0) outW = outH = 0;
  if (outW != shownW_ || outH != shownH_) presentsAtSize_ = 0;
  shownW_ = outW;
  shownH_ = outH;
  const bool fills = modeW_ > 0 && modeH_ > 0 && outW > 0 && outW % modeW_ == 0 &&
                     outH % modeH_ == 0 && outW / modeW_ == outH / modeH_;
  if (!fills || presentsAtSize_ < kClearedPresents) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
  }
  if (presentsAtSize_ < kClearedPresents) ++presentsAtSize_;
  drawn = SDL_RenderCopy(renderer_, texture_, nullptr, nullptr) == 0 && drawn;
  SDL_RenderPresent(renderer_);
  return drawn;
}

std::string SdlBackend::systemError() { return SDL_GetError(); }

bool SdlBackend::systemHasFocus() {
  return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
}
