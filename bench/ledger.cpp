// blueknight-ledger: the game exactly as `blueknight` runs it (same code, SDL
// backend), with a ledger of its sleeps kept on the side. The SDL backend is
// wrapped in one that forwards every call and times the kit's waits, which
// the kit announces to its backend (Backend::beginWait / endWait); the
// game's trace events, taken by the wrapper's trace sink and written nowhere, mark
// its phases. Nothing the game does is changed.
//
//   blueknight-ledger LEDGER_FILE
//
// At the end the file gets one line per phase ("slide", "intro", "play"):
//   phase wall_ms waits_ms designed_ms in_sleeps_ms sleeps cut
// wall_ms is from the phase's start to its end, waits_ms the part spent in
// waitKey, designed_ms the sum of the sleeps asked for (a sleepMs cut short
// by a key counts as long as it lasted), in_sleeps_ms the wall time spent in
// those sleeps. The pace of a phase is (wall - waits) / designed.
//
// The intro runs from its first sound to the end of its second wait for a
// key (the help screen); play from the end of the first opponents' turn to
// the end of the last.
#include <time.h>

#include <cstdio>
#include <memory>
#include <string>

#include "game/game.h"
#include "platform/backend.h"
#include "platform/kit/kit.h"
#include "platform/kit/trace.h"
#include "platform/sdl/backend.h"

namespace {

double nowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Phase {
  const char* name;
  double start = -1, end = -1;
  double waits = 0, designed = 0, inSleeps = 0;
  long sleeps = 0, cut = 0;
};

void write(FILE* f, const Phase& p) {
  if (p.start < 0) return;
  std::fprintf(f, "%s %.3f %.3f %.3f %.3f %ld %ld\n", p.name, p.end - p.start, p.waits, p.designed,
               p.inSleeps, p.sleeps, p.cut);
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

class LedgerBackend : public Backend, private TraceSink {
 public:
  explicit LedgerBackend(std::unique_ptr<Backend> inner) : inner_(std::move(inner)) {
    addTraceSink(this);
  }
  void traceEvent(int64_t, const std::string& fields) override { trace(fields); }
  ~LedgerBackend() override { removeTraceSink(this); }

  bool setMode(int w, int h, int pages, bool fullscreen) override {
    return inner_->setMode(w, h, pages, fullscreen);
  }
  int64_t nowNs() override { return inner_->nowNs(); }
  void waitUntil(int64_t deadlineNs) override { inner_->waitUntil(deadlineNs); }
  void yield() override { inner_->yield(); }
  void pollInput() override { inner_->pollInput(); }
  void busyPause() override { inner_->busyPause(); }
  bool keysComeWithTheClock() override { return inner_->keysComeWithTheClock(); }
  LocalTime localTime() override { return inner_->localTime(); }
  AudioOpen openAudio(int rate, AudioCallback cb, void* user) override {
    return inner_->openAudio(rate, cb, user);
  }
  void lockAudio() override { inner_->lockAudio(); }
  void unlockAudio() override { inner_->unlockAudio(); }
  void closeAudio() override { inner_->closeAudio(); }

  void beginWait(Wait kind, int ms) override {
    kind_ = kind;
    ms_ = ms;
    began_ = nowMs();
  }
  void endWait() override {
    const double took = nowMs() - began_;
    if (kind_ == Wait::kKey) {
      if (current_) current_->waits += took;
      if (current_ == &intro_ && ++introKeyWaits_ == 2) {
        intro_.end = nowMs();
        current_ = nullptr;
      }
    } else {
      sleptFor(ms_, took, kind_ == Wait::kBreakableSleep);
    }
  }

  // Every trace event, through the kit's sink.
  void trace(const std::string& fields) {
    if (intro_.start < 0 && startsWith(fields, "\"ev\":\"sound\",\"call\":\"PlaySound\"") &&
        fields.find("\"sample\":\"intro1.wav\"") != std::string::npos) {
      intro_.start = slide_.start = nowMs();
      current_ = &intro_;
    } else if (startsWith(fields, "\"ev\":\"turn\"")) {
      // Play runs over the turns: the screens between games are waits, so
      // they drop out of the pace; what comes after the last turn (the
      // last "Play once more?" wait) is not play.
      if (play_.start < 0) {
        play_.start = nowMs();
        current_ = &play_;
      }
      play_.end = nowMs();
      playAtEnd_ = play_;
    }
  }

  void writeLedger(FILE* f) const {
    write(f, slide_);
    write(f, intro_);
    write(f, playAtEnd_);
  }

 private:
  // The label's slide: the intro's first 162 sleeps (81 steps of 20 + 20 ms).
  static constexpr long kSlideSleeps = 162;

  void sleptFor(int ms, double took, bool mayBeCut) {
    if (!current_) return;
    if (current_ == &intro_ && slide_.sleeps < kSlideSleeps) {
      ++slide_.sleeps;
      slide_.inSleeps += took;
      slide_.designed += ms;
      slide_.end = nowMs();
    }
    ++current_->sleeps;
    current_->inSleeps += took;
    // A cut sleep ends at a look for the key, at least 50 ms early.
    if (mayBeCut && ms >= 100 && took < ms - 25) {
      ++current_->cut;
      current_->designed += took;
    } else {
      current_->designed += ms;
    }
  }

  std::unique_ptr<Backend> inner_;
  Wait kind_ = Wait::kSleep;
  int ms_ = 0;
  double began_ = 0;
  Phase intro_{"intro"};
  Phase slide_{"slide"};
  Phase play_{"play"};
  Phase playAtEnd_{"play"};
  Phase* current_ = nullptr;  // the phase the game is in, or none
  int introKeyWaits_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: blueknight-ledger LEDGER_FILE\n");
    return 2;
  }
  std::unique_ptr<Backend> sdl = makeSdlBackend();
  if (!sdl) return 1;
  LedgerBackend ledger(std::move(sdl));
  const int code = runOn(ledger, [] {
    gameMain();
    return 0;
  });
  if (FILE* f = std::fopen(argv[1], "w")) {
    ledger.writeLedger(f);
    std::fclose(f);
  }
  return code;
}
