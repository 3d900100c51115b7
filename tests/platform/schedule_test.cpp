// Sleeps on a real clock: back-to-back sleeps keep one schedule, so a timer
// that wakes late or the drawing between two sleeps does not add up over
// thousands of them; a long gap or a sleep of 0 starts the schedule anew.
#include <gtest/gtest.h>

#include "platform/backend.h"
#include "platform/kit.h"

namespace {

constexpr int64_t kMs = 1000000;

// A clock that only moves when told: every wait wakes `lateNs` after its
// deadline, as a real timer does.
class LateClock : public Backend {
 public:
  explicit LateClock(int64_t lateNs) : lateNs_(lateNs) {}
  bool setMode(int, int, int, bool) override { return false; }
  int64_t nowNs() override { return now; }
  void waitUntil(int64_t deadlineNs) override {
    if (deadlineNs > now) now = deadlineNs + lateNs_;
  }
  void yield() override {}
  void pollInput() override {}
  LocalTime localTime() override { return {2026, 1, 1, 12, 0, 0}; }
  bool openAudio(int, AudioCallback, void*) override { return false; }
  void lockAudio() override {}
  void unlockAudio() override {}
  void closeAudio() override {}

  int64_t now = 0;

 private:
  int64_t lateNs_;
};

struct ScheduleCase {
  const char* name;
  int64_t lateNs;       // how late each wait wakes
  int64_t workNs;       // time spent between two sleeps
  bool yieldBetween;    // a sleep of 0 after the work, as in a bullet's flight
  int64_t expectedTotalNs;  // after 2000 sleeps of 50 ms
};

class Schedule : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(Schedule, ThousandsOfSleepsAddUpAsDesigned) {
  const ScheduleCase& c = GetParam();
  LateClock clock(c.lateNs);
  installBackend(&clock);
  constexpr int kSleeps = 2000;
  for (int i = 0; i < kSleeps; ++i) {
    clock.now += c.workNs;
    if (c.yieldBetween) sleepUnbroken(0);
    sleepUnbroken(50);
  }
  EXPECT_EQ(clock.now, c.expectedTotalNs);
  installBackend(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Kit, Schedule,
    ::testing::Values(
        // Only the last wait's lateness is left over.
        ScheduleCase{"late_timer", 1 * kMs, 0, false, 100001 * kMs},
        // Only the work before the first sleep counts.
        ScheduleCase{"drawing_between", 100000, 3 * kMs, false, 100003 * kMs + 100000},
        // A gap past the schedule's reach counts in full.
        ScheduleCase{"long_gap", 0, 30 * kMs, false, 2000 * 80 * kMs},
        // Work after a sleep of 0 is the bullet's busy pause: it counts.
        ScheduleCase{"yield_between", 0, 3 * kMs, true, 2000 * 53 * kMs}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Schedule, BreakableSleepsLookOnTheSameSchedule) {
  LateClock clock(2 * kMs);
  installBackend(&clock);
  sleepUnbroken(50);                 // ends at 52 ms
  sleepMs(150);                      // counts from 50: looks at 100, 150, ends at 200 (+2)
  EXPECT_EQ(clock.now, 202 * kMs);
  installBackend(nullptr);
}

}  // namespace
