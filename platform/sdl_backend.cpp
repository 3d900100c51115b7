// The SDL2 backend: the real window, the keyboard and the audio device.
//
// Every SDL call here happens on the thread that entered the program; only
// the audio callback runs on SDL's own audio thread. The kit owns the pixels
// (0x00RRGGBB); this file copies them into one streaming texture and puts
// that on the display at most once per refresh, and only when something was
// drawn. Nothing here waits for vsync, so a sleep of 0 stays a sleep of 0.
#include "platform/sdl_backend.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <sys/prctl.h>
#include <time.h>

#include <array>
#include <cerrno>
#include <vector>
#include <cstdint>
#include <cstdio>

namespace {

constexpr int64_t kNsPerMs = 1000000;
constexpr int64_t kNsPerSec = 1000000000;
// Longest single sleep inside waitUntil, so events and presents stay prompt.
constexpr int64_t kSleepSliceNs = 4 * kNsPerMs;

int64_t monotonicRawNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * kNsPerSec + ts.tv_nsec;
}

void sleepUntilRaw(int64_t rawNs) {
  timespec ts{};
  ts.tv_sec = time_t(rawNs / kNsPerSec);
  ts.tv_nsec = long(rawNs % kNsPerSec);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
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

// ---- SDL scancodes to the set-1 codes the game reads ----------------------
using KeyTable = std::array<uint8_t, SDL_NUM_SCANCODES>;

KeyTable makeKeyTable() {
  KeyTable t{};
  auto set = [&t](SDL_Scancode sc, int code) { t[size_t(sc)] = uint8_t(code); };
  set(SDL_SCANCODE_ESCAPE, 1);
  const SDL_Scancode digits[] = {SDL_SCANCODE_1, SDL_SCANCODE_2, SDL_SCANCODE_3, SDL_SCANCODE_4,
                                 SDL_SCANCODE_5, SDL_SCANCODE_6, SDL_SCANCODE_7, SDL_SCANCODE_8,
                                 SDL_SCANCODE_9, SDL_SCANCODE_0};
  for (int i = 0; i < 10; ++i) set(digits[i], 2 + i);
  set(SDL_SCANCODE_MINUS, 12);
  set(SDL_SCANCODE_EQUALS, 13);
  set(SDL_SCANCODE_BACKSPACE, 14);
  set(SDL_SCANCODE_TAB, 15);
  // The letter rows in the order the codes run.
  const SDL_Scancode top[] = {SDL_SCANCODE_Q, SDL_SCANCODE_W, SDL_SCANCODE_E, SDL_SCANCODE_R,
                              SDL_SCANCODE_T, SDL_SCANCODE_Y, SDL_SCANCODE_U, SDL_SCANCODE_I,
                              SDL_SCANCODE_O, SDL_SCANCODE_P};
  for (int i = 0; i < 10; ++i) set(top[i], 16 + i);
  set(SDL_SCANCODE_LEFTBRACKET, 26);
  set(SDL_SCANCODE_RIGHTBRACKET, 27);
  set(SDL_SCANCODE_RETURN, 28);
  set(SDL_SCANCODE_KP_ENTER, 28);
  set(SDL_SCANCODE_LCTRL, 29);
  set(SDL_SCANCODE_RCTRL, 29);
  const SDL_Scancode home[] = {SDL_SCANCODE_A, SDL_SCANCODE_S, SDL_SCANCODE_D,
                               SDL_SCANCODE_F, SDL_SCANCODE_G, SDL_SCANCODE_H,
                               SDL_SCANCODE_J, SDL_SCANCODE_K, SDL_SCANCODE_L};
  for (int i = 0; i < 9; ++i) set(home[i], 30 + i);
  set(SDL_SCANCODE_SEMICOLON, 39);
  set(SDL_SCANCODE_APOSTROPHE, 40);
  set(SDL_SCANCODE_GRAVE, 41);
  set(SDL_SCANCODE_LSHIFT, 42);
  set(SDL_SCANCODE_BACKSLASH, 43);
  set(SDL_SCANCODE_NONUSHASH, 43);
  const SDL_Scancode bottom[] = {SDL_SCANCODE_Z, SDL_SCANCODE_X, SDL_SCANCODE_C, SDL_SCANCODE_V,
                                 SDL_SCANCODE_B, SDL_SCANCODE_N, SDL_SCANCODE_M};
  for (int i = 0; i < 7; ++i) set(bottom[i], 44 + i);
  set(SDL_SCANCODE_COMMA, 51);
  set(SDL_SCANCODE_PERIOD, 52);
  set(SDL_SCANCODE_SLASH, 53);
  set(SDL_SCANCODE_KP_DIVIDE, 53);
  set(SDL_SCANCODE_RSHIFT, 54);
  set(SDL_SCANCODE_KP_MULTIPLY, 55);
  set(SDL_SCANCODE_PRINTSCREEN, 55);
  set(SDL_SCANCODE_LALT, 56);
  set(SDL_SCANCODE_RALT, 56);
  set(SDL_SCANCODE_SPACE, 57);
  set(SDL_SCANCODE_CAPSLOCK, 58);
  const SDL_Scancode fkeys[] = {SDL_SCANCODE_F1, SDL_SCANCODE_F2, SDL_SCANCODE_F3, SDL_SCANCODE_F4,
                                SDL_SCANCODE_F5, SDL_SCANCODE_F6, SDL_SCANCODE_F7, SDL_SCANCODE_F8,
                                SDL_SCANCODE_F9, SDL_SCANCODE_F10};
  for (int i = 0; i < 10; ++i) set(fkeys[i], 59 + i);
  set(SDL_SCANCODE_NUMLOCKCLEAR, 69);
  set(SDL_SCANCODE_SCROLLLOCK, 70);
  // The keypad and the grey block share codes, as on the old keyboards:
  // the keypad arrows and the arrow keys both read 72, 75, 77, 80.
  set(SDL_SCANCODE_KP_7, 71);
  set(SDL_SCANCODE_HOME, 71);
  set(SDL_SCANCODE_KP_8, 72);
  set(SDL_SCANCODE_UP, 72);
  set(SDL_SCANCODE_KP_9, 73);
  set(SDL_SCANCODE_PAGEUP, 73);
  set(SDL_SCANCODE_KP_MINUS, 74);
  set(SDL_SCANCODE_KP_4, 75);
  set(SDL_SCANCODE_LEFT, 75);
  set(SDL_SCANCODE_KP_5, 76);
  set(SDL_SCANCODE_KP_6, 77);
  set(SDL_SCANCODE_RIGHT, 77);
  set(SDL_SCANCODE_KP_PLUS, 78);
  set(SDL_SCANCODE_KP_1, 79);
  set(SDL_SCANCODE_END, 79);
  set(SDL_SCANCODE_KP_2, 80);
  set(SDL_SCANCODE_DOWN, 80);
  set(SDL_SCANCODE_KP_3, 81);
  set(SDL_SCANCODE_PAGEDOWN, 81);
  set(SDL_SCANCODE_KP_0, 82);
  set(SDL_SCANCODE_INSERT, 82);
  set(SDL_SCANCODE_KP_PERIOD, 83);
  set(SDL_SCANCODE_DELETE, 83);
  set(SDL_SCANCODE_NONUSBACKSLASH, 86);
  set(SDL_SCANCODE_F11, 87);
  set(SDL_SCANCODE_F12, 88);
  set(SDL_SCANCODE_LGUI, 91);
  set(SDL_SCANCODE_RGUI, 92);
  set(SDL_SCANCODE_APPLICATION, 93);
  return t;
}

const KeyTable& keyTable() {
  static const KeyTable table = makeKeyTable();
  return table;
}

// Modifier keys alone change the key state but never enter the buffer.
bool isModifierCode(int code) {
  switch (code) {
    case 29: case 42: case 54: case 56: case 58: case 69: case 70:
      return true;
    default:
      return false;
  }
}

class SdlBackend : public Backend {
 public:
  SdlBackend() : startRaw_(monotonicRawNs()) {}
  ~SdlBackend() override;

  bool start();

  bool setMode(int w, int h, int pages, bool fullscreen) override;
  int64_t nowNs() override { return monotonicRawNs() - startRaw_; }
  void waitUntil(int64_t deadlineNs) override;
  void yield() override;
  void pollInput() override;
  LocalTime localTime() override;
  bool openAudio(int rate, AudioCallback cb, void* user) override;
  void lockAudio() override;
  void unlockAudio() override;
  void closeAudio() override;

 private:
  void initVideo();
  void makeRenderer();
  void applyFullscreen(bool on);
  bool fullscreenTookEffect();
  void pumpEvents();
  void handleKey(const SDL_KeyboardEvent& key);
  // ---- what reaches the kit, and when ----
  // Key events, focus losses and the close button reach the kit only while
  // a wait is under way, so that each belongs to the designed time at which
  // that wait ends; what comes between two waits (drawing, loading, the
  // bullet's flight) is held back until the next one begins.
  struct KitEvent {
    enum Kind { kDown, kUp, kFocusLost, kClose } kind;
    int code;
    bool repeat;
  };
  void toKit(const KitEvent& e);
  void deliverHeldBack();
  // Presents when something changed and a refresh has passed since the last.
  void presentIfDue();
  void present();
  void updateFrameInterval();
  static void audioThunk(void* self, Uint8* stream, int len);

  int64_t startRaw_;
  bool videoUp_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int modeW_ = 0, modeH_ = 0;
  bool gameMode_ = false;   // the mode that may go full screen
  bool fullscreen_ = false;
  bool pending_ = false;    // drawn or exposed since the last present
  int64_t lastPresentNs_ = INT64_MIN / 2;
  int64_t frameNs_ = kNsPerSec / 60;
  int64_t presentCostNs_ = 0;  // running mean of what a present takes
  bool swallowEnterUp_ = false;
  bool inWait_ = false;
  std::vector<KitEvent> heldBack_;

  SDL_AudioDeviceID audio_ = 0;
  AudioCallback audioCb_ = nullptr;
  void* audioUser_ = nullptr;
};

bool SdlBackend::start() {
  // Finer sleeps: the kernel's default slack of 50 us adds up over a game.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  if (SDL_Init(SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "blueknight: cannot start SDL: %s\n", SDL_GetError());
    return false;
  }
  return true;
}

SdlBackend::~SdlBackend() {
  closeAudio();
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();  // also gives the desktop its own mode back
}

void SdlBackend::initVideo() {
  if (videoUp_) return;
  // A full-screen game that iconifies whenever it loses the focus is a
  // nuisance on a desktop with more than one screen.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "blueknight: cannot open the display: %s\n", SDL_GetError());
    endProgram(1);
  }
  // With no display at all SDL falls back to drawing nowhere; a game that
  // nobody can see waits for keys nobody can press. Only on request.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
      !(asked && SDL_strcasecmp(asked, driver) == 0)) {
    std::fprintf(stderr, "blueknight: cannot open the display: no display found (is DISPLAY set?)\n");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    endProgram(1);
  }
  videoUp_ = true;
  SDL_StopTextInput();
}

void SdlBackend::makeRenderer() {
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    std::fprintf(stderr, "blueknight: cannot draw in the window: %s\n", SDL_GetError());
    endProgram(1);
  }
}

void SdlBackend::updateFrameInterval() {
  SDL_DisplayMode dm{};
  int index = window_ ? SDL_GetWindowDisplayIndex(window_) : 0;
  if (index < 0) index = 0;
  int hz = 60;
  if (SDL_GetCurrentDisplayMode(index, &dm) == 0 && dm.refresh_rate >= 24) hz = dm.refresh_rate;
  frameNs_ = kNsPerSec / hz;
}

void SdlBackend::applyFullscreen(bool on) {
  if (on) {
    if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0 &&
        fullscreenTookEffect()) {
      fullscreen_ = true;
      return;
    }
    std::fprintf(stderr, "blueknight: no full screen, using a window\n");
  }
  SDL_SetWindowFullscreen(window_, 0);
  fullscreen_ = false;
  SDL_SetWindowSize(window_, modeW_, modeH_);
  SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

// Gives the window manager a moment to carry the request out, then checks
// that the window really covers what SDL thinks it covers.
bool SdlBackend::fullscreenTookEffect() {
  const int64_t giveUp = nowNs() + 700 * kNsPerMs;
  for (;;) {
    pumpEvents();
    int sw = 0, sh = 0, rw = 0, rh = 0;
    SDL_GetWindowSize(window_, &sw, &sh);
    if (!serverWindowSize(window_, rw, rh)) return true;  // nothing more to ask
    if (rw == sw && rh == sh) return true;
    if (nowNs() >= giveUp) return false;
    sleepUntilRaw(startRaw_ + nowNs() + 10 * kNsPerMs);
  }
}

bool SdlBackend::setMode(int w, int h, int pages, bool fullscreen) {
  (void)pages;  // the kit keeps the pages; the display only shows one
  initVideo();
  modeW_ = w;
  modeH_ = h;
  gameMode_ = fullscreen;
  if (!window_) {
    window_ = SDL_CreateWindow("Blue Knight", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_RESIZABLE);
    if (!window_) {
      std::fprintf(stderr, "blueknight: cannot open a window: %s\n", SDL_GetError());
      endProgram(1);
    }
    fullscreen_ = false;
    makeRenderer();
    if (fullscreen) applyFullscreen(true);
  } else {
    SDL_SetWindowMinimumSize(window_, w, h);
    if (!fullscreen || !fullscreen_) {
      // Leave full screen first so the new size applies to the window.
      if (fullscreen_) SDL_SetWindowFullscreen(window_, 0);
      SDL_SetWindowSize(window_, w, h);
      SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
      fullscreen_ = false;
    }
    if (fullscreen) applyFullscreen(true);
  }
  SDL_SetWindowMinimumSize(window_, w, h);

  if (texture_) SDL_DestroyTexture(texture_);
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
  if (!texture_) {
    std::fprintf(stderr, "blueknight: cannot make the screen texture: %s\n", SDL_GetError());
    endProgram(1);
  }
  SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  // A new texture holds whatever the driver left there: start it black.
  void* texels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &texels, &pitch) == 0) {
    for (int y = 0; y < h; ++y) SDL_memset(static_cast<char*>(texels) + y * pitch, 0, size_t(w) * 4);
    SDL_UnlockTexture(texture_);
  }
  SDL_RenderSetLogicalSize(renderer_, w, h);
  SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
  updateFrameInterval();

  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
  pending_ = true;
  lastPresentNs_ = INT64_MIN / 2;
  pumpEvents();
  present();
  return fullscreen_;
}

void SdlBackend::present() {
  if (!renderer_ || !texture_) return;
  const int64_t began = nowNs();
  kitTakeScreenDirty();
  const uint32_t* px = screenPixels();
  if (px && screenWidth() == modeW_ && screenHeight() == modeH_) {
    SDL_UpdateTexture(texture_, nullptr, px, modeW_ * int(sizeof(uint32_t)));
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
  pending_ = false;
  lastPresentNs_ = nowNs();
  presentCostNs_ += (lastPresentNs_ - began - presentCostNs_) / 8;
}

void SdlBackend::presentIfDue() {
  if (!renderer_) return;
  if (kitTakeScreenDirty()) pending_ = true;
  if (pending_ && nowNs() - lastPresentNs_ >= frameNs_) present();
}

void SdlBackend::handleKey(const SDL_KeyboardEvent& key) {
  const SDL_Scancode sc = key.keysym.scancode;
  const bool enter = sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER;
  if (key.type == SDL_KEYDOWN && enter && (key.keysym.mod & KMOD_ALT)) {
    // Alt+Enter: full screen <-> window, for the game display only; the
    // game never sees this Enter.
    if (!key.repeat && window_ && gameMode_) {
      applyFullscreen(!fullscreen_);
      if (!fullscreen_) {
        // A window twice the size is friendlier when the desktop has room.
        SDL_DisplayMode dm{};
        if (SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(window_), &dm) == 0 &&
            dm.w >= modeW_ * 3 && dm.h >= modeH_ * 3) {
          SDL_SetWindowSize(window_, modeW_ * 2, modeH_ * 2);
          SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
      }
      pending_ = true;
    }
    swallowEnterUp_ = true;
    return;
  }
  if (sc < 0 || sc >= SDL_NUM_SCANCODES) return;
  const int code = keyTable()[size_t(sc)];
  if (code == 0) return;
  if (key.type == SDL_KEYDOWN) {
    toKit({KitEvent::kDown, code, key.repeat != 0});
  } else {
    if (enter && swallowEnterUp_) {
      swallowEnterUp_ = false;
      return;
    }
    toKit({KitEvent::kUp, code, false});
  }
}

void SdlBackend::toKit(const KitEvent& e) {
  if (!inWait_) {
    heldBack_.push_back(e);
    return;
  }
  switch (e.kind) {
    case KitEvent::kDown:
      kitKeyDown(e.code, e.repeat, !isModifierCode(e.code));
      break;
    case KitEvent::kUp:
      kitKeyUp(e.code);
      break;
    case KitEvent::kFocusLost:
      kitFocusLost();
      break;
    case KitEvent::kClose:
      kitWindowClosed();
  }
}

void SdlBackend::deliverHeldBack() {
  std::vector<KitEvent> events;
  events.swap(heldBack_);
  for (const KitEvent& e : events) toKit(e);
}

void SdlBackend::pumpEvents() {
  if (!videoUp_) {
    SDL_PumpEvents();
    return;
  }
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    switch (ev.type) {
      case SDL_QUIT:
        toKit({KitEvent::kClose, 0, false});
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        handleKey(ev.key);
        break;
      case SDL_WINDOWEVENT:
        switch (ev.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            toKit({KitEvent::kClose, 0, false});
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            toKit({KitEvent::kFocusLost, 0, false});
            break;
          case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            updateFrameInterval();
            pending_ = true;
            break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_SHOWN:
            pending_ = true;
            break;
          default:
            break;
        }
        break;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        pending_ = true;
        break;
      default:
        break;
    }
  }
}

void SdlBackend::waitUntil(int64_t deadlineNs) {
  inWait_ = true;
  struct WaitDone {
    bool& flag;
    ~WaitDone() { flag = false; }
  } done{inWait_};
  deliverHeldBack();
  for (;;) {
    pumpEvents();
    // A present begun too close to the deadline would overrun it; the
    // picture then goes out early in the next sleep instead.
    const auto roomToPresent = [&](int64_t at) { return deadlineNs - at > presentCostNs_; };
    if (roomToPresent(nowNs())) presentIfDue();
    const int64_t now = nowNs();
    if (now >= deadlineNs) return;
    int64_t wake = now + kSleepSliceNs;
    if (pending_) {
      const int64_t due = lastPresentNs_ + frameNs_;
      if (due < wake && roomToPresent(due)) wake = due > now ? due : now;
    }
    if (wake > deadlineNs) wake = deadlineNs;
    sleepUntilRaw(startRaw_ + wake);
  }
}

void SdlBackend::yield() {
  pumpEvents();
  presentIfDue();
}

void SdlBackend::pollInput() {
  pumpEvents();
  presentIfDue();
}

LocalTime SdlBackend::localTime() {
  const time_t now = time(nullptr);
  tm parts{};
  localtime_r(&now, &parts);
  return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                   parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

void SdlBackend::audioThunk(void* self, Uint8* stream, int len) {
  auto* b = static_cast<SdlBackend*>(self);
  b->audioCb_(b->audioUser_, reinterpret_cast<int16_t*>(stream), len / 4);
}

bool SdlBackend::openAudio(int rate, AudioCallback cb, void* user) {
  closeAudio();
  if (!cb) return false;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "blueknight: no sound: %s\n", SDL_GetError());
    return false;
  }
  audioCb_ = cb;
  audioUser_ = user;
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &SdlBackend::audioThunk;
  want.userdata = this;
  SDL_AudioSpec have{};
  audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (audio_ == 0) {
    std::fprintf(stderr, "blueknight: no sound: %s\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioCb_ = nullptr;
    audioUser_ = nullptr;
    return false;
  }
  SDL_PauseAudioDevice(audio_, 0);
  return true;
}

void SdlBackend::lockAudio() {
  if (audio_) SDL_LockAudioDevice(audio_);
}

void SdlBackend::unlockAudio() {
  if (audio_) SDL_UnlockAudioDevice(audio_);
}

void SdlBackend::closeAudio() {
  if (!audio_) return;
  SDL_CloseAudioDevice(audio_);  // waits for the callback to finish
  audio_ = 0;
  audioCb_ = nullptr;
  audioUser_ = nullptr;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace

std::unique_ptr<Backend> makeSdlBackend() {
  auto backend = std::make_unique<SdlBackend>();
  if (!backend->start()) return nullptr;
  return backend;
}
