// The headless backend: keys and auto-repeat, the waits on the virtual clock,
// snapshots, the time limit, the trace, audio and local time.
#include <sys/mman.h>
#include <unistd.h>

#include <string_view>
#include <utility>

#include "harness.h"
#include "platform/base/calendar.h"

namespace {

bool sameTime(const LocalTime& a, const LocalTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second;
}

using Presses = std::vector<std::pair<int64_t, int>>;  // (ms, scan code) entering the buffer

std::vector<int> drain() {
  std::vector<int> keys;
  while (int k = takeKey()) keys.push_back(k);
  return keys;
}

// Steps the clock one millisecond at a time and notes every buffered key.
Presses pressesUntil(int64_t endMs) {
  Presses seen;
  for (int64_t t = 0; t <= endMs; ++t) {
    if (t > 0) sleepUnbroken(1);
    for (int k : drain()) seen.push_back({t, k});
  }
  return seen;
}

TEST(Keys, BufferKeepsTheNewestFifteenUnderAutoRepeat) {
  HeadlessOptions o = withKeys("0 down 57\n245 down 30\n246 up 30\n");
  o.repeatDelayMs = 100;
  o.repeatIntervalMs = 10;
  HeadlessRun run(o);
  sleepUnbroken(300);
  EXPECT_EQ(keysBuffered(), kKeyBufferSize);
  // Presses of 57 at 0 and 100, 110, ..., 300, and 30 at 245: the last 15.
  std::vector<int> expected(8, 57);
  expected.push_back(30);
  expected.insert(expected.end(), 6, 57);
  EXPECT_EQ(drain(), expected);
  EXPECT_EQ(takeKey(), 0);
  EXPECT_FALSE(keyFlag());
}

TEST(Keys, LongHoldsStayCheapAndScriptComesBeforeRepeatsOfTheSameMs) {
  HeadlessOptions o = withKeys("0 down 57\n499990 down 30\n499991 up 30\n");
  o.repeatDelayMs = 1;
  o.repeatIntervalMs = 1;
  o.untilMs = 1000000;
  HeadlessRun run(o);
  sleepUnbroken(500000);
  std::vector<int> expected(3, 57);  // repeats at 499987..499989
  expected.push_back(30);            // before the repeat due at 499990; none at its release
  expected.insert(expected.end(), 11, 57);
  EXPECT_EQ(drain(), expected);
}

TEST(Keys, TakeKeyGivesTheOldestAndAlwaysClearsTheFlag) {
  HeadlessOptions o = withKeys("0 down 30\n1 up 30\n2 down 31\n3 up 31\n");
  o.repeat = false;
  HeadlessRun run(o);
  EXPECT_TRUE(keyFlag());  // events at 0 apply as the backend is installed
  EXPECT_EQ(keyState(30), -1);
  sleepUnbroken(5);
  EXPECT_EQ(keyState(30), 0);
  EXPECT_EQ(takeKey(), 30);
  EXPECT_FALSE(keyFlag());
  EXPECT_EQ(takeKey(), 31);
  EXPECT_EQ(takeKey(), 0);
  EXPECT_FALSE(keyFlag());
}

TEST(Keys, RepeatSchedules) {
  struct Case {
    const char* keys;
    bool repeat;
    int delay, interval;
    int64_t until;
    Presses expected;
  };
  // clang-format off
  const Case cases[] = {
      {"0 down 57\n600 up 57", true, 500, 33, 700, {{0, 57}, {500, 57}, {533, 57}, {566, 57}, {599, 57}}},
      // No repeat in the millisecond of the release.
      {"0 down 57\n566 up 57", true, 500, 33, 700, {{0, 57}, {500, 57}, {533, 57}}},
      {"0 down 57\n600 up 57", false, 500, 33, 700, {{0, 57}}},
      // Each key on its own schedule, measured from its own press.
      {"0 down 30\n100 down 31\n320 up 30\n420 up 31", true, 200, 50, 500,
       {{0, 30}, {100, 31}, {200, 30}, {250, 30}, {300, 30}, {300, 31}, {350, 31}, {400, 31}}},
      // Repeats due in the same millisecond go in scan-code order, whatever
      // order the keys went down in.
      {"0 down 31\n50 down 30\n400 up 30\n400 up 31", true, 200, 50, 450,
       {{0, 31}, {50, 30}, {200, 31}, {250, 30}, {250, 31}, {300, 30}, {300, 31}, {350, 30},
        {350, 31}}},
      // A second press restarts the delay.
      {"0 down 57\n10 up 57\n20 down 57\n150 up 57", true, 100, 20, 200,
       {{0, 57}, {20, 57}, {120, 57}, {140, 57}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    HeadlessOptions o = withKeys(c.keys);
    o.repeat = c.repeat;
    o.repeatDelayMs = c.delay;
    o.repeatIntervalMs = c.interval;
    HeadlessRun run(o);
    EXPECT_EQ(pressesUntil(c.until), c.expected);
  }
}

TEST(Keys, ModifiersAloneOnlyChangeTheKeyState) {
  for (int code : {29, 42, 54, 56, 58, 69, 70}) {
    SCOPED_TRACE(code);
    HeadlessOptions o =
        withKeys("0 down " + std::to_string(code) + "\n50 up " + std::to_string(code));
    o.repeatDelayMs = 5;
    o.repeatIntervalMs = 1;
    HeadlessRun run(o);
    EXPECT_EQ(keyState(code), -1);
    sleepUnbroken(20);
    EXPECT_EQ(keyState(code), -1);
    EXPECT_FALSE(keyFlag());
    EXPECT_EQ(keysBuffered(), 0);
  }
}

TEST(Keys, FocusLossReleasesEveryKeyUntilPressedAgain) {
  HeadlessOptions o = withKeys("0 down 57\n0 down 75\n100 up 57\n200 down 57\n");
  o.repeat = false;
  HeadlessRun run(o);
  EXPECT_EQ(keyState(57), -1);
  EXPECT_EQ(keyState(75), -1);
  kitFocusLost();
  EXPECT_EQ(keyState(57), 0);
  EXPECT_EQ(keyState(75), 0);
  EXPECT_EQ(keysBuffered(), 2);  // the buffer is kept
  sleepUnbroken(200);
  EXPECT_EQ(keyState(57), -1);
  EXPECT_EQ(keyState(75), 0);
}

// Every wait begins at 7 ms, off the 50 ms grid, so the looks fall at
// 7, 57, 107, ...
TEST(Waits, LookAtTheFlagEveryFiftyMsFromTheirStart) {
  enum Kind { kSleep, kUnbroken, kWaitKey };
  struct Case {
    Kind kind;
    int ms;
    int64_t keyAt;  // -1: no key
    int64_t endsAt;
    bool flagAfter;
  };
  // clang-format off
  const Case cases[] = {
      {kSleep, 100, 56, 57, false},   // key at t + 49: ends at t + 50
      {kSleep, 100, 57, 57, false},   // key at a look: seen at once
      {kSleep, 100, 58, 107, false},  // the last look at t + D
      {kSleep, 99, 8, 106, true},     // under 100 ms: never cut
      {kSleep, 120, 118, 127, false},
      {kSleep, 120, -1, 127, false},
      {kSleep, 3000, 1000, 1007, false},
      {kSleep, 0, -1, 7, false},
      {kSleep, 100, 3, 7, false},         // flag set before the sleep began
      {kUnbroken, 300, 10, 307, true},
      {kUnbroken, 0, -1, 7, false},
      {kWaitKey, 0, 3, 7, false},         // key pressed before the wait began
      {kWaitKey, 0, 108, 157, false},
      {kWaitKey, 0, 5000, 5007, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "kind " << c.kind << " ms " << c.ms << " key at " << c.keyAt);
    HeadlessOptions o;
    if (c.keyAt >= 0)
      o.keys =
          script(std::to_string(c.keyAt) + " down 30\n" + std::to_string(c.keyAt + 1) + " up 30");
    HeadlessRun run(o);
    sleepUnbroken(7);
    // clang-format off
    switch (c.kind) {
      case kSleep: sleepMs(c.ms); break;
      case kUnbroken: sleepUnbroken(c.ms); break;
      case kWaitKey: waitKey(); break;
    }
    // clang-format on
    EXPECT_EQ(run.now(), c.endsAt);
    EXPECT_EQ(keyFlag(), c.flagAfter);
    // Waits and sleeps leave the key in the buffer.
    EXPECT_EQ(keysBuffered(), c.keyAt >= 0 && c.keyAt <= c.endsAt ? 1 : 0);
  }
}

TEST(Waits, WaitKeyOnlyEndsAtTheLimitWithoutKeys) {
  HeadlessOptions o;
  o.untilMs = 1000;
  HeadlessRun run(o);
  try {
    waitKey();
    FAIL() << "the wait ended without a key";
  } catch (const ProgramEnd& e) {
    EXPECT_TRUE(e.stopped);
    EXPECT_EQ(e.code, 0);
  }
  EXPECT_EQ(run.now(), 1000);
}

// ---- key script ---------------------------------------------------------------

TEST(KeyScript, ReadsEventsAndSkipsCommentsAndBlankLines) {
  std::vector<KeyScriptEvent> ev;
  std::string error;
  ASSERT_TRUE(parseKeyScript("# intro\n\n   \t\n0 down 57\n  # held\n0 down 1\r\n 40\tup  57 \n",
                             ev, error))
      << error;
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0].ms, 0);
  EXPECT_TRUE(ev[0].down);
  EXPECT_EQ(ev[0].scancode, 57);
  EXPECT_EQ(ev[1].scancode, 1);
  EXPECT_EQ(ev[2].ms, 40);
  EXPECT_FALSE(ev[2].down);
  ASSERT_TRUE(parseKeyScript("", ev, error));
  EXPECT_TRUE(ev.empty());
}

TEST(KeyScript, RepeatLinesAndHeaders) {
  struct Case {
    const char* text;
    KeyScriptHeader want;
  };
  const LocalTime start{2031, 7, 4, 9, 30, 5};
  // clang-format off
  const Case cases[] = {
      {"# comment\n#! start 2031-07-04 09:30:05\n#! repeat off\n", {true, start, true, false, 500, 33}},
      {"#!repeat 250,20\n", {false, {2026, 1, 1, 12, 0, 0}, true, true, 250, 20}},
      {"  #!  repeat 0,1\n#! repeat off\n", {false, {2026, 1, 1, 12, 0, 0}, true, false, 0, 1}},
      {"# ! repeat off\n", {}},  // a plain comment
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<KeyScriptEvent> ev;
    std::string error;
    KeyScriptHeader h;
    const std::string text =
        std::string(c.text) + "10 down 57\n10 repeat 57\n43 repeat 57\n50 up 57\n";
    ASSERT_TRUE(parseKeyScript(text, ev, error, &h)) << error;
    EXPECT_EQ(h.hasStart, c.want.hasStart);
    EXPECT_TRUE(sameTime(h.start, c.want.start));
    EXPECT_EQ(h.hasRepeat, c.want.hasRepeat);
    EXPECT_EQ(h.repeat, c.want.repeat);
    if (c.want.repeat) {
      EXPECT_EQ(h.repeatDelayMs, c.want.repeatDelayMs);
      EXPECT_EQ(h.repeatIntervalMs, c.want.repeatIntervalMs);
    }
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_FALSE(ev[0].repeat);
    EXPECT_TRUE(ev[1].repeat && ev[1].down);
    EXPECT_TRUE(ev[2].repeat && ev[2].ms == 43);
    EXPECT_FALSE(ev[3].down || ev[3].repeat);
  }
}

TEST(KeyScript, ErrorsNameTheLineAndTheFault) {
  // clang-format off
  struct Case { const char* text; const char* says; };
  const Case cases[] = {
      {"0 down 57\n5 down 57", "line 2: key 57 is already down"},
      {"0 up 57", "line 1: key 57 is not down"},
      {"0 down 57\n\n# c\n10 up 57\n20 up 57", "line 5: key 57 is not down"},
      {"10 down 57\n5 up 57", "line 2: time 5 is before"},
      {"0 down", "line 1: expected three words"},
      {"0 down 57 now", "line 1: expected three words"},
      {"x down 57", "line 1: \"x\" is not a time"},
      {"-1 down 57", "line 1: \"-1\" is not a time"},
      {"99999999999999999999999999 down 57", "line 1: \"99999999999999999999999999\" is not a time"},
      {"1e3 down 57", "line 1: \"1e3\" is not a time"},
      {"0 press 57", "line 1: \"press\" is neither"},
      {"0 DOWN 57", "line 1: \"DOWN\" is neither"},
      {"0 down 0", "line 1: \"0\" is not a scan code"},
      {"0 down 128", "line 1: \"128\" is not a scan code"},
      {"0 down 0x10", "line 1: \"0x10\" is not a scan code"},
      {"0 down +5", "line 1: \"+5\" is not a scan code"},
      {"0 repeat 57", "line 1: key 57 repeats but is not down"},
      {"0 down 57\n10 up 57\n20 repeat 57", "line 3: key 57 repeats but is not down"},
      {"0 down 57\n#! repeat off", "line 2: header lines (\"#!\") come before the first event"},
      {"#! speed 2", "line 1: unknown header line"},
      {"#!", "line 1: unknown header line"},
      {"#! repeat", "line 1: unknown header line"},
      {"#! start 2026-01-01", "line 1: unknown header line"},
      {"#! start 2026-02-30 10:00:00", "line 1: \"#! start\" needs a date and time"},
      {"#! repeat 500", "line 1: \"#! repeat\" needs off or DELAY,INTERVAL"},
      {"#! repeat 500,0", "line 1: \"#! repeat\" needs off or DELAY,INTERVAL"},
      {"#! repeat 5000000000,33", "line 1: \"#! repeat\" needs off or DELAY,INTERVAL"},
      // What the line holds is shown escaped, never as raw bytes.
      {"\xEF\xBB\xBF" "0 down 57", "line 1: \"\\xEF\\xBB\\xBF0\" is not a time"},
      {"0 do\rwn 57", "line 1: \"do\\rwn\" is neither"},
      {"0 down 5\x1B[2J", "line 1: \"5\\x1B[2J\" is not a scan code"},
      {"\r\r\n0 down 57", "line 1: expected three words"},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::vector<KeyScriptEvent> ev{{1, true, 2}};
    std::string error;
    EXPECT_FALSE(parseKeyScript(c.text, ev, error)) << c.text;
    EXPECT_EQ(error.rfind(c.says, 0), 0u) << c.text << " gave: " << error;
    EXPECT_EQ(ev.size(), 1u) << "the output is left alone on error";
  }
}

// 2^31 blank lines, then a bad one: its number needs more than 32 bits. The
// text is one 2 MiB page of newlines mapped 1024 times, then the bad line,
// so it takes 2 GiB of address space but not of memory.
TEST(KeyScript, LineNumbersGoBeyondThirtyOneBits) {
  constexpr size_t kChunk = size_t(2) << 20, kChunks = 1024;
  const std::string bad = "0 press 57\n";
  const int lines = memfd_create("newlines", 0), tail = memfd_create("tail", 0);
  ASSERT_GE(lines, 0);
  ASSERT_GE(tail, 0);
  const std::string newlines(kChunk, '\n');
  ASSERT_EQ(pwrite(lines, newlines.data(), kChunk, 0), static_cast<ssize_t>(kChunk));
  ASSERT_EQ(pwrite(tail, bad.data(), bad.size(), 0), static_cast<ssize_t>(bad.size()));
  const size_t total = kChunk * kChunks + 4096;
  auto* base = static_cast<char*>(
      mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
  ASSERT_NE(base, MAP_FAILED);
  bool mapped = true;
  for (size_t i = 0; i < kChunks && mapped; ++i) {
    mapped =
        mmap(base + i * kChunk, kChunk, PROT_READ, MAP_SHARED | MAP_FIXED, lines, 0) != MAP_FAILED;
  }
  mapped = mapped && mmap(base + kChunk * kChunks, 4096, PROT_READ, MAP_SHARED | MAP_FIXED, tail,
                          0) != MAP_FAILED;
  if (mapped) {
    std::vector<KeyScriptEvent> ev;
    std::string error;
    EXPECT_FALSE(parseKeyScript(std::string_view(base, kChunk * kChunks + bad.size()), ev, error));
    EXPECT_EQ(error.rfind("line 2147483649: \"press\" is neither", 0), 0u) << error;
  }
  munmap(base, total);
  close(lines);
  close(tail);
  ASSERT_TRUE(mapped);
}

// ---- snapshots, the time limit and the trace ------------------------------------

Image readBmp(const std::string& path) {
  Image img;
  EXPECT_TRUE(loadBmpFile(path, img)) << path;
  return img;
}

TEST(Snapshots, ShowThePageAsDrawnUpToTheirTime) {
  std::string dir = testing::TempDir();
  HeadlessOptions o;
  o.untilMs = 300;
  o.snaps = {{100, dir + "snap100.bmp"}, {150, dir + "snap150.bmp"}, {5000, dir + "snap5000.bmp"}};
  HeadlessRun run(o, true);
  openGameDisplay();
  fillBox(0, 0, 319, 239, 0xFF0000);
  sleepUnbroken(100);  // reaches 100 but does not pass it
  fillBox(0, 0, 319, 239, 0x00FF00);
  sleepUnbroken(50);
  fillBox(0, 0, 319, 239, 0x0000FF);
  putPixel(3, 4, 0x123456);
  bool stopped = false;
  try {
    sleepUnbroken(1000);
  } catch (const ProgramEnd& e) {
    stopped = e.stopped && e.code == 0;
  }
  EXPECT_TRUE(stopped);
  EXPECT_EQ(run.now(), 300);
  run.backend->finishStop();
  // clang-format off
  struct Expect { const char* file; uint32_t colour; };
  // clang-format on
  for (Expect e : {Expect{"snap100.bmp", 0x00FF00}, Expect{"snap150.bmp", 0x0000FF},
                   Expect{"snap5000.bmp", 0x0000FF}}) {
    SCOPED_TRACE(e.file);
    Image img = readBmp(dir + e.file);
    ASSERT_EQ(img.width, 320);
    ASSERT_EQ(img.height, 240);
    EXPECT_EQ(img.pixels[0], e.colour);
    EXPECT_EQ(img.pixels[239 * 320 + 319], e.colour);
  }
  EXPECT_EQ(readBmp(dir + "snap150.bmp").pixels[4 * 320 + 3], 0x123456u);
  std::string t = run.traceText();
  EXPECT_EQ(t.substr(t.rfind("{")), "{\"t\":300,\"ev\":\"stop\"}\n");
}

TEST(Trace, IsOneCompactObjectALineWithTheVirtualTime) {
  std::string dir = testing::TempDir();
  HeadlessOptions o;
  o.snaps = {{10000, dir + "atexit.bmp"}};
  HeadlessRun run(o, true);
  openGameDisplay();
  sleepUnbroken(250);
  clearScreen();
  setTextCursor(12, 20);
  printLine("GAME \"OVER\"");
  traceEvent("\"ev\":\"custom\",\"n\":1");
  run.backend->finishExit(0);
  EXPECT_EQ(run.traceText(),
            "{\"t\":0,\"ev\":\"mode\",\"w\":320,\"h\":240,\"pages\":2,\"fullscreen\":true}\n"
            "{\"t\":250,\"ev\":\"cls\"}\n"
            "{\"t\":250,\"ev\":\"print\",\"row\":12,\"col\":20,\"text\":\"GAME \\\"OVER\\\"\"}\n"
            "{\"t\":250,\"ev\":\"custom\",\"n\":1}\n"
            "{\"t\":250,\"ev\":\"exit\",\"code\":0}\n");
  EXPECT_EQ(readBmp(dir + "atexit.bmp").width, 320);
}

TEST(Trace, IsOffWithoutATraceFile) {
  HeadlessRun run;
  EXPECT_FALSE(traceEnabled());
  openGameDisplay();  // nothing to write to: no crash
  clearScreen();
}

// ---- audio ----------------------------------------------------------------------

struct Counter {
  int64_t frames = 0;
};

void countFrames(void* user, int16_t* out, int frames) {
  auto* c = static_cast<Counter*>(user);
  for (int i = 0; i < frames; ++i, ++c->frames) {
    out[2 * i] = static_cast<int16_t>(c->frames & 0x7FFF);
    out[2 * i + 1] = -1;
  }
}

TEST(Audio, FramesFollowTheVirtualClock) {
  HeadlessRun run;
  Counter counter;
  ASSERT_EQ(run.backend->openAudio(44100, countFrames, &counter), Backend::AudioOpen::kOpened);
  run.backend->recordAudio(true);
  for (int i = 0; i < 10; ++i) sleepUnbroken(1);
  EXPECT_EQ(counter.frames, 441);  // floor(10 * 44.1)
  sleepUnbroken(990);
  EXPECT_EQ(counter.frames, 44100);
  // clang-format off
  struct Span { int64_t from, to, first, count; };
  // clang-format on
  for (Span s : {Span{0, 1000, 0, 44100}, Span{3, 7, 132, 308 - 132}, Span{999, 2000, 44055, 45},
                 Span{5, 5, 0, 0}}) {
    std::vector<int16_t> got = run.backend->heard(s.from, s.to);
    ASSERT_EQ(int64_t(got.size()), 2 * s.count) << s.from << ".." << s.to;
    if (s.count > 0) {
      EXPECT_EQ(got[0], s.first & 0x7FFF);
      EXPECT_EQ(got[1], -1);
    }
  }
  run.backend->closeAudio();
  sleepUnbroken(100);
  EXPECT_EQ(counter.frames, 44100);
}

// ---- local time -------------------------------------------------------------------

TEST(LocalTimes, AddMillisecondsAcrossCalendarEdges) {
  // clang-format off
  struct Case { LocalTime start; int64_t ms; LocalTime expected; };
  // clang-format on
  const Case cases[] = {
      {{2026, 1, 1, 12, 0, 0}, 999, {2026, 1, 1, 12, 0, 0}},
      {{2026, 1, 1, 12, 0, 0}, 600000, {2026, 1, 1, 12, 10, 0}},
      {{1999, 12, 31, 23, 59, 59}, 1000, {2000, 1, 1, 0, 0, 0}},
      {{2000, 2, 28, 23, 59, 59}, 1000, {2000, 2, 29, 0, 0, 0}},
      {{1900, 2, 28, 23, 59, 59}, 1000, {1900, 3, 1, 0, 0, 0}},
      {{2024, 12, 31, 0, 0, 0}, 86400000, {2025, 1, 1, 0, 0, 0}},
      {{2026, 1, 1, 0, 0, 0}, 365LL * 86400000, {2027, 1, 1, 0, 0, 0}},
      {{2026, 3, 1, 0, 0, 0}, -1, {2026, 2, 28, 23, 59, 59}},
  };
  for (const Case& c : cases) {
    LocalTime got = addMilliseconds(c.start, c.ms);
    EXPECT_TRUE(sameTime(got, c.expected))
        << c.ms << " gave " << got.year << "-" << got.month << "-" << got.day << " " << got.hour
        << ":" << got.minute << ":" << got.second;
  }
}

TEST(LocalTimes, TheGameReadsStartPlusVirtualTime) {
  HeadlessOptions o;
  o.start = {2000, 2, 29, 23, 59, 58};
  HeadlessRun run(o);
  sleepUnbroken(2500);
  EXPECT_TRUE(sameTime(localTime(), {2000, 3, 1, 0, 0, 0}));
  EXPECT_EQ(monotonicMs(), 2500);
}

TEST(LocalTimes, ParseChecksTheCalendar) {
  // clang-format off
  struct Case { const char* text; bool ok; };
  const Case cases[] = {
      {"2026-01-01 12:00:00", true},  {"2000-02-29 23:59:59", true},  {"2024-12-31 00:00:00", true},
      {"1900-02-29 00:00:00", false}, {"2026-02-29 00:00:00", false}, {"2026-13-01 00:00:00", false},
      {"2026-00-10 00:00:00", false}, {"2026-04-31 10:00:00", false}, {"2026-01-00 10:00:00", false},
      {"2026-01-01 24:00:00", false}, {"2026-01-01 12:60:00", false}, {"2026-01-01 12:00:60", false},
      {"2026-1-01 12:00:00", false},  {"2026-01-01T12:00:00", false}, {"2026-01-01 12:00:00 ", false},
      {"", false},                    {"0000-01-01 00:00:00", false}, {"2026-01-01 +1:00:00", false},
  };
  // clang-format on
  for (const Case& c : cases) {
    LocalTime t{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(parseLocalTime(c.text, t), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_TRUE(sameTime(t, {1, 2, 3, 4, 5, 6})) << c.text;
    }
  }
  LocalTime t;
  ASSERT_TRUE(parseLocalTime("2000-02-29 23:59:58", t));
  EXPECT_TRUE(sameTime(t, {2000, 2, 29, 23, 59, 58}));
}

}  // namespace

TEST(KeyScript, HowARecordedRunEndedIsItsLastNote) {
  struct Case {
    const char* text;
    int64_t ms;
    bool closed;
    const char* how;
    int64_t until;
  };
  const Case cases[] = {
      {"10 down 57\n20 up 57\n", -1, false, "", -1},
      {"10 down 57\n# window closed at 900 (blueknight-sim: --until 899)\n", 900, true, "", 899},
      {"10 down 57\n# window closed at 0\n", 0, true, "", 0},
      {"10 down 57\n# ended by signal SIGSEGV at 1234 (blueknight-sim: --until 1234)\n", 1234,
       false, "signal SIGSEGV", 1234},
      {"# ended by an uncaught exception at 5\n\n# a comment after it\n", 5, false,
       "an uncaught exception", 5},
      // The last note counts; a note without digits, or an "ended by" without
      // " at ", is none.
      {"# window closed at 50\n60 down 57\n# ended by signal SIGBUS at 70\n", 70, false,
       "signal SIGBUS", 70},
      {"# window closed at soon\n", -1, false, "", -1},
      {"# ended by a mystery\n", -1, false, "", -1},
      {"  # window closed at 50\n", -1, false, "", -1},
  };
  for (const Case& c : cases) {
    const RunEndNote note = runEndNote(c.text);
    EXPECT_EQ(note.ms, c.ms) << c.text;
    if (note.ms < 0) continue;
    EXPECT_EQ(note.closed, c.closed) << c.text;
    EXPECT_EQ(note.how, c.how) << c.text;
    EXPECT_EQ(note.untilMs(), c.until) << c.text;
  }
}
