// The replay viewer (viewer.h): its state, its keys, its overlay's words,
// and the clock it lays over the backend's while a replay is viewed.
#include "platform/comfort/viewer.h"

#include <algorithm>
#include <climits>

#include "platform/session/session.h"
#include "platform/sound/fsound.h"

// ---- the state -------------------------------------------------------------------

void viewerAct(ViewerState& s, ViewerAction a, int64_t nowMs) {
  const int64_t from = s.seekToMs >= 0 ? s.seekToMs : nowMs;
  switch (a) {
    case ViewerAction::kPause:
      s.paused = !s.paused;
      s.steps = 0;
      break;
    case ViewerAction::kStep:
      if (s.paused) {
        ++s.steps;
      } else {
        s.paused = true;
      }
      break;
    case ViewerAction::kFaster:
      s.speed = std::min(kViewerTopSpeed, s.speed * 2);
      break;
    case ViewerAction::kSlower:
      s.speed = std::max(1, s.speed / 2);
      break;
    case ViewerAction::kBack:
    case ViewerAction::kOn:
    case ViewerAction::kRestart: {
      int64_t to = a == ViewerAction::kRestart ? 0
                   : a == ViewerAction::kBack  ? std::max<int64_t>(0, from - kViewerSeekMs)
                                               : from + kViewerSeekMs;
      s.seekToMs = to;
      // Behind the game: it runs again from its start.
      s.rerun = to < nowMs;
      s.steps = 0;
      break;
    }
    case ViewerAction::kNone:
      break;
  }
}

ViewerAction viewerActionOfKey(int code) {
  // clang-format off
  switch (code) {
    case 57: return ViewerAction::kPause;    // Space
    case 52: return ViewerAction::kStep;     // .
    case 72: return ViewerAction::kFaster;   // Up
    case 80: return ViewerAction::kSlower;   // Down
    case 75: return ViewerAction::kBack;     // Left
    case 77: return ViewerAction::kOn;       // Right
    case 19: return ViewerAction::kRestart;  // R
    default: return ViewerAction::kNone;
  }
  // clang-format on
}

ViewerAction viewerActionOfPad(PadButton button) {
  switch (button) {
    case PadButton::kA:
      return ViewerAction::kPause;
    case PadButton::kX:
      return ViewerAction::kStep;
    case PadButton::kUp:
      return ViewerAction::kFaster;
    case PadButton::kDown:
      return ViewerAction::kSlower;
    case PadButton::kLeft:
    case PadButton::kLB:
      return ViewerAction::kBack;
    case PadButton::kRight:
    case PadButton::kRB:
      return ViewerAction::kOn;
    case PadButton::kY:
      return ViewerAction::kRestart;
    default:
      return ViewerAction::kNone;
  }
}

bool viewerActionRepeats(ViewerAction a) {
  return a == ViewerAction::kStep || a == ViewerAction::kBack || a == ViewerAction::kOn;
}

// ---- the viewer of this run ----------------------------------------------------------

namespace {

constexpr int64_t kShownAfterKeyNs = 3000 * kNsPerMs;
constexpr int64_t kOverlayTickNs = 100 * kNsPerMs;  // the time shown moves this often

struct Viewer {
  bool on = false;
  ViewerState state;
  int64_t shownUntilNs = INT64_MIN;  // real time: the line shows until then after a key
  int64_t endMs = 0;                 // the replay's last key
};
Viewer g_viewer;

void act(ViewerAction a, int64_t realNs) {
  viewerAct(g_viewer.state, a, designedMs());
  g_viewer.shownUntilNs = realNs + kShownAfterKeyNs;
}

}  // namespace

bool viewerOn() { return g_viewer.on; }

bool viewerTakesKey(int code, bool down, bool repeat, int64_t realNs) {
  if (!g_viewer.on) return false;
  const ViewerAction a = viewerActionOfKey(code);
  if (a == ViewerAction::kNone) return false;
  if (down && (!repeat || viewerActionRepeats(a))) act(a, realNs);
  return true;
}

bool viewerTakesPadButton(PadButton button, bool down, int64_t realNs) {
  if (!g_viewer.on || button == PadButton::kStart) return false;
  const ViewerAction a = viewerActionOfPad(button);
  if (down && a != ViewerAction::kNone) act(a, realNs);
  return true;  // every other button is no key of a replay either
}

std::string viewerClock(int64_t ms, bool tenths) {
  const int64_t s = ms / 1000;
  std::string out =
      std::to_string(s / 60) + ":" + (s % 60 < 10 ? "0" : "") + std::to_string(s % 60);
  if (tenths) out += "." + std::to_string(ms / 100 % 10);
  return out;
}

std::string viewerOverlayLine(int64_t realNs) {
  const Viewer& v = g_viewer;
  if (!v.on) return {};
  const ViewerState& s = v.state;
  if (!s.paused && s.speed == 1 && realNs >= v.shownUntilNs) return {};
  std::string line = s.paused ? "||" : ">";
  line += " " + viewerClock(designedMs(), true) + " / " + viewerClock(v.endMs, false);
  if (s.speed > 1) line += "  x" + std::to_string(s.speed);
  return line;
}

std::string viewerOverlayHint() {
  if (!g_viewer.on || !g_viewer.state.paused) return {};
  return "Space  . step  <> 10s  R";
}

int64_t viewerOverlayChangesAt(int64_t realNs) {
  const Viewer& v = g_viewer;
  if (!v.on) return -1;
  const ViewerState& s = v.state;
  if (s.paused && realNs >= v.shownUntilNs) return -1;  // a step is a key: it asks itself
  if (!s.paused && s.speed == 1 && realNs >= v.shownUntilNs) return -1;
  return realNs + kOverlayTickNs;
}

// ---- the viewer's clock ----------------------------------------------------------------
namespace {

// The longest stretch of the backend's wait: the viewer's keys take effect
// this promptly.
constexpr int64_t kSliceNs = 25 * kNsPerMs;
// A long seek still looks at the system's events every so much of the
// game's time it runs through (the close button, the viewer's keys; the
// page's turn in the browser), with a present of the page as it stands.
// Of the game's time, not the backend's: the page's backend has no clock
// of its own that moves while nothing waits.
constexpr int64_t kSeekLooksMs = 5000;

struct ViewerRewind {};

// The backend the kit sees while a replay is viewed: the real one, with a
// clock of its own. That clock runs `speed` times as fast as the backend's
// (the pauses of the platform taken out by the backend as ever), stands
// while paused, and jumps from wait to wait while a seek runs, as the
// simulator's virtual clock does; whatever else the kit asks goes to the
// backend as it is.
class ViewerBackend final : public Backend {
 public:
  explicit ViewerBackend(Backend& inner) : in_(inner) { anchor(); }

  bool setMode(int w, int h, int pages, bool fullscreen) override {
    want_ = Mode{w, h, pages, fullscreen};
    // While a seek runs the window keeps what it shows: the mode the game
    // stands in at its end goes out then, when it is a new one.
    if (seeking()) return shownFull_;
    return showMode();
  }
  // The pace as the last wait took it up (sync): a change of the sound's
  // hold takes the device's lock, which a read of the clock must not.
  int64_t nowNs() override {
    if (!seeking_ && !paused_) g_ = paced();
    return g_;
  }
  void waitUntil(int64_t deadlineNs) override;
  void pollInput() override { seeking() ? breathe() : in_.pollInput(); }
  void yield() override { seeking() ? breathe() : in_.yield(); }
  LocalTime localTime() override { return in_.localTime(); }
  void busyPause() override {
    if (!seeking()) in_.busyPause();
  }
  bool keysComeWithTheClock() override { return in_.keysComeWithTheClock(); }
  AudioOpen openAudio(int rate, AudioCallback cb, void* user) override {
    return in_.openAudio(rate, cb, user);
  }
  void lockAudio() override { in_.lockAudio(); }
  void unlockAudio() override { in_.unlockAudio(); }
  void closeAudio() override { in_.closeAudio(); }
  bool audioHeard() override { return in_.audioHeard(); }
  void beginWait(Wait kind, int ms) override { in_.beginWait(kind, ms); }
  void endWait() override { in_.endWait(); }
  void releaseForExit() override { in_.releaseForExit(); }
  bool showsPixels() override { return in_.showsPixels(); }

 private:
  struct Mode {
    int w = 0, h = 0, pages = 0;
    bool fullscreen = false;
    bool operator==(const Mode& o) const {
      return w == o.w && h == o.h && pages == o.pages && fullscreen == o.fullscreen;
    }
  };

  bool seeking() const { return g_viewer.state.seekToMs >= 0; }
  // The clock at the backend's present, at the pace now in force.
  int64_t paced() { return std::max(g_, anchorG_ + (in_.nowNs() - anchorIn_) * speed_); }
  // The pace changes from here on.
  void anchor() {
    anchorG_ = g_;
    anchorIn_ = in_.nowNs();
  }
  // Takes up what the viewer's keys changed since the last look.
  void sync() {
    const ViewerState& s = g_viewer.state;
    if (s.speed == speed_ && s.paused == paused_ && seeking() == seeking_) return;
    if (!paused_ && !seeking_) g_ = paced();  // up to now at the pace that was
    speed_ = s.speed;
    paused_ = s.paused;
    seeking_ = seeking();
    anchor();
    // The sounds are held while the game stands or runs ahead unheard.
    const bool hold = paused_ || seeking_;
    if (hold != soundHeld_) {
      soundHeld_ = hold;
      fsoundSetPaused(hold);
    }
  }
  bool showMode() {
    if (!(want_ == shown_)) {
      shown_ = want_;
      shownFull_ = in_.setMode(want_.w, want_.h, want_.pages, want_.fullscreen);
    }
    return shownFull_;
  }
  // A seek's look at the system now and then.
  void breathe() {
    const int64_t now = designedMs();
    if (now >= lastLookMs_ && now - lastLookMs_ < kSeekLooksMs) return;
    lastLookMs_ = now;
    if (!(want_ == shown_)) return;  // the page is not the window's yet
    in_.yield();
  }

  Backend& in_;
  int64_t g_ = 0;  // the viewer's clock, as last read
  int64_t anchorG_ = 0, anchorIn_ = 0;
  int speed_ = 1;
  bool paused_ = false, seeking_ = false, soundHeld_ = false;
  Mode want_, shown_;
  bool shownFull_ = false;
  int64_t lastLookMs_ = 0;
};

void ViewerBackend::waitUntil(int64_t deadlineNs) {
  for (;;) {
    sync();
    ViewerState& s = g_viewer.state;
    if (s.rerun) {
      s.rerun = false;
      throw ViewerRewind{};
    }
    if (seeking()) {
      if (designedMs() < s.seekToMs) {
        g_ = std::max(g_, deadlineNs);
        breathe();
        return;
      }
      // Arrived: the window shows the game's mode, and the pace is real again.
      s.seekToMs = -1;
      showMode();
      continue;
    }
    if (paused_) {
      if (s.steps > 0) {
        --s.steps;
        g_ = std::max(g_, deadlineNs);
        anchor();
        return;
      }
      in_.waitUntil(in_.nowNs() + kSliceNs);
      continue;
    }
    g_ = paced();
    if (g_ >= deadlineNs) return;
    const int64_t due = anchorIn_ + (deadlineNs - anchorG_ + speed_ - 1) / speed_;
    in_.waitUntil(std::min(due, in_.nowNs() + kSliceNs));
  }
}

}  // namespace

ProgramEnd viewReplay(Backend& backend, void (*game)(), void (*reset)()) {
  // It stays installed after the game, for what the program does then (the
  // trace's last event at the designed time the game reached): never freed.
  ViewerBackend& viewer = *new ViewerBackend(backend);
  g_viewer = Viewer{};
  g_viewer.on = true;
  g_viewer.endMs = sessionReplayEndsMs();
  struct Off {
    ~Off() {
      g_viewer.on = false;
      fsoundSetPaused(false);
    }
  } off;
  // Installed anew, the kit starts from a clean clock and keyboard: the
  // replay starts where the session left it, with its start time.
  installBackend(&viewer);
  sessionRunAgain();
  for (;;) {
    try {
      return playUntilEnd(game);
    } catch (const ViewerRewind&) {
      sessionHoldLines();
      installBackend(nullptr);
      reset();
      installBackend(&viewer);
      sessionRunAgain();
    }
  }
}
