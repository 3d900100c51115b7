// The Windows backend's XInput pads, table-tested here: states of the four
// slots as XInputGetState would give them go in, their events are taken as
// the real display takes them, the kit's keys come out.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <vector>

#include "platform/comfort/gamepad.h"
#include "platform/comfort/real_display.h"
#include "platform/session/keyscript.h"
#include "platform/win32/pads.h"
#include "tests/platform/harness.h"
#include "tests/platform/pad_keys.h"

namespace {

// The four slots as the fake XInput has them, and how often each was asked.
struct FakeXInput {
  std::array<std::optional<XPadState>, kXPadSlots> pads;
  std::array<int, kXPadSlots> reads{};
  uint32_t packet = 0;
  void set(int slot, uint16_t buttons, int16_t x = 0, int16_t y = 0) {
    pads[size_t(slot)] = XPadState{++packet, buttons, x, y};
  }
  XPadRead reader() {
    return [this](int slot, XPadState& s) {
      ++reads[size_t(slot)];
      if (!pads[size_t(slot)]) return false;
      s = *pads[size_t(slot)];
      return true;
    };
  }
};

// The game playing, paused, or the window without the focus.
enum class Mode { kPlay, kPaused, kNoFocus };

class XInputPads : public ::testing::Test {
 protected:
  // One poll, its events taken as the real display takes them, then the
  // held keys' repeats, as the display's pump has them unless paused. True
  // when Start asked for the pause or for its end.
  bool pollPads(int64_t at, Mode mode = Mode::kPlay) {
    bool start = false;
    xpadPoll(pads, at, x.reader(), [&](const SystemEvent& e) {
      const bool asked =
          takePadEvent(e, mode == Mode::kPaused, mode != Mode::kNoFocus) != PlatformKey::kNone;
      start = asked || start;
    });
    if (mode != Mode::kPaused) padRepeats(at);
    return start;
  }
  void TearDown() override {
    for (int slot = 0; slot < kXPadSlots; ++slot) padRemoved(slot);
  }
  HeadlessRun run;
  KeyLog log;  // the presses of a step of a second, whose held keys repeat
  FakeXInput x;
  XPads pads;
  int64_t now = 0;
};

// One poll: a slot's new state (or its pad gone), then the keys held, the
// keys that entered the buffer, and whether Start asked for the pause.
struct Step {
  const char* what;
  int slot;
  bool plugged;
  uint16_t buttons;
  int16_t x, y;
  std::vector<int> held, buffered;
  Mode mode = Mode::kPlay;
  bool start = false;
};

TEST_F(XInputPads, StatesGiveTheKeysOfTheSdlPads) {
  // clang-format off
  const Step steps[] = {
      {"A", 0, true, kXPadA, 0, 0, {kKeySpace}, {kKeySpace}},
      {"A up, X", 0, true, kXPadX, 0, 0, {kKeyK}, {kKeyK}},
      {"Y and B together", 0, true, kXPadY | kXPadB, 0, 0, {kKeyW, kKeyEsc}, {kKeyEsc, kKeyW}},
      {"Back", 0, true, kXPadBack, 0, 0, {kKeyQ}, {kKeyQ}},
      {"a shoulder: any key", 0, true, kXPadLeftShoulder, 0, 0, {kEnter}, {kEnter}},
      {"the other shoulder too: Enter held once", 0, true, kXPadLeftShoulder | kXPadRightShoulder, 0, 0,
       {kEnter}, {}},
      {"one shoulder let go: the other still holds Enter", 0, true, kXPadRightShoulder, 0, 0, {kEnter}, {}},
      {"a thumb button alone: Enter again", 0, true, kXPadRightThumb, 0, 0, {kEnter}, {kEnter}},
      {"all let go", 0, true, 0, 0, 0, {}, {}},
      {"Start: the pause, no key", 0, true, kXPadStart, 0, 0, {}, {}, Mode::kPlay, true},
      {"Start held on", 0, true, kXPadStart, 0, 0, {}, {}},
      {"d-pad up", 0, true, kXPadUp, 0, 0, {kKeyUp}, {kKeyUp}},
      {"stick up as well (y grows upwards)", 0, true, kXPadUp, 0, 30000, {kKeyUp}, {}},
      {"d-pad let go, stick still up", 0, true, 0, 0, 30000, {kKeyUp}, {}},
      {"stick back", 0, true, 0, 0, 0, {}, {}},
      {"stick down to the end", 0, true, 0, 0, -32768, {kKeyDown}, {kKeyDown}},
      {"stick back again", 0, true, 0, 0, 0, {}, {}},
      {"d-pad right and left", 0, true, kXPadLeft | kXPadRight, 0, 0, {kKeyLeft, kKeyRight},
       {kKeyLeft, kKeyRight}},
      {"d-pad let go", 0, true, 0, 0, 0, {}, {}},
      {"stick in the dead zone", 0, true, 0, 9000, 0, {}, {}},
      {"stick right", 0, true, 0, 20000, 0, {kKeyRight}, {kKeyRight}},
      {"stick eased, not yet let go", 0, true, 0, 12000, 0, {kKeyRight}, {}},
      {"stick into the dead zone", 0, true, 0, 4000, 0, {}, {}},
      {"stick just short of a press", 0, true, 0, 16000, 0, {}, {}},
      {"stick left", 0, true, 0, -32768, 0, {kKeyLeft}, {kKeyLeft}},
      {"stick straight over to right", 0, true, 0, 32767, 0, {kKeyRight}, {kKeyRight}},
      {"a second pad holds right too", 1, true, kXPadRight, 0, 0, {kKeyRight}, {}},
      {"the first lets go: the second still holds", 0, true, 0, 0, 0, {kKeyRight}, {}},
      {"the second pad presses A", 1, true, kXPadRight | kXPadA, 0, 0, {kKeySpace, kKeyRight},
       {kKeySpace}},
      {"the second pad unplugged: all it held let go", 1, false, 0, 0, 0, {}, {}},
      {"plugged in again holding Y", 1, true, kXPadY, 0, 0, {kKeyW}, {kKeyW}},
      {"paused: buttons pass by", 1, true, kXPadY | kXPadA, 0, 30000, {kKeyW}, {}, Mode::kPaused},
      {"paused: Start goes on", 1, true, kXPadY | kXPadA | kXPadStart, 0, 30000, {kKeyW}, {},
       Mode::kPaused, true},
      {"playing: A held through the pause counts only anew", 1, true, kXPadY | kXPadA, 0, 30000, {kKeyW},
       {}},
      {"the stick as well, until it moves", 1, true, kXPadY, 0, 31000, {kKeyW, kKeyUp}, {kKeyUp}},
      {"no focus: nothing passes, Start neither", 1, true, kXPadStart | kXPadB, 0, 0, {kKeyW, kKeyUp}, {},
       Mode::kNoFocus},
      {"a pad in the fourth slot", 3, true, kXPadX, 0, 0, {kKeyK, kKeyW, kKeyUp}, {kKeyK}},
      {"unplugged", 3, false, 0, 0, 0, {kKeyW, kKeyUp}, {}},
  };
  // clang-format on
  for (const Step& s : steps) {
    if (s.plugged) x.set(s.slot, s.buttons, s.x, s.y);
    else x.pads[size_t(s.slot)].reset();
    now += kXPadProbeNs;  // every slot due, one probed a poll
    bool start = false;
    for (int i = 0; i < kXPadSlots; ++i) start = pollPads(now, s.mode) || start;
    EXPECT_EQ(start, s.start) << s.what;
    EXPECT_EQ(held(), s.held) << s.what;
    EXPECT_EQ(log.takePresses(), s.buffered) << s.what;
  }
}

// A held key repeats as a held key of the keyboard does: the first repeat
// the delay after the press, then one an interval, by the clock the polls
// are given; a key held twice over repeats once; after a stall no more come
// at once than the key buffer holds; a pause (every pad let go) ends them.
TEST_F(XInputPads, HeldKeysRepeatAsTheKeyboardsDo) {
  constexpr int d = kDefaultRepeatDelayMs, i = kDefaultRepeatIntervalMs;
  struct RepeatStep {
    const char* what;
    int64_t ms;
    bool change;
    uint16_t buttons;
    int16_t x;
    std::vector<int> presses;
    std::map<int, int> repeats;  // code -> how many since the last step
    Mode mode = Mode::kPlay;
    bool releaseAll = false;
  };
  // clang-format off
  const RepeatStep steps[] = {
      {"A pressed", 0, true, kXPadA, 0, {kKeySpace}, {}},
      {"held, short of the delay", d - 1, false, 0, 0, {}, {}},
      {"the delay: its first repeat", d, false, 0, 0, {}, {{kKeySpace, 1}}},
      {"two intervals on", d + 2 * i, false, 0, 0, {}, {{kKeySpace, 2}}},
      {"A let go, the stick right", d + 2 * i + 1, true, 0, 20000, {kKeyRight}, {}},
      {"nothing before its own delay", 2 * d + 2 * i, false, 0, 0, {}, {}},
      {"its first repeat", 2 * d + 2 * i + 1, false, 0, 0, {}, {{kKeyRight, 1}}},
      {"the d-pad holds right too", 2 * d + 2 * i + 1, true, kXPadRight, 20000, {}, {}},
      {"held twice, it repeats once", 2 * d + 3 * i + 1, false, 0, 0, {}, {{kKeyRight, 1}}},
      {"the stick back, the d-pad still right, up pressed", 2 * d + 3 * i + 1, true, kXPadRight | kXPadUp, 0,
       {kKeyUp}, {}},
      {"both repeat, each on its own", 3 * d + 3 * i + 1, false, 0, 0, {},
       {{kKeyRight, d / i}, {kKeyUp, 1}}},
      {"a stall of ten seconds: no more than the buffer holds", 3 * d + 3 * i + 1 + 10000, false, 0, 0, {},
       {{kKeyRight, kKeyBufferSize}, {kKeyUp, kKeyBufferSize}}},
      {"paused: every pad let go", 3 * d + 3 * i + 1 + 10000, false, 0, 0, {}, {}, Mode::kPaused, true},
      {"while paused nothing repeats", 3 * d + 3 * i + 1 + 12000, false, 0, 0, {}, {}, Mode::kPaused},
      {"playing on, still held: no repeats", 3 * d + 3 * i + 1 + 14000, false, 0, 0, {}, {}},
      {"let go", 3 * d + 3 * i + 1 + 14000, true, 0, 0, {}, {}},
      {"pressed anew", 3 * d + 3 * i + 1 + 14000, true, kXPadUp, 0, {kKeyUp}, {}},
      {"repeats again", 4 * d + 3 * i + 1 + 14000, false, 0, 0, {}, {{kKeyUp, 1}}},
  };
  // clang-format on
  for (const RepeatStep& s : steps) {
    if (s.releaseAll) padReleaseAll();
    if (s.change) x.set(0, s.buttons, s.x, 0);
    pollPads(s.ms * kNsPerMs, s.mode);
    std::map<int, int> repeats;
    for (int code : log.repeats) ++repeats[code];
    EXPECT_EQ(repeats, s.repeats) << s.what;
    EXPECT_EQ(log.takePresses(), s.presses) << s.what;
  }
}

// A poll that finds the same packet changes nothing, whatever else differs.
TEST_F(XInputPads, TheSamePacketIsNoNews) {
  x.set(0, kXPadA);
  pollPads(now);
  x.pads[0]->buttons = 0;
  pollPads(now);
  EXPECT_EQ(held(), std::vector<int>{kKeySpace});
}

// Connected slots are read at every poll, empty ones once a second, one
// at a poll; a pad pulled out leaves its slot to the probe.
TEST_F(XInputPads, EmptySlotsAreProbedOnceASecond) {
  x.set(2, 0);
  const int64_t frame = 16 * kNsPerMs;
  const auto poll = [&](int frames) {
    for (int i = 0; i < frames; ++i, now += frame) pollPads(now);
  };
  using Reads = std::array<int, kXPadSlots>;
  poll(2);
  EXPECT_EQ(x.reads, (Reads{1, 1, 0, 0}));
  EXPECT_FALSE(xpadAnyConnected(pads));
  poll(1);  // the pad in slot 2 found
  EXPECT_TRUE(xpadAnyConnected(pads));
  // 62 frames span 0.98 s: one probe of each empty slot, from one frame to the next.
  poll(59);
  EXPECT_EQ(x.reads, (Reads{1, 1, 60, 1}));
  poll(4);  // 0.99 to 1.04 s: slots 0 and 1 due again, a second after their probes
  EXPECT_EQ(x.reads, (Reads{2, 2, 64, 1}));
  poll(1);
  EXPECT_EQ(x.reads, (Reads{2, 2, 65, 2}));

  x.pads[2].reset();
  x.set(0, kXPadA);  // plugged in meanwhile: found at its next probe, at 2.008 s
  poll(1);
  EXPECT_FALSE(xpadAnyConnected(pads));
  EXPECT_EQ(held(), std::vector<int>{});
  poll(58);  // to 2.0 s
  EXPECT_EQ(x.reads, (Reads{2, 2, 66, 2}));
  EXPECT_EQ(held(), std::vector<int>{});
  poll(1);
  EXPECT_EQ(x.reads, (Reads{3, 2, 66, 2}));
  EXPECT_EQ(held(), std::vector<int>{kKeySpace});
  poll(1);  // read again, and slot 1 probed
  EXPECT_EQ(x.reads, (Reads{4, 3, 66, 2}));
}

// A lost focus lets go of everything; a button still held counts once
// pressed anew, and its release takes nothing from the buttons pressed since.
TEST_F(XInputPads, ReleasingAllWaitsForFreshPresses) {
  x.set(0, kXPadA, 20000, 0);
  pollPads(now);
  EXPECT_EQ(held(), (std::vector<int>{kKeySpace, kKeyRight}));
  padReleaseAll();
  EXPECT_EQ(held(), std::vector<int>{});
  x.set(0, kXPadA, 20000, 0);  // a new packet, nothing moved
  pollPads(now);
  EXPECT_EQ(held(), std::vector<int>{});
  x.set(0, 0, 20000, 0);
  pollPads(now);
  x.set(0, kXPadA, 21000, 0);
  pollPads(now);
  EXPECT_EQ(held(), (std::vector<int>{kKeySpace, kKeyRight}));
  // A shoulder held through it is no longer one of those holding Enter.
  x.set(0, kXPadLeftShoulder, 0, 0);
  pollPads(now);
  padReleaseAll();
  x.set(0, kXPadLeftShoulder | kXPadRightShoulder, 0, 0);
  pollPads(now);
  EXPECT_EQ(held(), std::vector<int>{kEnter});
  x.set(0, kXPadRightShoulder, 0, 0);
  pollPads(now);
  EXPECT_EQ(held(), std::vector<int>{kEnter});
  x.set(0, 0, 0, 0);
  pollPads(now);
  EXPECT_EQ(held(), std::vector<int>{});
}

}  // namespace
