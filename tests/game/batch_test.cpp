// Many games in one simulator (--batch) against the same games run one a
// process: the golden games and random scripts, stopped anywhere from the
// intro to a later game, in a mixed order and some twice, give the same
// traces, snapshots, exit statuses and messages, byte for byte, as if each
// had a process of its own. And a batch that cannot be run is refused
// before its first game.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "tests/reliability/soak_scripts.h"
#include "tests/support/sim_support.h"

namespace {

struct BatchGame {
  std::vector<std::string> options;  // its line's words; "{dir}" the run's folder
};

std::vector<std::string> goldenOptions(const std::string& keysPath) {
  std::vector<std::string> out{"--keys", keysPath};
  for (const std::string& w : simOptionsOf(readFile(keysPath))) out.push_back(w);
  return out;
}

std::string substituted(std::string s, const std::string& dir) {
  for (size_t at; (at = s.find("{dir}")) != std::string::npos;) s.replace(at, 5, dir);
  return s;
}

// A word of a batch line: quoted when it holds a blank.
std::string lineWord(const std::string& w) {
  return w.find(' ') == std::string::npos ? w : "\"" + w + "\"";
}

TEST(Batch, GamesComeOutAsIfEachHadAProcess) {
  TempDir work;
  std::vector<BatchGame> games;
  const char* golden[] = {"clear-field", "death-and-quit", "hunter", "two-games"};
  for (const char* g : golden) {
    games.push_back({goldenOptions(std::string(BK_GOLDEN_DIR) + "/" + g + ".keys")});
  }
  // Random scripts, stopped in the intro, in the first game or later, with
  // the options a line may set.
  const int64_t untils[] = {1500, 4000, 9000, 30000, 90000, 240000};
  const char* repeats[] = {"500,33", "off", "250,20"};
  for (int i = 0; i < 6; ++i) {
    const std::string keys = work.file("random" + std::to_string(i) + ".keys");
    ASSERT_TRUE(writeFile(keys, randomScript(100 + i, untils[i])));
    std::vector<std::string> o{"--keys",   keys,          "--until", std::to_string(untils[i]),
                               "--repeat", repeats[i % 3]};
    if (i == 2) o.insert(o.end(), {"--start", "2030-06-01 23:59:58"});
    games.push_back({o});
  }
  // A game with pictures (then every game of the batch draws), one whose
  // script is refused and one whose script is missing: their messages come
  // where a run of their own would give them.
  games.push_back({{"--keys", std::string(BK_GOLDEN_DIR) + "/hunter.keys", "--until", "6000",
                    "--snap", "3000:{dir}/snap-a.bmp", "--snap", "5990:{dir}/snap-b.bmp"}});
  const std::string bad = work.file("bad.keys");
  ASSERT_TRUE(writeFile(bad, "100 down 30\n200 up 31\n"));
  games.push_back({{"--keys", bad}});
  games.push_back({{"--keys", work.file("missing.keys")}});
  // A mixed order, some twice: what one game leaves must not reach the next.
  const size_t order[] = {3, 0, 6, 1, 10, 4, 2, 11, 7, 12, 0, 5, 8, 9, 3, 10, 1};

  std::string batchText = "# a batch of the test\n\n";
  std::vector<std::vector<std::string>> lines;
  for (size_t k = 0; k < std::size(order); ++k) {
    std::vector<std::string> words;
    for (const std::string& w : games[order[k]].options) words.push_back(w);
    words.push_back("--trace");
    words.push_back("{dir}/trace" + std::to_string(k) + ".jsonl");
    std::string line;
    for (const std::string& w : words) line += (line.empty() ? "" : " ") + lineWord(w);
    batchText += line + "\n";
    lines.push_back(words);
  }
  const std::string batch = work.file("games.batch");
  ASSERT_TRUE(writeFile(batch, substituted(batchText, work.path)));

  SimStreams streams;
  streams.out = work.file("results.txt");
  const SimRun all = runSimWith({"--dir", assetDir(), "--batch", batch}, streams);
  ASSERT_EQ(all.status, 0) << all.stderrText;
  std::vector<std::string> batchTraces, batchSnaps;
  for (size_t k = 0; k < lines.size(); ++k) {
    batchTraces.push_back(readFile(work.file("trace" + std::to_string(k) + ".jsonl")));
  }
  for (const char* s : {"snap-a.bmp", "snap-b.bmp"}) batchSnaps.push_back(readFile(work.file(s)));
  const std::string results = readFile(streams.out);

  // Each game alone, in the same order, into the same files.
  std::string wantResults, wantErrors;
  for (size_t k = 0; k < lines.size(); ++k) {
    SCOPED_TRACE("batch line " + std::to_string(k + 3));
    std::vector<std::string> args{"--dir", assetDir()};
    for (const std::string& w : lines[k]) args.push_back(substituted(w, work.path));
    const SimRun one = runSimRaw(args);
    wantResults += std::to_string(one.status) + " " + batch + ":" + std::to_string(k + 3) + "\n";
    wantErrors += one.stderrText;
    const std::string trace = readFile(work.file("trace" + std::to_string(k) + ".jsonl"));
    EXPECT_TRUE(trace == batchTraces[k]) << "the traces differ";
    if (order[k] < 4) {
      EXPECT_FALSE(trace.empty());
    }
  }
  EXPECT_EQ(results, wantResults);
  EXPECT_EQ(all.stderrText, wantErrors);
  EXPECT_EQ(readFile(work.file("snap-a.bmp")), batchSnaps[0]);
  EXPECT_EQ(readFile(work.file("snap-b.bmp")), batchSnaps[1]);
  EXPECT_FALSE(batchSnaps[1].empty());
}

void refusedPictureInEveryGame(const std::string& picture);

// The asset files are read once a batch, the sprites cut from the sheets
// once: a picture refused is refused again for every game, with its
// message, as each game's own run would say it, and a sheet refused gives
// every game the sprites it gives a game of its own.
TEST(Batch, ARefusedPictureIsReportedByEveryGame) {
  for (const char* picture : {"intro.bmp", "sprite.bmp", "sprite3.bmp"}) {
    SCOPED_TRACE(picture);
    refusedPictureInEveryGame(picture);
  }
}

void refusedPictureInEveryGame(const std::string& picture) {
  TempDir work;
  const std::string assets = work.file("assets");
  std::filesystem::create_directories(assets);
  ASSERT_TRUE(copyAssets(assets));
  const std::string intro = readFile(assets + "/" + picture);
  ASSERT_TRUE(writeFile(assets + "/" + picture, intro.substr(0, intro.size() / 2)));
  const std::string keys = std::string(BK_GOLDEN_DIR) + "/hunter.keys";
  std::string batch, wantErrors, wantResults;
  for (int k = 0; k < 3; ++k) {
    const std::string trace = work.file("t" + std::to_string(k) + ".jsonl");
    // The last game shows its sprites in a picture (then every game draws).
    const std::string snap = work.file("s" + std::to_string(k) + ".bmp");
    batch += "--keys " + lineWord(keys) + " --until 20000 --trace " + lineWord(trace) +
             (k == 2 ? " --snap " + lineWord("15000:" + snap) : "") + "\n";
    std::vector<std::string> args{"--dir",   assets,  "--keys",  keys,
                                  "--until", "20000", "--trace", trace};
    if (k == 2) args.insert(args.end(), {"--snap", "15000:" + snap});
    const SimRun one = runSimRaw(args);
    wantErrors += one.stderrText;
    wantResults +=
        std::to_string(one.status) + " " + work.file("b.txt") + ":" + std::to_string(k + 1) + "\n";
    ASSERT_TRUE(writeFile(work.file("want" + std::to_string(k)), readFile(trace)));
  }
  const std::string wantSnap = readFile(work.file("s2.bmp"));
  ASSERT_FALSE(wantSnap.empty());
  EXPECT_NE(wantErrors.find(picture), std::string::npos) << wantErrors;
  ASSERT_TRUE(writeFile(work.file("b.txt"), batch));
  SimStreams streams;
  streams.out = work.file("results.txt");
  const SimRun all = runSimWith({"--dir", assets, "--batch", work.file("b.txt")}, streams);
  EXPECT_EQ(all.status, 0);
  EXPECT_EQ(all.stderrText, wantErrors);
  EXPECT_EQ(readFile(streams.out), wantResults);
  for (int k = 0; k < 3; ++k) {
    EXPECT_TRUE(readFile(work.file("t" + std::to_string(k) + ".jsonl")) ==
                readFile(work.file("want" + std::to_string(k))))
        << "game " << k;
  }
  EXPECT_TRUE(readFile(work.file("s2.bmp")) == wantSnap) << "the picture differs";
}

TEST(Batch, AFolderOfScriptsGivesATraceEach) {
  TempDir work;
  const std::string scripts = work.file("scripts"), traces = work.file("traces");
  std::filesystem::create_directories(scripts);
  std::filesystem::create_directories(traces);
  const char* golden[] = {"death-and-quit", "two-games"};
  for (const char* g : golden) {
    ASSERT_TRUE(writeFile(scripts + "/" + g + ".keys",
                          readFile(std::string(BK_GOLDEN_DIR) + "/" + g + ".keys")));
  }
  ASSERT_TRUE(writeFile(scripts + "/notes.txt", "not a key script\n"));
  SimStreams streams;
  streams.out = work.file("results.txt");
  const SimRun run = runSimWith(
      {"--dir", assetDir(), "--until", "60000", "--batch", scripts, "--trace", traces}, streams);
  ASSERT_EQ(run.status, 0) << run.stderrText;
  EXPECT_EQ(readFile(streams.out),
            "0 " + scripts + "/death-and-quit.keys\n0 " + scripts + "/two-games.keys\n");
  for (const char* g : golden) {
    EXPECT_TRUE(readFile(traces + "/" + g + ".jsonl") ==
                readFile(std::string(BK_GOLDEN_DIR) + "/" + g + ".jsonl"))
        << g;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(traces),
                          std::filesystem::directory_iterator()),
            2);
}

TEST(Batch, RefusedBeforeTheFirstGame) {
  TempDir work;
  const std::string keys = std::string(BK_GOLDEN_DIR) + "/hunter.keys";
  const std::string trace = work.file("first.jsonl");
  // A game's key script, and second names for it and for the batch file.
  const std::string own = work.file("own.keys");
  ASSERT_TRUE(writeFile(own, "0 down 16\n"));
  std::filesystem::create_hard_link(own, work.file("own.bmp"));
  std::filesystem::create_symlink(work.file("b.txt"), work.file("batch.bmp"));
  struct Case {
    const char* what;
    std::string text;                // the batch file; empty: none written
    std::vector<std::string> extra;  // more of the command line
    std::string message;             // in standard error
  };
  const Case cases[] = {
      {"a bad option on a line",
       "--keys " + lineWord(keys) + " --trace " + trace + "\n--until soon\n",
       {},
       "batch file " + work.file("b.txt") + " line 2: bad value for --until: 'soon'"},
      {"an open quote",
       "--keys " + lineWord(keys) + " --start \"2030-01-01 00:00:00\n",
       {},
       "line 1: a double quote is not closed"},
      {"--dir on a line",
       "--dir /tmp --trace " + trace + "\n",
       {},
       "line 1: --dir belongs on the command line"},
      {"standard output on a line",
       "--trace -\n",
       {},
       "line 1: standard input and output are the batch's own"},
      {"--keys on the command line",
       "--trace " + trace + "\n",
       {"--keys", keys},
       "--keys and --snap name one game's files"},
      {"--trace on the command line",
       "--keys " + lineWord(keys) + "\n",
       {"--trace", trace},
       "--trace names one game's trace"},
      {"a trace over the game's own key script",
       "--keys " + lineWord(keys) + " --trace " + trace + "\n--keys " + own + " --trace " + own +
           "\n",
       {},
       "b.txt:2: cannot write trace file '" + own + "': the same file as key script '" + own +
           "' (" + work.file("b.txt") + ":2)"},
      {"a trace over a later game's key script",
       "--keys " + lineWord(keys) + " --trace " + own + "\n--keys " + own + "\n",
       {},
       "b.txt:1: cannot write trace file '" + own + "': the same file as key script '" + own +
           "' (" + work.file("b.txt") + ":2)"},
      {"a snapshot over a key script by a second name",
       "--keys " + own + " --trace " + trace + " --snap 10:" + work.file("own.bmp") + "\n",
       {},
       "cannot write snapshot '" + work.file("own.bmp") + "': the same file as key script"},
      {"a snapshot over the batch file",
       "--keys " + lineWord(keys) + " --trace " + trace + " --snap 10:" + work.file("batch.bmp") +
           "\n",
       {},
       "the same file as batch file '" + work.file("b.txt") + "'"},
      {"a snapshot over the game's own trace",
       "--keys " + lineWord(keys) + " --trace " + trace + "\n--keys " + lineWord(keys) +
           " --trace " + work.file("t.bmp") + " --snap 10:" + work.file("t.bmp") + "\n",
       {},
       "b.txt:2: cannot write snapshot '" + work.file("t.bmp") +
           "': the same file as trace file '" + work.file("t.bmp") + "'"},
      // A word is cut at nothing: a NUL byte in it refuses the line.
      {"a NUL byte in a name",
       "--keys " + lineWord(keys) + " --trace " + trace + std::string("\0.bak", 5) + "\n",
       {},
       "line 1: bad value for --trace: '" + trace + "\\x00.bak' (a NUL byte in a file name)"},
      // A huge word is quoted in part: the message stays short.
      {"a huge unknown option",
       "--keys " + lineWord(keys) + " --trace " + trace + "\n--" + std::string(8 << 20, 'x') + "\n",
       {},
       "line 2: a word longer than"},
      {"a huge --until",
       "--keys " + lineWord(keys) + " --trace " + trace + "\n--until " + std::string(8 << 20, '9') +
           "\n",
       {},
       "line 2: a word longer than"},
      {"a huge key script name",
       "--keys " + lineWord(keys) + " --trace " + trace + "\n--keys \"" +
           std::string(8 << 20, 'k') + "\"\n",
       {},
       "line 2: a word longer than"},
      {"no game", "# nothing\n\n", {}, "names no game"},
      {"no batch file", "", {}, "cannot read batch file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(work.file("b.txt"));
    if (!c.text.empty()) {
      ASSERT_TRUE(writeFile(work.file("b.txt"), c.text));
    }
    std::vector<std::string> args{"--dir", assetDir(), "--batch", work.file("b.txt")};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const SimRun run = runSimRaw(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.stderrText.find(c.message), std::string::npos) << run.stderrText.substr(0, 400);
    EXPECT_LT(run.stderrText.size(), 1000u) << "a long message";
    EXPECT_FALSE(std::filesystem::exists(trace)) << "a game was played";
    EXPECT_EQ(readFile(own), "0 down 16\n");
  }
}

// What a batch holds does not grow with its lines: 32 MiB of them, the
// last one bad, are refused within a memory bound of 1 GiB (each line a
// game of its own once took some 50 times the text).
TEST(Batch, ALongBatchFileIsCheckedWithinABound) {
  TempDir work;
  std::string text;
  text.reserve(32 << 20);
  while (text.size() < (size_t(32) << 20)) text += "--until 1\n";
  text += "--until soon\n";
  const std::string batch = work.file("b.txt");
  ASSERT_TRUE(writeFile(batch, text));
  text.clear();
  text.shrink_to_fit();
  SimStreams streams;
  streams.memoryLimitBytes = size_t(1) << 30;
  const SimRun run = runSimWith({"--dir", assetDir(), "--batch", batch}, streams);
  EXPECT_FALSE(run.signaled);
  EXPECT_EQ(run.status, 2) << run.stderrText.substr(0, 400);
  EXPECT_NE(run.stderrText.find("line 3355445: bad value for --until: 'soon'"), std::string::npos)
      << run.stderrText.substr(0, 400);
}

// The batch's standard streams are its own, whatever name a line gives
// them: /dev/stdout or /proc/self/fd/1 as a trace or a snapshot would mix
// with the results, /dev/stdin as a key script would read them. Only the
// null device may be named so.
TEST(Batch, ItsStandardStreamsAreItsOwnByAnyName) {
  TempDir work;
  const std::string keys = std::string(BK_GOLDEN_DIR) + "/hunter.keys";
  std::filesystem::create_symlink("/dev/stdout", work.file("out.bmp"));
  ASSERT_TRUE(writeFile(work.file("in.keys"), "0 down 16\n"));
  struct Case {
    const char* what;
    std::string line;
    std::string message;  // empty: played
  };
  const Case cases[] = {
      {"the trace on /dev/stdout", "--until 100 --trace /dev/stdout",
       "cannot write trace file '/dev/stdout': the same file as the batch's results"},
      {"the trace on /proc/self/fd/1", "--until 100 --trace /proc/self/fd/1",
       "cannot write trace file '/proc/self/fd/1': the same file as the batch's results"},
      {"a snapshot through a link to it", "--until 100 --snap 50:" + work.file("out.bmp"),
       "the same file as the batch's results"},
      {"the key script on /dev/stdin", "--until 100 --keys /dev/stdin",
       "key script '/dev/stdin' is the batch's standard input"},
      {"the trace on the null device", "--until 100 --trace /dev/null", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(writeFile(work.file("b.txt"),
                          "--keys " + lineWord(keys) + " --until 100\n" + c.line + "\n"));
    SimStreams streams;
    streams.in = work.file("in.keys");  // a file, which /dev/stdin opens again
    streams.out = work.file("results.txt");
    const SimRun run = runSimWith({"--dir", assetDir(), "--batch", work.file("b.txt")}, streams);
    const std::string results = readFile(streams.out);
    if (c.message.empty()) {
      EXPECT_EQ(run.status, 0) << run.stderrText;
      EXPECT_EQ(results, "0 " + work.file("b.txt") + ":1\n0 " + work.file("b.txt") + ":2\n");
      continue;
    }
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.stderrText.find(c.message), std::string::npos) << run.stderrText;
    EXPECT_EQ(results, "") << "a game was played";
  }
}

// One SIGTERM ends a batch wherever it waits: for a FIFO's writer (a key
// script) or reader (a trace), or in a game. The lines of the games played
// are written, the game it stopped reported with 143, and the process ends
// by the signal.
TEST(Batch, OneSignalEndsItWhereverItIs) {
  const std::string keys = std::string(BK_GOLDEN_DIR) + "/hunter.keys";
  struct Case {
    const char* what;
    const char* second;  // line 2; FIFO: a FIFO nobody opens; HOLD: a script holding Space
    bool folder;         // the games as a folder's scripts
  };
  const Case cases[] = {
      {"a key script FIFO nobody writes", "--keys FIFO", false},
      {"a trace FIFO nobody reads", "--until 100 --trace FIFO", false},
      {"a FIFO among a folder's scripts", "", true},
      {"a game that would go on for ever", "--keys HOLD --until 9000000000000 --trace LONG", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir work;
    const std::string fifo = work.file("u.keys"), first = work.file("trace.jsonl");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    if (!c.folder) {
      ASSERT_TRUE(writeFile(work.file("hold.keys"), "7000 down 57\n"));
    }
    const bool long_ = std::string(c.second).find("HOLD") != std::string::npos;
    std::string source1, source2;
    std::vector<std::string> args{"--dir", assetDir(), "--until", "2000"};
    if (c.folder) {
      ASSERT_TRUE(writeFile(work.file("trace.keys"), readFile(keys)));
      args.insert(args.end(), {"--batch", work.path, "--trace", work.path});
      source1 = work.file("trace.keys");
      source2 = fifo;
    } else {
      std::string second = c.second;
      auto put = [&](const char* word, const std::string& with) {
        const size_t at = second.find(word);
        if (at != std::string::npos) second.replace(at, std::strlen(word), with);
      };
      put("FIFO", fifo);
      put("HOLD", work.file("hold.keys"));
      put("LONG", work.file("long.jsonl"));
      ASSERT_TRUE(writeFile(work.file("b.txt"), "--keys " + lineWord(keys) + " --trace " + first +
                                                    "\n" + second + "\n"));
      args.insert(args.end(), {"--batch", work.file("b.txt")});
      source1 = work.file("b.txt") + ":1";
      source2 = work.file("b.txt") + ":2";
    }
    SimStreams streams;
    streams.out = work.file("results.txt");
    streams.signal = SIGTERM;
    // Once the first game is written (or the second well on its way), and
    // then some time for the batch to wait where it waits.
    streams.signalWatch = long_ ? work.file("long.jsonl") : first;
    streams.signalAfterBytes = long_ ? 1 << 20 : 1;
    streams.signalDelayMs = long_ ? 0 : 300;
    const SimRun run = runSimWith(args, streams);
    EXPECT_TRUE(run.signaled);
    EXPECT_EQ(run.status, 128 + SIGTERM) << run.stderrText;
    const std::string results = readFile(streams.out);
    const std::string played = "0 " + source1 + "\n", stopped = "143 " + source2 + "\n";
    if (long_) {
      EXPECT_EQ(results, played + stopped);
      const std::string trace = readFile(work.file("long.jsonl"));
      ASSERT_FALSE(trace.empty());
      EXPECT_EQ(trace.back(), '\n');
      EXPECT_EQ(trace.find("\"ev\":\"stop\""), std::string::npos);
    } else {
      EXPECT_TRUE(results == played || results == played + stopped) << results;
    }
  }
}

}  // namespace
