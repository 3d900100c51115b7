// The headless backend: a virtual millisecond clock that moves only when the
// game waits, keys from a script with auto-repeat, audio mixed as the clock
// moves, snapshots of the shown page and a JSON Lines trace.
#include "platform/headless/headless.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <mutex>

#include "platform/base/calendar.h"
#include "platform/base/outputs.h"
#include "platform/kit/image.h"
#include "platform/kit/trace.h"
#include "platform/kit/trace_fields.h"
#include "platform/session/keyfeed.h"
#include "platform/base/printable.h"
#include "platform/base/process.h"

namespace {

constexpr int kAudioChunk = 1024;

}  // namespace

struct HeadlessBackend::State {
  HeadlessOptions opt;
  int64_t now = 0;  // virtual ms

  KeyFeed keys;  // the script and its auto-repeats

  // snapshots
  std::vector<bool> snapTaken;
  bool snapFailed = false;
  int traceErrno = 0;  // the first failed write of the trace

  // audio
  std::recursive_mutex audioLock;
  AudioCallback cb = nullptr;
  void* user = nullptr;
  int rate = 44100;
  int64_t audioFrame = 0;  // next frame to mix
  bool recording = false;
  int64_t recordFirst = -1;  // frame index of recorded[0..1]
  std::vector<int16_t> recorded;

  int64_t frameAt(int64_t ms) const { return ms * rate / 1000; }

  // Keeps the first failure's errno for the simulator's message.
  void noteTraceFailure() {
    if (traceErrno == 0) traceErrno = errno != 0 ? errno : EIO;
  }
  bool tracing() const {
    return opt.trace != nullptr || opt.traceFile != nullptr || opt.traceLines != nullptr;
  }
  void flushTrace() {
    errno = 0;
    if (opt.trace && std::fflush(opt.trace) != 0) noteTraceFailure();
    if (opt.traceFile) opt.traceFile->flush();
  }

  void applyKeys(int64_t until) { keys.apply(until); }

  // One line of the trace at virtual time `ms`, built in a store kept from
  // line to line.
  std::string line;
  void traceLine(int64_t ms, const std::string& fields) {
    line.clear();
    appendTraceLine(line, ms, fields);
    line += '\n';
    if (opt.traceLines) {
      opt.traceLines(line);
      return;
    }
    if (opt.traceFile) {
      opt.traceFile->add(line);
      return;
    }
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), opt.trace) != line.size()) noteTraceFailure();
  }
};

// The trace's sink while this backend is installed. Its virtual clock is the
// designed time, but for the last stretch up to the --until limit, which
// only the "stop" event shows.
void HeadlessBackend::traceEvent(int64_t /*designedMs*/, const std::string& fields) {
  if (currentBackend() == this) trace(fields);
}

HeadlessBackend::HeadlessBackend(HeadlessOptions options) : s_(new State) {
  s_->opt = std::move(options);
  s_->snapTaken.assign(s_->opt.snaps.size(), false);
  if (s_->opt.repeatIntervalMs < 1) s_->opt.repeatIntervalMs = 1;
  if (s_->opt.repeatDelayMs < 0) s_->opt.repeatDelayMs = 0;
  s_->keys.keys = s_->opt.keys;
  s_->keys.repeat = s_->opt.repeat;
  s_->keys.repeatDelayMs = s_->opt.repeatDelayMs;
  s_->keys.repeatIntervalMs = s_->opt.repeatIntervalMs;
  if (s_->tracing()) addTraceSink(this);
}

HeadlessBackend::~HeadlessBackend() {
  removeTraceSink(this);
  s_->flushTrace();
  if (currentBackend() == this) installBackend(nullptr);
}

namespace {

// False when the picture could not be written (the message names it).
bool writeSnapshot(const Snapshot& snap) {
  const std::string shown = printable(snap.path);
  int w = screenWidth(), h = screenHeight();
  if (w < 1 || h < 1) {
    if (snap.out) closeOutput(*snap.out);
    std::fprintf(stderr, "snapshot %s: no display is open\n", shown.c_str());
    return false;
  }
  Image img;
  img.width = w;
  img.height = h;
  img.pixels.assign(screenPixels(), screenPixels() + static_cast<size_t>(w) * h);
  if (!snap.out) {
    if (saveBmpFile(snap.path, img)) return true;
    std::fprintf(stderr, "snapshot %s: cannot write the file\n", shown.c_str());
    return false;
  }
  const std::vector<uint8_t> bytes = encodeBmp(img);
  std::string why;
  if (writeWholeOutput(*snap.out, bytes.data(), bytes.size(), why)) return true;
  std::fprintf(stderr, "snapshot %s: cannot write the file: %s\n", shown.c_str(), why.c_str());
  return false;
}

}  // namespace

bool HeadlessBackend::setMode(int w, int h, int pages, bool fullscreen) {
  (void)w;
  (void)h;
  (void)pages;
  return fullscreen;
}

int64_t HeadlessBackend::nowNs() { return s_->now * kNsPerMs; }

int64_t HeadlessBackend::nowMs() const { return s_->now; }

bool HeadlessBackend::snapshotFailed() const { return s_->snapFailed; }

void HeadlessBackend::waitUntil(int64_t deadlineNs) {
  State& s = *s_;
  // A SIGINT, SIGTERM or SIGHUP that the program watches for: the run stops
  // here, between two events, and the trace ends with a whole line.
  if (quitSignal() != 0) throw ProgramEnd{0, true};
  // Whole milliseconds, rounded up.
  int64_t target = deadlineNs / kNsPerMs + (deadlineNs % kNsPerMs > 0 ? 1 : 0);
  if (target <= s.now) {
    pollInput();
    return;
  }
  bool stop = target > s.opt.untilMs;
  if (stop) target = std::max(s.now, s.opt.untilMs);
  if (target > s.now) {
    // Everything drawn up to now is in a snapshot whose time the clock passes.
    for (size_t i = 0; i < s.opt.snaps.size(); ++i) {
      if (!s.snapTaken[i] && s.opt.snaps[i].ms < target) {
        s.snapTaken[i] = true;
        if (!writeSnapshot(s.opt.snaps[i])) s.snapFailed = true;
      }
    }
    if (s.opt.clockMoves) s.opt.clockMoves(s.now, target);
    // Audio for the frames the clock moves over.
    if (s.cb && !s.recording) {
      // Nobody listens: the sounds only move on.
      std::lock_guard<std::recursive_mutex> lock(s.audioLock);
      for (int64_t last = s.frameAt(target); s.audioFrame < last;) {
        const int n = static_cast<int>(std::min<int64_t>(last - s.audioFrame, INT32_MAX));
        s.cb(s.user, nullptr, n);
        s.audioFrame += n;
      }
    } else if (s.cb) {
      int64_t last = s.frameAt(target);
      std::vector<int16_t> buf(2 * kAudioChunk);
      while (s.audioFrame < last) {
        int n = static_cast<int>(std::min<int64_t>(kAudioChunk, last - s.audioFrame));
        std::fill(buf.begin(), buf.end(), 0);
        {
          std::lock_guard<std::recursive_mutex> lock(s.audioLock);
          if (s.cb) s.cb(s.user, buf.data(), n);
        }
        if (s.recording) {
          if (s.recordFirst < 0) s.recordFirst = s.audioFrame;
          s.recorded.insert(s.recorded.end(), buf.begin(), buf.begin() + 2 * n);
        }
        s.audioFrame += n;
      }
    }
    if (currentBackend() == this) s.applyKeys(target);
    s.now = target;
  }
  if (stop) throw ProgramEnd{0, true};
}

void HeadlessBackend::yield() {}

void HeadlessBackend::busyPause() {}

void HeadlessBackend::pollInput() {
  if (currentBackend() == this) s_->applyKeys(s_->now);
}

LocalTime HeadlessBackend::localTime() { return addMilliseconds(s_->opt.start, s_->now); }

Backend::AudioOpen HeadlessBackend::openAudio(int rate, AudioCallback cb, void* user) {
  if (rate < 1 || !cb) return AudioOpen::kFailed;
  if (s_->opt.audio == AudioOpen::kNoDevice) reportNoSoundDevice("none, as the test asked");
  if (s_->opt.audio != AudioOpen::kOpened) return s_->opt.audio;
  std::lock_guard<std::recursive_mutex> lock(s_->audioLock);
  s_->rate = rate;
  s_->cb = cb;
  s_->user = user;
  s_->audioFrame = s_->frameAt(s_->now);
  return AudioOpen::kOpened;
}

void HeadlessBackend::lockAudio() { s_->audioLock.lock(); }
void HeadlessBackend::unlockAudio() { s_->audioLock.unlock(); }

void HeadlessBackend::closeAudio() {
  std::lock_guard<std::recursive_mutex> lock(s_->audioLock);
  s_->cb = nullptr;
  s_->user = nullptr;
}

bool HeadlessBackend::audioHeard() { return s_->recording; }

bool HeadlessBackend::showsPixels() { return s_->opt.pixels || !s_->opt.snaps.empty(); }

void HeadlessBackend::trace(const std::string& fields) {
  if (s_->tracing()) s_->traceLine(s_->now, fields);
}

namespace {
void takeRemainingSnapshots(HeadlessOptions& opt, std::vector<bool>& taken, bool& failed) {
  for (size_t i = 0; i < opt.snaps.size(); ++i) {
    if (taken[i]) continue;
    taken[i] = true;
    if (!writeSnapshot(opt.snaps[i])) failed = true;
  }
}
}  // namespace

void HeadlessBackend::finishExit(int code) {
  if (s_->tracing()) {
    TraceFields f("exit");
    f.num("code", code);
    trace(f.fields());
  }
  if (s_->opt.clockMoves) s_->opt.clockMoves(s_->now, -1);
  takeRemainingSnapshots(s_->opt, s_->snapTaken, s_->snapFailed);
  s_->flushTrace();
}

void HeadlessBackend::finishStop() {
  if (s_->tracing()) trace(TraceFields("stop").fields());
  if (s_->opt.clockMoves) s_->opt.clockMoves(s_->now, -1);
  takeRemainingSnapshots(s_->opt, s_->snapTaken, s_->snapFailed);
  s_->flushTrace();
}

void HeadlessBackend::recordAudio(bool on) {
  std::lock_guard<std::recursive_mutex> lock(s_->audioLock);
  s_->recording = on;
  if (on) {
    s_->recorded.clear();
    s_->recordFirst = -1;
  }
}

std::vector<int16_t> HeadlessBackend::heard(int64_t fromMs, int64_t toMs) const {
  const State& s = *s_;
  if (s.recordFirst < 0) return {};
  int64_t have = static_cast<int64_t>(s.recorded.size() / 2);
  int64_t from = std::max(s.frameAt(fromMs), s.recordFirst) - s.recordFirst;
  int64_t to = std::min(s.frameAt(toMs), s.recordFirst + have) - s.recordFirst;
  if (to <= from) return {};
  return std::vector<int16_t>(s.recorded.begin() + 2 * from, s.recorded.begin() + 2 * to);
}
