// The simulator's command line: what each option sets, and that every bad
// option or value is refused with a message that names it.
#include <gtest/gtest.h>

#include "tools/sim/sim_options.h"

namespace {

struct GoodCase {
  std::vector<std::string> args;
  bool (*check)(const SimConfig&);
};

TEST(SimOptions, GoodCommandLinesSetWhatTheyName) {
  // clang-format off
  const GoodCase cases[] = {
      {{}, [](const SimConfig& c) {
         const HeadlessOptions& h = c.headless;
         return c.dir.empty() && c.keysPath.empty() && c.tracePath.empty() &&
                h.untilMs == 600000 && h.repeat && h.repeatDelayMs == 500 &&
                h.repeatIntervalMs == 33 && h.start.year == 2026 && h.start.hour == 12 &&
                h.snaps.empty();
       }},
      {{"--dir", "assets", "--keys", "-", "--trace", "-"},
       [](const SimConfig& c) { return c.dir == "assets" && c.keysPath == "-" && c.tracePath == "-"; }},
      {{"--until", "0"}, [](const SimConfig& c) { return c.headless.untilMs == 0; }},
      {{"--until", "90000"}, [](const SimConfig& c) { return c.headless.untilMs == 90000; }},
      // The last millisecond after which the longest sleep still fits the clock.
      {{"--until", "9000000000000"},
       [](const SimConfig& c) { return c.headless.untilMs == 9000000000000; }},
      {{"--repeat", "off"}, [](const SimConfig& c) { return !c.headless.repeat; }},
      {{"--repeat", "off", "--repeat", "250,1"}, [](const SimConfig& c) {
         return c.headless.repeat && c.headless.repeatDelayMs == 250 && c.headless.repeatIntervalMs == 1;
       }},
      {{"--start", "2000-02-29 23:59:58"}, [](const SimConfig& c) {
         const LocalTime& t = c.headless.start;
         return t.year == 2000 && t.month == 2 && t.day == 29 && t.hour == 23 && t.minute == 59 &&
                t.second == 58;
       }},
      {{"--snap", "100:a.bmp", "--snap", "0:dir/B.BMP"}, [](const SimConfig& c) {
         const auto& s = c.headless.snaps;
         return s.size() == 2 && s[0].ms == 100 && s[0].path == "a.bmp" && s[1].ms == 0 &&
                s[1].path == "dir/B.BMP";
       }},
      {{"--batch", "games.txt", "--until", "9000"}, [](const SimConfig& c) {
         return c.batchPath == "games.txt" && c.headless.untilMs == 9000;
       }},
      // A link's text is no file's name: --keys keeps its meaning.
      {{"--link", "https://example.org/bk/#bk1.3.0.AAA"},
       [](const SimConfig& c) { return c.link == "https://example.org/bk/#bk1.3.0.AAA" && c.keysPath.empty(); }},
      {{"--keys", "bk1.keys"}, [](const SimConfig& c) { return c.keysPath == "bk1.keys" && c.link.empty(); }},
  };
  // clang-format on
  for (const GoodCase& c : cases) {
    SimConfig cfg;
    std::string error;
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    ASSERT_TRUE(parseSimArgs(c.args, cfg, error)) << joined << ": " << error;
    EXPECT_TRUE(c.check(cfg)) << joined;
  }
}

TEST(SimOptions, BadCommandLinesAreRefusedNamingTheCulprit) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"--link", "game.keys"}, "--link"},
      {{"--link", "bk1.3.0.AAA", "--keys", "a.keys"}, "--keys"},
      {{"--link", "bk1.3.0.AAA", "--batch", "games.txt"}, "--batch"},
      {{"game.keys"}, "game.keys"},
      {{"--until"}, "--until"},
      {{"--until", "-5"}, "--until"},
      {{"--until", "12x"}, "12x"},
      {{"--until", ""}, "--until"},
      {{"--until", "99999999999999999999"}, "--until"},
      // Past the nanosecond clock's reach (about 292 years) sleeps stop moving it.
      {{"--until", "9000000000001"}, "9000000000001"},
      {{"--until", "31536000000000"}, "31536000000000"},
      {{"--snap", "9000000000001:late.bmp"}, "--snap"},
      {{"--repeat", "500"}, "--repeat"},
      {{"--repeat", "500,0"}, "500,0"},
      {{"--repeat", "a,b"}, "--repeat"},
      {{"--repeat", "500,33,1"}, "--repeat"},
      {{"--start", "2026-01-01"}, "--start"},
      {{"--start", "2026-13-01 00:00:00"}, "--start"},
      {{"--snap", "picture.bmp"}, "--snap"},
      {{"--snap", "100:picture.png"}, "picture.png"},
      {{"--snap", "x:picture.bmp"}, "--snap"},
      {{"--keys", ""}, "--keys"},
      {{"--batch", ""}, "--batch"},
      {{"--batch"}, "--batch"},
      {{"--dir"}, "--dir"},
  };
  for (const auto& [args, culprit] : cases) {
    SimConfig cfg;
    std::string error;
    EXPECT_FALSE(parseSimArgs(args, cfg, error)) << culprit;
    EXPECT_NE(error.find(culprit), std::string::npos) << "message '" << error << "'";
  }
}

TEST(SimOptions, KeyScriptErrorsNameTheScriptAndLine) {
  SimConfig cfg;
  std::string error;
  EXPECT_TRUE(loadKeyScript("# warm-up\n\n100 down 57\n150 up 57\n", "k.txt", cfg, error)) << error;
  ASSERT_EQ(cfg.headless.keys.size(), 2u);
  EXPECT_EQ(cfg.headless.keys[1].ms, 150);
  EXPECT_FALSE(cfg.headless.keys[1].down);

  EXPECT_FALSE(loadKeyScript("100 down 57\n90 up 57\n", "k.txt", cfg, error));
  EXPECT_NE(error.find("k.txt"), std::string::npos) << error;
  EXPECT_NE(error.find("line 2"), std::string::npos) << error;

  EXPECT_FALSE(loadKeyScript("#! start 2031-07-04 09:30:05\n#! repeat\n", "k.txt", cfg, error));
  EXPECT_NE(error.find("k.txt"), std::string::npos) << error;
  EXPECT_NE(error.find("line 2"), std::string::npos) << error;
}

// A recording's header lines are defaults: --start and --repeat win.
TEST(SimOptions, ScriptHeadersGiveWayToTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    int startYear;
    bool repeat;
    int delay;
  };
  const Case cases[] = {
      {{}, 2031, false, 500},
      {{"--start", "2000-01-01 00:00:00"}, 2000, false, 500},
      {{"--repeat", "250,10"}, 2031, true, 250},
      {{"--repeat", "off", "--start", "1999-12-31 23:59:59"}, 1999, false, 500},
  };
  for (const Case& c : cases) {
    SimConfig cfg;
    std::string error;
    ASSERT_TRUE(parseSimArgs(c.args, cfg, error)) << error;
    ASSERT_TRUE(
        loadKeyScript("#! start 2031-07-04 09:30:05\n#! repeat off\n5 down 1\n", "r", cfg, error))
        << error;
    EXPECT_EQ(cfg.headless.start.year, c.startYear);
    EXPECT_EQ(cfg.headless.repeat, c.repeat);
    if (c.repeat) {
      EXPECT_EQ(cfg.headless.repeatDelayMs, c.delay);
    }
  }
}

}  // namespace
