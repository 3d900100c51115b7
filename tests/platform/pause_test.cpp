// The pause every real backend runs, on a clock of our own: the device is
// held once the glide to silence is over and given back at the end; once
// held, a backend with nothing but its events to look at waits without a
// timeout, and a level bar shown over the paused frame is taken away when
// it is over, not at the next event.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/comfort/comfort.h"
#include "platform/comfort/display.h"
#include "platform/comfort/real_display.h"

namespace {

constexpr int64_t kFadeNs = 120 * kNsPerMs;

// A real display whose system is a clock of our own: P asks for the pause,
// a click at `resumeAt` ends it.
class FakeBackend : public RealDisplay {
 public:
  explicit FakeBackend(int heldWaitMs) : RealDisplay({kFadeNs, heldWaitMs, 0}) {
    displayUp_ = true;
  }
  int64_t now = 0;
  std::vector<int> waits;        // the ms each wait was given
  std::vector<std::string> log;  // "hold", "give back", "present@MS", "resumed"
  int64_t resumeAt = 0;          // an event that asks to go on comes then
  int64_t volumeKeyAt = -1;      // and a volume key then (the level bar shows)

  void pause() {
    post(pauseKeyEvent(true, false));
    pump();
  }

  bool setMode(int, int, int, bool) override { return false; }
  int64_t nowNs() override { return now; }
  LocalTime localTime() override { return kDefaultStartTime; }
  AudioOpen openAudio(int, AudioCallback, void*) override { return AudioOpen::kNoDevice; }
  void closeAudio() override {}

 protected:
  void pumpSystem() override {}
  int64_t realNs() override { return now; }
  void sleepUntil(int64_t wakeNs) override { now = std::max(now, wakeNs); }
  void waitForEvents(int ms) override {
    waits.push_back(ms);
    // The wait ends at its timeout or at the next event, whichever is first.
    int64_t next = resumeAt;
    if (volumeKeyAt >= now && volumeKeyAt < next) next = volumeKeyAt;
    const int64_t end = ms == kNoTimeout ? next : std::min(next, now + ms * kNsPerMs);
    now = std::max(now, end);
    if (now == volumeKeyAt) {
      post(keyEvent(12, true, false, false));  // -: the volume a step down
      volumeKeyAt = -1;
    }
    if (now >= resumeAt || waits.size() > 100) post(clickEvent());
  }
  bool showPage(const uint32_t*) override {
    log.push_back("present@" + std::to_string(now / kNsPerMs));
    return true;
  }
  void toggleFullscreen() override {}
  void holdAudio(bool hold) override { log.push_back(hold ? "hold" : "give back"); }
  void lockDevice() override {}
  void unlockDevice() override {}
  void takeOutPause(int64_t) override { log.push_back("resumed"); }
};

TEST(Pause, HeldDeviceWaitsForEventsOrTheLevelBarsEnd) {
  struct Case {
    const char* what;
    int heldWaitMs;
    int64_t volumeKeyMs;     // -1: none; the level bar then shows for 1500 ms
    std::vector<int> waits;  // the first ones
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"no timeout, nothing shown",
       kNoTimeout,
       -1,
       {121, kNoTimeout},
       {"present@0", "hold", "give back", "resumed"}},
      {"no timeout, a volume key while paused",
       kNoTimeout,
       5000,
       {121, kNoTimeout, 1501, kNoTimeout},
       {"present@0", "hold", "present@5000", "present@6501", "give back", "resumed"}},
      // A bounded wait stays bounded, and the bar goes at its end there too.
      {"a bound of 250 ms, a volume key while paused",
       250,
       5000,
       {121, 250, 250},
       {"present@0", "hold", "present@5000", "present@6500", "give back", "resumed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    comfortStart(nullptr);
    FakeBackend b(c.heldWaitMs);
    b.resumeAt = 10000 * kNsPerMs;
    b.volumeKeyAt = c.volumeKeyMs < 0 ? -1 : c.volumeKeyMs * kNsPerMs;
    b.pause();
    EXPECT_FALSE(comfortPaused());
    ASSERT_GE(b.waits.size(), c.waits.size());
    EXPECT_EQ(std::vector<int>(b.waits.begin(), b.waits.begin() + long(c.waits.size())), c.waits);
    for (int ms : b.waits) EXPECT_TRUE(ms == c.heldWaitMs || ms <= 1501) << ms;
    EXPECT_EQ(b.log, c.log);
  }
  comfortStart(nullptr);
}

}  // namespace
