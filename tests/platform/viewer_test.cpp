// The replay viewer's state: what each of its actions does from a given
// state at a given designed time (the speed, the pause and its steps, the
// seek's target and whether the game must run again from its start), its
// keys and pad buttons, and the clock its overlay shows. The viewed game
// itself is tested in tests/game/session_test.cpp (the headless backend)
// and tests/realgame/viewer.sh (a real window).
#include <gtest/gtest.h>

#include <vector>

#include "platform/comfort/viewer.h"

namespace {

using A = ViewerAction;

struct Case {
  const char* what;
  ViewerState from;
  std::vector<A> actions;
  int64_t nowMs;
  ViewerState want;
};

// ViewerState{speed, paused, steps, seekToMs, rerun}
// clang-format off
const Case kCases[] = {
    {"faster doubles", {}, {A::kFaster}, 0, {2, false, 0, -1, false}},
    {"faster stops at 8", {}, {A::kFaster, A::kFaster, A::kFaster, A::kFaster}, 0, {8, false, 0, -1, false}},
    {"slower halves", {8, false, 0, -1, false}, {A::kSlower}, 0, {4, false, 0, -1, false}},
    {"slower stops at 1", {2, false, 0, -1, false}, {A::kSlower, A::kSlower}, 0, {1, false, 0, -1, false}},
    {"pause pauses", {}, {A::kPause}, 5000, {1, true, 0, -1, false}},
    {"pause again plays on, its steps forgotten", {1, true, 2, -1, false}, {A::kPause}, 5000, {1, false, 0, -1, false}},
    {"the speed stays over a pause", {4, false, 0, -1, false}, {A::kPause, A::kPause}, 0, {4, false, 0, -1, false}},
    {"a step while playing pauses", {}, {A::kStep}, 5000, {1, true, 0, -1, false}},
    {"steps while paused add up", {1, true, 0, -1, false}, {A::kStep, A::kStep, A::kStep}, 5000, {1, true, 3, -1, false}},
    {"on: ten seconds ahead, no rerun", {}, {A::kOn}, 5000, {1, false, 0, 15000, false}},
    {"on twice: twenty", {}, {A::kOn, A::kOn}, 5000, {1, false, 0, 25000, false}},
    {"back: ten seconds behind, a rerun", {}, {A::kBack}, 25000, {1, false, 0, 15000, true}},
    {"back near the start: to 0", {}, {A::kBack}, 4000, {1, false, 0, 0, true}},
    {"back at 0: nothing to run again", {}, {A::kBack}, 0, {1, false, 0, 0, false}},
    {"back then on: where it was, no rerun", {}, {A::kBack, A::kOn}, 25000, {1, false, 0, 25000, false}},
    {"on then back: where it was", {}, {A::kOn, A::kBack}, 25000, {1, false, 0, 25000, false}},
    {"back from a pending target, still ahead", {1, false, 0, 40000, false}, {A::kBack}, 25000, {1, false, 0, 30000, false}},
    {"back while a rerun runs: from its target", {1, false, 0, 15000, false}, {A::kBack}, 3000, {1, false, 0, 5000, false}},
    {"back while a rerun runs, behind it", {1, false, 0, 15000, false}, {A::kBack, A::kBack}, 3000, {1, false, 0, 0, true}},
    {"restart: to 0, a rerun", {4, false, 0, -1, false}, {A::kRestart}, 9000, {4, false, 0, 0, true}},
    {"restart keeps the pause, drops the steps", {1, true, 2, -1, false}, {A::kRestart}, 9000, {1, true, 0, 0, true}},
    {"a seek drops the steps", {1, true, 3, -1, false}, {A::kOn}, 9000, {1, true, 0, 19000, false}},
    {"nothing does nothing", {2, true, 1, 300, true}, {A::kNone}, 9000, {2, true, 1, 300, true}},
};
// clang-format on

TEST(ViewerState, EachActionFromEachState) {
  for (const Case& c : kCases) {
    ViewerState s = c.from;
    for (A a : c.actions) viewerAct(s, a, c.nowMs);
    EXPECT_EQ(s.speed, c.want.speed) << c.what;
    EXPECT_EQ(s.paused, c.want.paused) << c.what;
    EXPECT_EQ(s.steps, c.want.steps) << c.what;
    EXPECT_EQ(s.seekToMs, c.want.seekToMs) << c.what;
    EXPECT_EQ(s.rerun, c.want.rerun) << c.what;
  }
}

// The keys a replay never needs (it hears no key of the player), none of
// the platform's; the pad's buttons likewise, Start left to the pause.
TEST(ViewerKeys, KeysAndButtons) {
  const struct {
    int code;
    A action;
  } keys[] = {{57, A::kPause}, {52, A::kStep}, {72, A::kFaster},  {80, A::kSlower},
              {75, A::kBack},  {77, A::kOn},   {19, A::kRestart}, {25, A::kNone},
              {50, A::kNone},  {1, A::kNone},  {16, A::kNone},    {88, A::kNone}};
  for (const auto& k : keys) EXPECT_EQ(viewerActionOfKey(k.code), k.action) << k.code;
  const struct {
    PadButton button;
    A action;
  } pads[] = {
      {PadButton::kA, A::kPause},     {PadButton::kX, A::kStep},    {PadButton::kUp, A::kFaster},
      {PadButton::kDown, A::kSlower}, {PadButton::kLeft, A::kBack}, {PadButton::kRight, A::kOn},
      {PadButton::kLB, A::kBack},     {PadButton::kRB, A::kOn},     {PadButton::kY, A::kRestart},
      {PadButton::kStart, A::kNone},  {PadButton::kB, A::kNone},    {PadButton::kOther, A::kNone}};
  for (const auto& p : pads) EXPECT_EQ(viewerActionOfPad(p.button), p.action) << int(p.button);
  // Held, a seek and a step go on; the pause and the speed act once a press.
  EXPECT_TRUE(viewerActionRepeats(A::kBack));
  EXPECT_TRUE(viewerActionRepeats(A::kOn));
  EXPECT_TRUE(viewerActionRepeats(A::kStep));
  EXPECT_FALSE(viewerActionRepeats(A::kPause));
  EXPECT_FALSE(viewerActionRepeats(A::kFaster));
  EXPECT_FALSE(viewerActionRepeats(A::kRestart));
}

// No replay viewed: the viewer takes nothing and shows nothing.
TEST(ViewerKeys, NothingWithoutAViewedReplay) {
  EXPECT_FALSE(viewerOn());
  EXPECT_FALSE(viewerTakesKey(57, true, false, 0));
  EXPECT_FALSE(viewerTakesPadButton(PadButton::kA, true, 0));
  EXPECT_EQ(viewerOverlayLine(0), "");
  EXPECT_EQ(viewerOverlayChangesAt(0), -1);
}

TEST(ViewerClock, MinutesSecondsTenths) {
  EXPECT_EQ(viewerClock(0, true), "0:00.0");
  EXPECT_EQ(viewerClock(9999, true), "0:09.9");
  EXPECT_EQ(viewerClock(61050, true), "1:01.0");
  EXPECT_EQ(viewerClock(34290, false), "0:34");
  EXPECT_EQ(viewerClock(600000, false), "10:00");
}

}  // namespace
