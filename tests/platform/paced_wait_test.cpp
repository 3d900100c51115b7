// A real display's wait on a clock of our own: it ends at its deadline in
// one sleep when nothing comes, wakes for an event, for a pending picture
// once its frame is due and for what it must look at, and never begins a
// present that would end past the deadline.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "platform/comfort/paced_wait.h"

namespace {

struct FakeDisplay {
  int64_t now = 0;
  bool pending = false;
  int64_t lastPresentNs = 0;
  int64_t frameNs = 16 * kNsPerMs;
  int64_t presentCostNs = 3 * kNsPerMs;
  std::vector<int64_t> presents;  // when each began
  std::vector<int64_t> sleeps;    // how long each was
  int64_t drawAt = -1;            // an event then: a picture is drawn
  int64_t lookEveryNs = 0;        // something that sends no event is looked at this often

  void wait(int64_t deadline) {
    pacedWaitUntil(
        deadline, {pending, lastPresentNs, frameNs, presentCostNs},
        [&] {
          if (drawAt >= 0 && now >= drawAt) pending = true, drawAt = -1;
        },
        [&] { return now; },
        [&] {
          if (!pending || now - lastPresentNs < frameNs) return;
          presents.push_back(now);
          now += presentCostNs;
          lastPresentNs = now;
          pending = false;
        },
        [&](int64_t wake) {
          // The event ends the sleep.
          if (drawAt > now && drawAt < wake) wake = drawAt;
          sleeps.push_back(wake - now);
          now = wake;
        },
        [&](int64_t at) { return lookEveryNs > 0 ? at + lookEveryNs : INT64_MAX; });
  }
};

TEST(PacedWait, EndsAtItsDeadlineInOneSleepOrShortOnesWhereItMustLook) {
  FakeDisplay d;
  d.wait(100 * kNsPerMs);
  EXPECT_EQ(d.now, 100 * kNsPerMs);
  EXPECT_TRUE(d.presents.empty());
  EXPECT_EQ(d.sleeps, std::vector<int64_t>{100 * kNsPerMs});
  d.wait(50 * kNsPerMs);  // a deadline gone by: no sleep at all
  EXPECT_EQ(d.now, 100 * kNsPerMs);
  EXPECT_EQ(d.sleeps.size(), 1u);
  d.sleeps.clear();
  d.lookEveryNs = kPacedSliceNs;  // a pad that sends no events
  d.wait(110 * kNsPerMs);
  EXPECT_EQ(d.now, 110 * kNsPerMs);
  EXPECT_EQ(d.sleeps.size(), 3u);
  for (int64_t s : d.sleeps) {
    EXPECT_GT(s, 0);
    EXPECT_LE(s, kPacedSliceNs);
  }
}

TEST(PacedWait, APendingPictureGoesOutWhenItsFrameIsDue) {
  FakeDisplay d;
  d.lastPresentNs = 1 * kNsPerMs;
  d.pending = true;  // due at 17 ms, between two slices
  d.wait(40 * kNsPerMs);
  ASSERT_EQ(d.presents.size(), 1u);
  EXPECT_EQ(d.presents[0], 17 * kNsPerMs);
  EXPECT_EQ(d.now, 40 * kNsPerMs);
}

TEST(PacedWait, NoPresentThatWouldEndPastTheDeadline) {
  // Due at 16 ms, a present taking 3 ms: a wait to 18 ms leaves it pending,
  // and the next wait shows it at once.
  FakeDisplay d;
  d.pending = true;
  d.wait(18 * kNsPerMs);
  EXPECT_TRUE(d.presents.empty());
  EXPECT_EQ(d.now, 18 * kNsPerMs);
  // A picture drawn during that wait is due a frame after the present ended.
  d.drawAt = 30 * kNsPerMs;
  d.wait(60 * kNsPerMs);
  ASSERT_EQ(d.presents.size(), 2u);
  EXPECT_EQ(d.presents[0], 18 * kNsPerMs);
  EXPECT_EQ(d.presents[1], 37 * kNsPerMs);
}

}  // namespace
