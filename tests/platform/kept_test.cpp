// Every game kept: the bound over runs in a row, the names, and a folder
// that cannot be had or written.
#include "platform/session/kept.h"
#include "platform/session/keyscript.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

#include "tests/support/common.h"

namespace fs = std::filesystem;

namespace {

// Zeroes the fields it does not set. Year and month are fixed at January 2027, so a run started
// through this helper is newer than the December 2026 files some tests write beforehand.
LocalTime at(int day, int hour, int minute, int second) {
  LocalTime t{};
  t.year = 2027;
  t.month = 1;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

// Drops the folder but keeps the order, so a comparison also checks the sequence keptGames returns
// and does not depend on where the temporary folder lies.
std::vector<std::string> leaves(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const std::string& p : paths) out.push_back(fs::path(p).filename().string());
  return out;
}

// One run kept: the header, `lines` key lines, the end. The warning, empty
// when it went well.
std::string keepRun(const std::string& folder, const LocalTime& start, int lines,
                    const KeptBound& bound = {}) {
  // The prefix on a failure tells which of the two calls refused. Lines are handed over without a
  // newline, which the keeper adds: with `lines` at 2 the file holds the header, "0 down 57" and
  // "100 down 57".
  std::string warning;
  if (!startKeeping(folder, start, bound, warning)) return "start: " + warning;
  keepLine("# Blue Knight, a recorded game");
  for (int i = 0; i < lines; ++i) keepLine((std::to_string(100 * i) + " down 57").c_str());
  if (!finishKeeping(warning)) return "finish: " + warning;
  return "";
}

// A run in progress is written as ".<name>.keys.part", so a dot file found after the end means a
// piece was left behind. The folder must exist, or the iterator throws.
bool hiddenFilesIn(const std::string& folder) {
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().filename().string()[0] == '.') return true;
  }
  return false;
}

}  // namespace

TEST(KeptGames, TenRunsInARowKeepTheNewestWithinTheBound) {
  TempDir dir;
  const std::string folder = dir.file("blueknight/replays");
  fs::create_directories(folder);
  // Fifteen older games, and files that are no kept game: left alone.
  std::vector<std::string> old;
  // Even numbers get a suffix and odd ones do not: i = 0 gives "2026-12-00_10-00-00-2.keys", i = 1
  // gives "2026-12-01_10-00-00.keys". The day grows with i, so `old` is already sorted from oldest
  // to newest.
  for (int i = 0; i < 15; ++i) {
    old.push_back("2026-12-" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "_10-00-00" +
                  (i % 2 ? "" : "-" + std::to_string(i + 2)) + ".keys");
    ASSERT_TRUE(writeFile(folder + "/" + old.back(), "# old\n"));
  }
  // Near misses of the name pattern: no date, no time, or the suffix "-1" where numbering starts
  // at 2. They must be neither counted towards the bound nor removed.
  for (const char* other :
       {"notes.txt", "2026-12-01.keys", "2026-12-01_10-00-00-1.keys", "x.keys"}) {
    ASSERT_TRUE(writeFile(folder + "/" + other, "mine\n"));
  }
  std::vector<std::string> mine;
  for (int run = 0; run < 10; ++run) {
    // Two of them start in the same second: the second gets "-2".
    const LocalTime start = at(3, 20, run < 9 ? run : 8, 5);
    ASSERT_EQ(keepRun(folder, start, run), "") << run;
    const std::vector<std::string> kept = leaves(keptGames(folder));
    // The first five runs only fill the folder, from 15 games to 20. From the sixth on, each run
    // must push out one old game.
    ASSERT_LE(kept.size(), 20u) << run;
    // The list runs from oldest to newest, so the last entry must be the run just kept. This also
    // holds for the "-2" name, which a plain string sort would put first, since '-' comes before
    // '.'.
    mine.push_back(kept.back());
    std::string text = "# Blue Knight, a recorded game\n";
    for (int i = 0; i < run; ++i) text += std::to_string(100 * i) + " down 57\n";
    EXPECT_EQ(readFile(folder + "/" + kept.back()), text) << kept.back();
  }
  EXPECT_EQ(mine[8], "2027-01-03_20-08-05.keys");
  EXPECT_EQ(mine[9], "2027-01-03_20-08-05-2.keys");
  const std::vector<std::string> kept = leaves(keptGames(folder));
  ASSERT_EQ(kept.size(), 20u);
  // The ten new ones, and the ten newest of the old.
  EXPECT_EQ(std::vector<std::string>(kept.end() - 10, kept.end()), mine);
  // 15 old and 10 new make 25, so the five oldest, old[0] to old[4], are gone.
  EXPECT_EQ(std::vector<std::string>(kept.begin(), kept.begin() + 10),
            std::vector<std::string>(old.begin() + 5, old.end()));
  for (const char* other :
       {"notes.txt", "2026-12-01.keys", "2026-12-01_10-00-00-1.keys", "x.keys"}) {
    EXPECT_EQ(readFile(folder + "/" + other), "mine\n") << other;
  }
  EXPECT_FALSE(hiddenFilesIn(folder));

  std::string why;
  // newestKeptGame takes no folder and finds it through the environment, which is why the games
  // above lie under "blueknight/replays" in the temporary folder.
  setenv("XDG_STATE_HOME", dir.path.c_str(), 1);
  EXPECT_EQ(fs::path(newestKeptGame(why)).filename().string(), "2027-01-03_20-08-05-2.keys");
}

TEST(KeptGames, TheBytesBoundKeepsTheNewestThatFit) {
  TempDir dir;
  const std::string folder = dir.file("replays");
  fs::create_directories(folder);
  // Each file is 401 bytes. The new run is 149, so two old ones bring the total to 951, and a
  // third would make it 1352.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(writeFile(folder + "/2026-12-01_10-00-0" + std::to_string(i) + ".keys",
                          std::string(400, '#') + "\n"));
  }
  // 1000 bytes: the new run (some 130 bytes) and two of the old.
  ASSERT_EQ(keepRun(folder, at(3, 21, 0, 0), 10, KeptBound{20, 1000}), "");
  EXPECT_EQ(leaves(keptGames(folder)),
            (std::vector<std::string>{"2026-12-01_10-00-03.keys", "2026-12-01_10-00-04.keys",
                                      "2027-01-03_21-00-00.keys"}));
  // A single run larger than the bound is kept all the same: the newest stays.
  ASSERT_EQ(keepRun(folder, at(3, 21, 0, 1), 200, KeptBound{20, 100}), "");
  EXPECT_EQ(leaves(keptGames(folder)), std::vector<std::string>{"2027-01-03_21-00-01.keys"});
}

TEST(KeptGames, WhereTheyGo) {
  // A null pointer means the variable is unset, which is a different case from one set to an empty
  // string.
  struct Case {
    const char* xdg;
    const char* home;
    const char* folder;  // empty: none, with a reason naming the variable
    const char* why;
  };
  // XDG_STATE_HOME counts only when it is an absolute path. A relative or empty value falls back
  // to HOME without being an error, while a relative HOME leaves no folder at all.
  const Case cases[] = {
      {"/s", "/h", "/s/blueknight/replays", ""},
      {nullptr, "/h", "/h/.local/state/blueknight/replays", ""},
      {"relative", "/h", "/h/.local/state/blueknight/replays", ""},
      {"", "/h", "/h/.local/state/blueknight/replays", ""},
      {nullptr, "home", "", "HOME ('home') is not an absolute path"},
      {nullptr, nullptr, "", "neither XDG_STATE_HOME nor HOME is set"},
  };
  const char* savedHome = std::getenv("HOME");
  // Copied before the loop, because changing HOME may invalidate the pointer getenv returned.
  // Afterwards the pointer only tells whether HOME was set.
  const std::string home = savedHome ? savedHome : "";
  for (const Case& c : cases) {
    c.xdg ? setenv("XDG_STATE_HOME", c.xdg, 1) : unsetenv("XDG_STATE_HOME");
    c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
    std::string why;
    EXPECT_EQ(keptGamesFolder(why), c.folder)
        << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
    if (!*c.folder) {
      EXPECT_EQ(why, c.why);
    }
  }
  savedHome ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
  unsetenv("XDG_STATE_HOME");
}

#ifndef _WIN32
TEST(KeptGames, AFolderThatCannotBeHadOrWrittenIsOneWarning) {
  TempDir dir;
  ASSERT_TRUE(writeFile(dir.file("a file"), "x"));
  fs::create_directories(dir.file("real"));
  fs::create_symlink(dir.file("real"), dir.file("link"));
  fs::create_symlink(dir.file("nowhere"), dir.file("dangling"));
  fs::create_directories(dir.file("read-only"));
  chmod(dir.file("read-only").c_str(), 0555);
  // Lets another user pass through to the folders below. Otherwise "Permission denied" could come
  // from the temporary folder itself and prove nothing about the read-only one.
  chmod(dir.path.c_str(), 0755);
  struct Case {
    std::string folder;
    const char* words;  // in the warning; empty: kept
  };
  const Case cases[] = {
      {dir.file("a file"), "Not a directory"},
      {dir.file("a file") + "/replays", "Not a directory"},
      {dir.file("dangling") + "/replays", "File exists"},
      {dir.file("read-only"), "Permission denied"},
      {dir.file("read-only") + "/replays", "Permission denied"},
      {dir.file("link"), ""},
  };
  for (const Case& c : cases) {
    std::string warning;
    // Root writes anywhere: the folder is tried as somebody else.
    const bool asNobody = geteuid() == 0 && std::string(c.words) == "Permission denied";
    if (asNobody) {
      // Only the effective user changes; the real one stays root, which is what allows the switch
      // back after the calls.
      ASSERT_EQ(seteuid(65534), 0);
    }
    const bool started = startKeeping(c.folder, at(3, 22, 0, 0), KeptBound{}, warning);
    if (started) keepLine("1 down 57");
    std::string finished;
    // Called even when the start failed: it must then succeed and stay silent, so that the player
    // is warned once and not twice.
    const bool ended = finishKeeping(finished);
    if (asNobody) {
      ASSERT_EQ(seteuid(0), 0);
    }
    if (!*c.words) {
      EXPECT_TRUE(started && ended) << c.folder << ": " << warning << finished;
      // A link to a real folder is followed, so the recording turns up in the link's target.
      EXPECT_EQ(readFile(dir.file("real/2027-01-03_22-00-00.keys")), "1 down 57\n");
      continue;
    }
    EXPECT_FALSE(started) << c.folder;
    EXPECT_EQ(warning.find('\n'), std::string::npos) << warning;
    EXPECT_NE(warning.find("this game's recording is not kept in '" + c.folder + "'"),
              std::string::npos)
        << warning;
    EXPECT_NE(warning.find(c.words), std::string::npos) << warning;
    // Nothing more is said, nor written.
    keepLine("2 down 57");
    EXPECT_TRUE(ended) << finished;
    EXPECT_EQ(finished, "");
  }
}

TEST(KeptGames, AFullDiskLeavesNoPieceOfARecording) {
  TempDir dir;
  const std::string folder = dir.file("replays");
  // A file may grow to 4 KiB and no further, as on a full disk.
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  // By default this signal ends the process. Ignored, it lets the write fail with "File too
  // large", which the keeper can report.
  void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered, so it can be raised again without privileges.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string warning, finished;
  const bool started = startKeeping(folder, at(3, 23, 0, 0), KeptBound{}, warning);
  // 15 bytes a line, 15000 in all, so the limit is crossed well before the end. The failure
  // surfaces in finishKeeping.
  for (int i = 0; i < 1000; ++i) keepLine((std::to_string(1000 + i) + " repeat 77").c_str());
  const bool ended = finishKeeping(finished);
  // Restored before the checks, so that whatever they write is not limited too.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(started) << warning;
  EXPECT_FALSE(ended);
  EXPECT_EQ(finished.find('\n'), std::string::npos);
  EXPECT_NE(finished.find("this game's recording could not be kept as '" + folder +
                          "/2027-01-03_23-00-00.keys': File too large"),
            std::string::npos)
      << finished;
  // Neither a finished name nor a hidden part may remain. The folder itself exists, made by
  // startKeeping.
  EXPECT_TRUE(keptGames(folder).empty());
  EXPECT_FALSE(hiddenFilesIn(folder));
}
#endif

#ifndef _WIN32
TEST(KeptGames, WhatAGameKilledOutrightLeftIsKeptAtTheNextStartUnlessItRuns) {
  TempDir dir;
  const std::string folder = dir.file("replays");
  fs::create_directories(folder);
  // Killed while writing a line: the cut line goes.
  ASSERT_TRUE(writeFile(folder + "/.2027-01-02_10-00-00.keys.part",
                        "# Blue Knight, a recorded game\n#! start 2027-01-02 10:00:00\n"
                        "1200 down 77\n1500 up 77\n17"));
  // A game that runs: its file is left alone.
  std::string warning;
  ASSERT_TRUE(startKeeping(folder, at(2, 11, 0, 0), KeptBound{}, warning)) << warning;
  keepLine("300 down 57");
  // Two part files lie in the folder now, but only the abandoned one may be recovered and noted.
  const std::vector<std::string> notes = crashedGames(folder);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("2027-01-02_10-00-00.keys"), std::string::npos) << notes[0];
  const std::string text = readFile(folder + "/2027-01-02_10-00-00.keys");
  // The unfinished "17" is dropped, and the end note takes its time, 1500, from the last whole
  // line.
  EXPECT_EQ(text,
            "# Blue Knight, a recorded game\n#! start 2027-01-02 10:00:00\n1200 down 77\n1500 up "
            "77\n# ended by a cause unknown (the process killed, or the system stopped) at 1500 "
            "(blueknight-sim: --until 1500)\n");
  // The note must also be readable by the program, giving back the same 1500.
  EXPECT_EQ(runEndNote(text).untilMs(), 1500);
  EXPECT_TRUE(fs::exists(folder + "/.2027-01-02_11-00-00.keys.part"));
  // A second pass finds nothing: the recovered game has its final name, and the running one is
  // still skipped.
  EXPECT_TRUE(crashedGames(folder).empty());
  ASSERT_TRUE(finishKeeping(warning)) << warning;
  // The running game ends as usual, with no end note added by the two passes over its folder.
  EXPECT_EQ(readFile(folder + "/2027-01-02_11-00-00.keys"), "300 down 57\n");
}
#endif
