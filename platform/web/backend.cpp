// The browser backend.
//
// The game's clock here is its designed time: the clock the simulator would
// keep, moved only by sleeps and waits, each by exactly what the game asked
// for. Every wait is then held to a real schedule: its deadline lies as far
// after the schedule's anchor as its designed time does, so the real sleeps
// keep the SDL backend's pace (one absolute schedule, the time spent drawing
// taken out of the next sleep). Only when the page falls 20 ms or more behind
// (a busy page, a hidden tab) does the schedule start again from the present,
// as the kit's own chaining does.
//
// Keys arrive from the page between sleeps and go to the kit at once, which
// stamps them with the designed time the wait they came in ends at (and
// holds back to the next wait those that come outside one). So the
// recorder's recording of what reached the kit (session/, into the page's
// lines, with the trace) replays in the simulator to the same trace, byte
// for byte; the local time is the page's clock at the start plus the
// designed time, as the simulator's is.
//
// The page's keys, clicks, touches, pads and focus come from its queue as
// the display's events (real_display.h), which decides what they mean: the
// platform keys never reach the kit, nor the recording. A sleep ends at its
// time or as soon as the page queues one (bkweb_sleep), whichever comes
// first: the events are taken at once and the sleep goes on to its end, so
// the page wakes for what is due (the deadline, the sound's next chunk, the
// overlay's change), not every so often. The pause blocks inside the sleep,
// in the browser's event loop, with the sound suspended and the dimmed
// frame shown, asleep until an event. The designed time does
// not move meanwhile, and the real schedule is moved on by the pause. The
// settings live in the page's local storage.
#include "platform/web/backend.h"

#include <emscripten.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/calendar.h"
#include "platform/comfort/comfort.h"
#include "platform/comfort/real_display.h"
#include "platform/comfort/screenshot.h"
#include "platform/comfort/viewer.h"
#include "platform/session/session.h"

extern "C" {
// library.js
void bkweb_set_mode(int w, int h);
void bkweb_present(const uint8_t* rgba, int w, int h);
double bkweb_now_ms();
void bkweb_sleep(int ms);
void bkweb_start_time(int* out6);
int bkweb_tracing();
int bkweb_take_key();
int bkweb_audio_open(int rate);
int bkweb_audio_queued();
void bkweb_audio_push(const int16_t* frames, int count);
void bkweb_audio_close();
void bkweb_audio_pause(int paused);
void bkweb_audio_rest(int resting);
int bkweb_settings_load(char* text, int room);
int bkweb_settings_save(const char* text);
int bkweb_download(const char* bytes, int size, const char* type);
void bkweb_trace_line(const char* line);
void bkweb_record_line(const char* line);
void bkweb_ended(int code);
void bkweb_viewing(int on);
int bkweb_fullscreen();
void bkweb_show_pointer(int shown);
}

namespace {

// The page falls this far behind before the real schedule starts anew.
constexpr int64_t kRestartLateNs = 20 * kNsPerMs;
// The page gets its turn at least this often, even when the game is late.
constexpr int64_t kLongestBusyNs = 30 * kNsPerMs;
// Audio queued ahead of the output: topped up, in one message, to the
// high mark once it falls under the low one; enough to ride out a late
// timer, little enough to stay in step with the picture.
constexpr int kAudioLowMs = 60;
constexpr int kAudioHighMs = 110;
// What must stay queued when a slice of sleep ends: the output takes its
// frames a buffer (1024 frames, 23 ms) at a time, and a timer wakes late.
constexpr int kAudioLeadMs = 35;
constexpr int64_t kShortestSliceNs = 4 * kNsPerMs;
constexpr int kAudioChunk = 512;
// After this long of silence from the mixer the output rests (the page
// suspends its AudioContext) until the mixer makes a sound again.
constexpr int kAudioRestAfterMs = 300;
// The alpha byte of a picture's word (RGBA in memory: A is its top byte).
constexpr uint32_t kOpaque = 0xFF000000u;

// The pause: the mixer's glide to silence and the frames queued before it,
// played out before the sound is suspended, its sleeps short for the sound
// is fed between them; then sleeps that end with an event (or when the
// overlay changes).
constexpr PauseTimes kPauseTimes{120 * kNsPerMs, kNoTimeout, 10};

// What the page sends (bkweb_take_key): direct << 17 | alt << 16 | kind << 8
// | code, `direct` for a touch control's key (the game's own code, which no
// binding changes). The Pause key (which has no set-1 code; with `direct`
// the pause itself; extra's bit 2 its release, bit 3 its repeat), a lost focus or a hidden tab, a
// click and the pads' buttons, sticks and going come as kinds of their own: a button's extra (bits
// 16 up) is pad * 2 + down, its code the standard mapping's index; a stick's extra its value +
// 32768, its code pad * 2 + axis; a pad gone's code the pad. The page's Quit comes as a closed
// window would, the mouse's moves as a kind of their own.
// A click's extra is (x + 1) * 2 + 1 for a touch (0 for the mouse), its
// code y + 1, where it fell on the picture (0: not on it); the page menu's
// Controls is a kind of its own.
enum KeyKind : int {
  kKindDown = 1,
  kKindRepeat = 2,
  kKindUp = 3,
  kKindPause = 4,
  kKindFocusLost = 5,
  kKindClick = 6,
  kKindPadButton = 7,
  kKindPadAxis = 8,
  kKindPadGone = 9,
  kKindQuit = 10,
  kKindPointer = 11,
  kKindControls = 12,
};

// The standard mapping's buttons: 0-3 the face buttons (bottom, right, left,
// top), 4 and 5 the shoulders, 8 back, 9 start, 10 and 11 the stick
// presses, 12-15 the d-pad, 16 the home button; the triggers (6, 7) and the
// rest are the others.
PadButton standardButton(int index) {
  // clang-format off
  switch (index) {
    case 0: return PadButton::kA;
    case 1: return PadButton::kB;
    case 2: return PadButton::kX;
    case 3: return PadButton::kY;
    case 4: return PadButton::kLB;
    case 5: return PadButton::kRB;
    case 8: return PadButton::kBack;
    case 9: return PadButton::kStart;
    case 10: return PadButton::kLS;
    case 11: return PadButton::kRS;
    case 12: return PadButton::kUp;
    case 13: return PadButton::kDown;
    case 14: return PadButton::kLeft;
    case 15: return PadButton::kRight;
    case 16: return PadButton::kGuide;
    default: return PadButton::kOther;
  }
  // clang-format on
}

// The settings in the page's local storage (library.js).
bool loadKept(std::string& text, std::string& why) {
  std::vector<char> buf(kMostSettingsBytes + 1);
  const int n = bkweb_settings_load(buf.data(), int(buf.size()));
  if (n == -2) return why = "not to be had", false;
  if (n < 0 || n >= int(buf.size())) return why = "too large", false;
  text.assign(buf.data(), size_t(n));  // nothing kept yet: empty, the defaults
  return true;
}
bool saveKept(const std::string& text, std::string& error) {
  if (bkweb_settings_save(text.c_str())) return true;
  error = "the browser's storage refuses them";
  return false;
}
std::string keptWhere() { return "in the browser's storage"; }
const SettingsStore kBrowserStore{keptWhere, loadKept, saveKept};

// A screenshot is a download the page offers (library.js).
bool downloadShot(const std::string& png, std::string& where, std::string& error) {
  if (!bkweb_download(png.data(), int(png.size()), "image/png")) {
    error = "the browser refuses the download";
    return false;
  }
  where = "your downloads";
  return true;
}
const ScreenshotSaver kBrowserShots{downloadShot, false};

class WebBackend : public RealDisplay {
 public:
  WebBackend();

  bool setMode(int w, int h, int pages, bool fullscreen) override;
  int64_t nowNs() override { return designedNs_; }
  void waitUntil(int64_t deadlineNs) override;
  void yield() override;
  void pollInput() override {}
  LocalTime localTime() override { return addMilliseconds(start_, designedNs_ / kNsPerMs); }
  AudioOpen openAudio(int rate, AudioCallback cb, void* user) override;
  void closeAudio() override;

  void ended(int code);

 protected:
  // The system calls of the real display.
  void pumpSystem() override;
  int64_t realNs() override { return int64_t(bkweb_now_ms() * 1e6); }
  void sleepUntil(int64_t wakeNs) override { sleepReal(anchorReal_ + (wakeNs - anchorDesigned_)); }
  void waitForEvents(int ms) override;
  bool showPage(const uint32_t* px) override;
  // F11 and Alt+Enter are the page's own: the browser's full screen, asked
  // for inside the key's event as the browser wants.
  void toggleFullscreen() override {}
  bool fullscreenNow() override { return bkweb_fullscreen() != 0; }
  void showPointer(bool shown) override { bkweb_show_pointer(shown ? 1 : 0); }
  void holdAudio(bool hold) override;
  // The sound is mixed on the page's one thread.
  void lockDevice() override {}
  void unlockDevice() override {}
  void takeOutPause(int64_t beganRealNs) override;

 private:
  // The browser paces the canvas itself (frameNs_ is 0): whatever changed
  // goes out now.
  void presentIfDirty() { presentIfDue(); }
  void feedAudio();
  // Mixes one chunk into audioBuf_ at `at` (frames): true when it is silent.
  bool mixChunk(size_t at);
  int64_t designedFrames() const { return designedNs_ / kNsPerMs * audioRate_ / 1000; }
  void sleepReal(int64_t untilRealNs);
  // Takes what the page sent, and runs the pause it asks for: the real time
  // the pause took.
  int64_t takeEvents();

  LocalTime start_{};
  int64_t designedNs_ = 0;
  // The real schedule: designed time anchorDesigned_ fell at anchorReal_.
  int64_t anchorReal_ = 0;
  int64_t anchorDesigned_ = 0;
  bool restart_ = true;     // the next wait starts the schedule anew
  int64_t lastTurnNs_ = 0;  // when the page last had its turn

  int modeW_ = 0, modeH_ = 0;
  std::vector<uint32_t> rgba_;  // the picture last handed to the page, RGBA bytes
  bool presentedOnce_ = false;

  int64_t pausedNs_ = 0;  // the real time the pauses took, not yet taken out

  AudioCallback audioCb_ = nullptr;
  void* audioUser_ = nullptr;
  bool audioOut_ = false;   // Web Audio is open (else the sounds only move on)
  bool audioHeld_ = false;  // suspended while paused
  int audioRate_ = 44100;
  int64_t audioFrames_ = 0;  // frames mixed so far
  std::vector<int16_t> audioBuf_;
  // Resting: the mixer keeps pace with the designed clock, restLead_
  // frames ahead of it, unheard, while it mixes silence; the output is
  // suspended once what was queued has played.
  bool resting_ = false, restSuspended_ = false;
  int64_t restLead_ = 0;
  int64_t silentRun_ = 0;  // frames of silence mixed in a row
};

WebBackend::WebBackend() : RealDisplay(kPauseTimes) {
  const LocalTime d = kDefaultStartTime;
  int t[6] = {d.year, d.month, d.day, d.hour, d.minute, d.second};
  bkweb_start_time(t);
  start_ = LocalTime{t[0], t[1], t[2], t[3], t[4], t[5]};
  anchorReal_ = realNs();
  lastTurnNs_ = anchorReal_;
  frameNs_ = 0;
  comfortStart(&kBrowserStore);
  post(focusEvent(true));  // the page has it when the game starts
  comfortSetScreenshotSaver(&kBrowserShots);
}

bool WebBackend::setMode(int w, int h, int pages, bool fullscreen) {
  (void)pages;  // the kit keeps the pages; the canvas shows one
  modeW_ = w;
  modeH_ = h;
  rgba_.assign(size_t(w) * size_t(h), kOpaque);
  presentedOnce_ = false;
  displayUp_ = true;
  bkweb_set_mode(w, h);
  // The page always shows the game as large as it fits: as full a screen as
  // a page has, whatever the browser's own full screen is doing.
  return fullscreen;
}

bool WebBackend::showPage(const uint32_t* px) {
  if (!px || screenWidth() != modeW_ || screenHeight() != modeH_) return true;
  const size_t n = size_t(modeW_) * size_t(modeH_);
  uint32_t* out = rgba_.data();
  // 0x00RRGGBB to the bytes R, G, B, 255 (a little-endian word), a word at
  // a time: the page's copy of the picture costs a tenth of the bytewise
  // one.
  uint32_t differ = presentedOnce_ ? 0 : 1;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t p = px[i];
    const uint32_t rgba = kOpaque | (p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF);
    differ |= out[i] ^ rgba;
    out[i] = rgba;
  }
  // A page drawn over with what it showed already costs the browser a
  // whole composite for nothing.
  if (differ == 0) return true;
  presentedOnce_ = true;
  bkweb_present(reinterpret_cast<const uint8_t*>(rgba_.data()), modeW_, modeH_);
  return true;
}

void WebBackend::feedAudio() {
  if (!audioCb_) return;
  if (!audioOut_) {
    // No Web Audio: the sounds move on with the designed clock, unheard.
    const int64_t due = designedFrames();
    if (due > audioFrames_) {
      audioCb_(audioUser_, nullptr, int(due - audioFrames_));
      audioFrames_ = due;
    }
    return;
  }
  if (resting_) {
    // Silence, unheard: the mixer moves on with the designed clock until it
    // makes a sound, which wakes the output and goes out first.
    const int64_t due = designedFrames() + restLead_;
    bool sound = false;
    while (audioFrames_ < due && !sound) sound = !mixChunk(0);
    if (!sound) {
      if (!restSuspended_ && bkweb_audio_queued() == 0) {
        restSuspended_ = true;
        bkweb_audio_rest(1);
      }
      return;
    }
    resting_ = false;
    silentRun_ = 0;
    if (restSuspended_) bkweb_audio_rest(0);
    restSuspended_ = false;
    bkweb_audio_push(audioBuf_.data(), kAudioChunk);
  }
  const int queued = bkweb_audio_queued();
  if (queued >= audioRate_ * kAudioLowMs / 1000) return;
  const int want = audioRate_ * kAudioHighMs / 1000 - queued;
  const int chunks = (want + kAudioChunk - 1) / kAudioChunk;
  for (int c = 0; c < chunks; ++c) {
    if (mixChunk(size_t(c) * kAudioChunk * 2)) {
      silentRun_ += kAudioChunk;
    } else {
      silentRun_ = 0;
    }
  }
  bkweb_audio_push(audioBuf_.data(), chunks * kAudioChunk);
  if (silentRun_ >= audioRate_ * kAudioRestAfterMs / 1000) {
    resting_ = true;
    restLead_ = std::max<int64_t>(0, audioFrames_ - designedFrames());
  }
}

bool WebBackend::mixChunk(size_t at) {
  const size_t end = at + size_t(kAudioChunk) * 2;
  if (audioBuf_.size() < end) audioBuf_.resize(end);
  int16_t* out = audioBuf_.data() + at;
  std::fill(out, out + kAudioChunk * 2, int16_t(0));
  audioCb_(audioUser_, out, kAudioChunk);
  audioFrames_ += kAudioChunk;
  for (int i = 0; i < kAudioChunk * 2; ++i) {
    if (out[i] != 0) return false;
  }
  return true;
}

// Sleeps until the real clock reaches the target, presenting and topping
// the audio up whenever it wakes: for an event, for the sound's next chunk,
// for what the display must look at by then (the overlay's change).
void WebBackend::sleepReal(int64_t target) {
  for (;;) {
    const int64_t paused = takeEvents();
    target += paused;  // the sleep goes on where it stood
    anchorReal_ += paused;
    presentIfDirty();
    feedAudio();
    const int64_t now = realNs();
    if (now >= target) {
      if (now - lastTurnNs_ < kLongestBusyNs) return;
      // Late all along: the page still needs its turn now and then.
      emscripten_sleep(0);
      lastTurnNs_ = realNs();
      return;
    }
    // Timers never fire early: the last sleep ends at most a millisecond
    // late, which the schedule takes out of the next wait.
    int64_t slice = std::min(target - now, std::max(lookBy(0), int64_t(0)));
    if (audioOut_ && audioCb_ && !resting_) {
      const int64_t room =
          (bkweb_audio_queued() - audioRate_ * kAudioLeadMs / 1000) * 1000000000LL / audioRate_;
      slice = std::min(slice, std::max(room, kShortestSliceNs));
    }
    bkweb_sleep(int((slice + kNsPerMs - 1) / kNsPerMs));
    lastTurnNs_ = realNs();
  }
}

void WebBackend::waitUntil(int64_t deadlineNs) {
  if (deadlineNs <= designedNs_) {
    // No designed time passes: nothing to sleep, only the page to hear.
    if (takeEvents()) restart_ = true;
    presentIfDirty();
    return;
  }
  const int64_t now = realNs();
  const int64_t due = anchorReal_ + (designedNs_ - anchorDesigned_);
  if (restart_ || now - due >= kRestartLateNs) {
    anchorReal_ = now;
    anchorDesigned_ = designedNs_;
  }
  restart_ = false;
  sleepReal(anchorReal_ + (deadlineNs - anchorDesigned_));
  designedNs_ = deadlineNs;
  feedAudio();
  takeEvents();
}

void WebBackend::yield() {
  // A sleep of 0: the real work between (the bullet's pause) is not in the
  // schedule, which starts anew at the next wait.
  restart_ = true;
  takeEvents();
  presentIfDirty();
  if (realNs() - lastTurnNs_ >= kLongestBusyNs) {
    emscripten_sleep(0);
    lastTurnNs_ = realNs();
  }
}

int64_t WebBackend::takeEvents() {
  pausedNs_ = 0;
  pump();
  return pausedNs_;
}

void WebBackend::pumpSystem() {
  for (int ev = bkweb_take_key(); ev != 0; ev = bkweb_take_key()) {
    const uint32_t u = uint32_t(ev);
    const int kind = int(u >> 8) & 0xFF, code = int(u) & 0xFF;
    const int extra = int(u >> 16);
    const bool alt = extra & 1, direct = (extra >> 1) & 1;
    switch (kind) {
      case kKindDown:
      case kKindRepeat:
      case kKindUp:
        if (direct) {
          post(directKeyEvent(code, kind != kKindUp, kind == kKindRepeat));
        } else {
          post(keyEvent(code, kind != kKindUp, kind == kKindRepeat, alt));
        }
        break;
      case kKindPause: {  // extra's bit 2: the key let go, bit 3: its repeat
        SystemEvent e = pauseKeyEvent(!((extra >> 2) & 1), (extra >> 3) & 1);
        e.direct = direct;
        if (direct) e.device = InputDevice::kTouch;  // the touch controls' menu
        post(e);
        break;
      }
      case kKindPadButton:
        post(padButtonEvent(extra >> 1, standardButton(code), extra & 1, code));
        break;
      case kKindPadAxis:
        post(padAxisEvent(code >> 1, (code & 1) ? PadAxis::kLeftY : PadAxis::kLeftX,
                          std::clamp(extra - 32768, -32767, 32767)));
        break;
      case kKindPadGone:
        post(padGoneEvent(code));
        break;
      case kKindFocusLost:
        post(focusEvent(false));
        break;
      case kKindClick: {
        const int x = (extra >> 1) - 1, y = code - 1;
        const InputDevice device = extra & 1 ? InputDevice::kTouch : InputDevice::kMouse;
        post(x < 0 || y < 0 ? clickEvent(-1, -1, device) : clickEvent(x, y, device));
        break;
      }
      case kKindControls:
        post(controlsEvent(InputDevice::kTouch));
        break;
      case kKindQuit:
        post(closeEvent());
        break;
      case kKindPointer:
        post(pointerEvent());
        break;
      default:
        break;
    }
  }
}

void WebBackend::waitForEvents(int ms) {
  bkweb_sleep(ms);
  pumpSystem();
  // The page feeds the sound itself: the glide to silence is mixed here.
  if (!audioHeld_) feedAudio();
}

void WebBackend::holdAudio(bool hold) {
  audioHeld_ = hold;
  if (audioOut_) bkweb_audio_pause(hold ? 1 : 0);
}

void WebBackend::takeOutPause(int64_t beganRealNs) {
  lastTurnNs_ = realNs();
  pausedNs_ += lastTurnNs_ - beganRealNs;
}

Backend::AudioOpen WebBackend::openAudio(int rate, AudioCallback cb, void* user) {
  closeAudio();
  if (!cb || rate < 1) return AudioOpen::kFailed;
  audioCb_ = cb;
  audioUser_ = user;
  audioRate_ = rate;
  // A page always has an output: without Web Audio (a browser that gives the
  // page none) the sounds keep time unheard, as on a machine's null output.
  audioOut_ = bkweb_audio_open(rate) != 0;
  if (!audioOut_)
    std::fprintf(stderr, "blueknight: this browser gives the page no Web Audio: no sound\n");
  audioFrames_ = designedFrames();
  resting_ = restSuspended_ = false;
  silentRun_ = 0;
  return AudioOpen::kOpened;
}

void WebBackend::closeAudio() {
  if (audioOut_) bkweb_audio_close();
  audioOut_ = false;
  audioCb_ = nullptr;
  audioUser_ = nullptr;
}

void WebBackend::ended(int code) {
  presentIfDirty();
  closeAudio();
  bkweb_ended(code);
}

}  // namespace

std::unique_ptr<Backend> makeWebBackend() { return std::make_unique<WebBackend>(); }

int webPlay(void (*game)(), void (*reset)(), const std::string& replay) {
  // With ?trace the recorder writes the trace into the page's lines
  // (window.blueknight.trace()). A game played is recorded into them too
  // (recording(), and the game kept in the page's storage); a replay, which
  // the page passes as --replay FILE (a file it wrote into the program's
  // files), is one already, and is watched in the viewer.
  std::string error;
  if (!startLineSession(bkweb_tracing() ? bkweb_trace_line : nullptr,
                        replay.empty() ? bkweb_record_line : nullptr, replay, error)) {
    std::fprintf(stderr, "blueknight: %s\n", error.c_str());
    return 2;
  }
  const bool viewed = sessionReplays();
  if (viewed) bkweb_viewing(1);
  const ProgramEnd end = viewed ? viewReplay(*currentBackend(), game, reset) : playUntilEnd(game);
  if (viewed) bkweb_viewing(0);
  endSession(!end.stopped, end.code, error);  // the page's lines never fail
  return end.code;
}

void webGameEnded(Backend& backend, int code) { static_cast<WebBackend&>(backend).ended(code); }
