// A run that keeps itself: the kit's designed clock, the trace written in
// designed time, the recording of the keys that reached the kit, and a key
// script played in place of the keyboard. Played on the headless backend,
// where the designed clock must be the virtual clock and every one of them
// must give the golden games' traces again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <sstream>

#include "game/game.h"
#include "platform/backend.h"
#include "platform/comfort/viewer.h"
#include "platform/headless/headless.h"
#include "platform/kit/kit.h"
#include "platform/session/session.h"
#include "platform/session/sharelink.h"
#include "tests/support/sim_support.h"
#include "tools/sim/sim_options.h"

namespace {

// The headless backend, noting every key query at which the kit's designed
// clock is not the virtual one.
class CheckedClock : public HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  void pollInput() override {
    HeadlessBackend::pollInput();
    ++looks;
    if (designedMs() != nowMs() && mismatches++ == 0) {
      first =
          "designed " + std::to_string(designedMs()) + " ms at virtual " + std::to_string(nowMs());
    }
  }
  int looks = 0;
  int mismatches = 0;
  std::string first;
};

struct Golden {
  std::string keys;   // the script
  std::string trace;  // what it must give
  SimConfig cfg;      // its options
};

Golden golden(const std::string& name) {
  Golden g;
  const std::string base = std::string(BK_GOLDEN_DIR) + "/" + name;
  g.keys = readFile(base + ".keys");
  g.trace = readFile(base + ".jsonl");
  EXPECT_FALSE(g.keys.empty() || g.trace.empty()) << base;
  std::vector<std::string> args;
  const std::string tag = "# sim:";
  if (g.keys.compare(0, tag.size(), tag) == 0) {
    std::istringstream words(g.keys.substr(tag.size(), g.keys.find('\n') - tag.size()));
    for (std::string w; words >> w;) args.push_back(w);
  }
  std::string error;
  EXPECT_TRUE(parseSimArgs(args, g.cfg, error)) << error;
  EXPECT_TRUE(loadKeyScript(g.keys, name, g.cfg, error)) << error;
  return g;
}

// The trace the kit wrote through the session: the simulator's, less its
// "stop" line when the time limit ended the run.
std::string withoutStop(const std::string& trace) {
  const size_t last = trace.rfind('\n', trace.size() >= 2 ? trace.size() - 2 : 0);
  const std::string tail = trace.substr(last == std::string::npos ? 0 : last + 1);
  if (tail.find("\"ev\":\"stop\"") == std::string::npos) return trace;
  return trace.substr(0, last == std::string::npos ? 0 : last + 1);
}

// Empty when equal, else the first line that differs.
std::string firstDifference(const std::string& want, const std::string& got) {
  if (want == got) return "";
  std::istringstream a(want), b(got);
  std::string la, lb;
  for (int line = 1;; ++line) {
    const bool moreA = static_cast<bool>(std::getline(a, la));
    const bool moreB = static_cast<bool>(std::getline(b, lb));
    if (la != lb || moreA != moreB) {
      return "line " + std::to_string(line) + "\n  want: " + (moreA ? la : "(end)") +
             "\n  got:  " + (moreB ? lb : "(end)");
    }
    if (!moreA) return "the same lines, other bytes";
  }
}

// One game in this process (its state lives in globals for one run).
void play(CheckedClock& backend, const SessionFiles& files) {
  ASSERT_EQ(chdir(assetDir().c_str()), 0);
  installBackend(&backend);
  std::string error;
  ASSERT_TRUE(startSession(files, error)) << error;
  bool ended = true;
  int code = 0;
  try {
    gameMain();
  } catch (const ProgramEnd& end) {
    ended = !end.stopped;
    code = end.code;
  }
  EXPECT_TRUE(endSession(ended, code, error)) << error;
  // The next game of this process starts afresh, its sounds on its own
  // backend (this one is gone when the test ends).
  resetForNextRun();
  installBackend(nullptr);
}

class Recorded : public ::testing::TestWithParam<const char*> {};

// The golden game with its own keys (auto-repeat and all): the trace in
// designed time is the golden one, and so is the simulator's replay of the
// recording, in which the auto-repeats are repeat lines.
TEST_P(Recorded, TraceAndRecordingGiveTheGoldenGame) {
  const Golden g = golden(GetParam());
  TempDir dir;
  CheckedClock backend(g.cfg.headless);
  play(backend, SessionFiles{dir.file("T"), dir.file("R"), ""});
  EXPECT_GT(backend.looks, 100);  // the check did run
  EXPECT_EQ(backend.mismatches, 0) << backend.first;
  EXPECT_EQ(firstDifference(withoutStop(g.trace), readFile(dir.file("T"))), "");

  const std::string recording = readFile(dir.file("R"));
  EXPECT_NE(recording.find("\n#! repeat off\n"), std::string::npos);
  const SimRun replay = runSim({"--dir", assetDir(), "--keys", dir.file("R"), "--until",
                                std::to_string(g.cfg.headless.untilMs)});
  ASSERT_EQ(replay.status, 0) << replay.stderrText;
  EXPECT_EQ(firstDifference(g.trace, replay.trace), "");
}

// The golden script played as a replay is: the backend's keyboard silent,
// the keys fed by the session as designed time moves.
TEST_P(Recorded, ReplayInPlaceOfTheKeyboardGivesTheGoldenGame) {
  const Golden g = golden(GetParam());
  TempDir dir;
  ASSERT_TRUE(writeFile(dir.file("K"), g.keys));
  HeadlessOptions silent = g.cfg.headless;
  silent.keys.clear();
  CheckedClock backend(silent);
  play(backend, SessionFiles{dir.file("T"), "", dir.file("K")});
  EXPECT_EQ(backend.mismatches, 0) << backend.first;
  EXPECT_EQ(firstDifference(withoutStop(g.trace), readFile(dir.file("T"))), "");
}

// Without a sound device the sound library is not ready: the golden game's
// start up to "Init", which says "ok":false, then "Can't initialize FMOD" at
// the top left, the wait for a key (the script's first press ends it) and
// the end with status 1, nothing played and nothing closed.
TEST_P(Recorded, NoSoundDeviceEndsTheGameWithItsMessage) {
  const Golden g = golden(GetParam());
  TempDir dir;
  HeadlessOptions noDevice = g.cfg.headless;
  noDevice.audio = Backend::AudioOpen::kNoDevice;
  CheckedClock backend(noDevice);
  play(backend, SessionFiles{dir.file("T"), "", ""});
  const std::string init =
      "{\"t\":0,\"ev\":\"sound\",\"call\":\"Init\",\"rate\":44100,\"channels\":32,";
  const size_t at = g.trace.find(init);
  ASSERT_NE(at, std::string::npos);
  int64_t firstPress = -1;
  for (const KeyScriptEvent& k : g.cfg.headless.keys)
    if (k.down) {
      firstPress = k.ms;
      break;
    }
  ASSERT_GE(firstPress, 0);
  // The wait looks every 50 ms: the first look at or after the press ends it.
  const int64_t end = (firstPress + 49) / 50 * 50;
  EXPECT_EQ(firstDifference(g.trace.substr(0, at) + init + "\"ok\":false}\n" +
                                "{\"t\":0,\"ev\":\"print\",\"row\":1,\"col\":1,\"text\":"
                                "\"Can't initialize FMOD\"}\n"
                                "{\"t\":" +
                                std::to_string(end) + ",\"ev\":\"exit\",\"code\":1}\n",
                            readFile(dir.file("T"))),
            "");
}

// A recording that ends with the window closed closes it at the same place
// when replayed: the trace is the simulator's up to the moment before.
TEST(Replay, ClosesTheWindowWhereTheRecordingDid) {
  Golden g = golden("hunter");
  TempDir dir;
  ASSERT_TRUE(writeFile(dir.file("K"),
                        g.keys + "# window closed at 9000 (blueknight-sim: --until 8999)\n"));
  HeadlessOptions silent = g.cfg.headless;
  silent.keys.clear();
  CheckedClock backend(silent);
  play(backend, SessionFiles{dir.file("T"), "", dir.file("K")});
  const SimRun sim = runSim({"--dir", assetDir(), "--keys", dir.file("K"), "--until", "8999"});
  ASSERT_EQ(sim.status, 0) << sim.stderrText;
  ASSERT_GT(sim.events.size(), 40u);  // well into the first game
  EXPECT_EQ(firstDifference(withoutStop(sim.trace), readFile(dir.file("T"))), "");
}

// ---- the replay viewer -------------------------------------------------------------
// A golden game replayed in the viewer over the headless backend, the
// viewer's keys pressed at times of the backend's clock (the real pace, as
// the player presses them): whatever they do, the trace and the recording
// are the plain replay's, byte for byte, each line once.
struct ViewerPress {
  int64_t atMs;  // on the backend's clock
  int code;      // the viewer's key (set-1)
};
struct ViewerCase {
  const char* name;
  const char* game;
  std::vector<ViewerPress> presses;
};

constexpr int kSpace = 57, kStop = 52, kUp = 72, kDown = 80, kLeft = 75, kRight = 77, kR = 19;

// Presses at random (from `seed`), one every 100 to 600 ms of the backend's
// clock, ending with the pause off.
std::vector<ViewerPress> randomPresses(unsigned seed) {
  std::vector<ViewerPress> out;
  const int keys[] = {kSpace, kStop, kUp, kDown, kLeft, kRight, kR, kLeft, kUp};
  int64_t at = 200;
  bool paused = false;
  for (int i = 0; i < 25; ++i) {
    seed = seed * 1103515245u + 12345u;
    const int code = keys[(seed >> 16) % 9];
    if (code == kSpace) paused = !paused;
    if (code == kStop && !paused) paused = true;
    out.push_back({at, code});
    at += 100 + int64_t((seed >> 8) % 500);
  }
  if (paused) out.push_back({at, kSpace});
  return out;
}

std::vector<ViewerCase> viewerCases() {
  std::vector<ViewerCase> cases = {
      {"fast_then_slow",
       "hunter",
       {{100, kUp}, {150, kUp}, {200, kUp}, {900, kDown}, {2000, kDown}}},
      {"pause_and_steps",
       "clear-field",
       {{3000, kSpace}, {3100, kStop}, {3200, kStop}, {3300, kStop}, {9000, kSpace}}},
      {"step_while_playing_pauses", "hunter", {{2000, kStop}, {2500, kStop}, {4000, kSpace}}},
      {"seek_back_past_the_start", "hunter", {{5000, kLeft}, {5001, kLeft}, {9000, kLeft}}},
      {"seek_on_and_back", "two-games", {{1000, kRight}, {1100, kRight}, {2000, kLeft}}},
      {"seek_back_into_the_first_game",
       "two-games",
       {{100, kUp}, {100, kUp}, {100, kUp}, {3000, kLeft}, {3200, kRight}, {3300, kLeft}}},
      {"restart_while_paused", "death-and-quit", {{4000, kSpace}, {4500, kR}, {5000, kSpace}}},
      {"seek_past_the_end", "hunter", {{1000, kRight}, {1001, kRight}}},
  };
  const char* games[] = {"clear-field", "death-and-quit", "hunter", "two-games"};
  for (unsigned seed = 1; seed <= 8; ++seed)
    cases.push_back({"random", games[seed % 4], randomPresses(seed * 7919u)});
  return cases;
}

void PrintTo(const ViewerCase& c, std::ostream* os) { *os << c.name << " (" << c.game << ")"; }

class Viewed : public ::testing::TestWithParam<ViewerCase> {};

TEST_P(Viewed, GivesThePlainReplaysTraceAndRecording) {
  const ViewerCase& c = GetParam();
  const Golden g = golden(c.game);
  TempDir dir;
  ASSERT_TRUE(writeFile(dir.file("K"), g.keys));
  HeadlessOptions silent = g.cfg.headless;
  silent.keys.clear();
  silent.untilMs = 20 * 60 * 1000;  // the backend's clock: the real pace, pauses and all
  // The plain replay, with what the recorder makes of it.
  {
    CheckedClock backend(silent);
    play(backend, SessionFiles{dir.file("plain.jsonl"), dir.file("plain.keys"), dir.file("K")});
  }
  size_t next = 0;
  std::string pressed;
  silent.clockMoves = [&](int64_t, int64_t toMs) {
    for (; next < c.presses.size() && c.presses[next].atMs <= toMs; ++next) {
      const int code = c.presses[next].code;
      ASSERT_TRUE(viewerTakesKey(code, true, false, toMs * kNsPerMs));
      ASSERT_TRUE(viewerTakesKey(code, false, false, toMs * kNsPerMs));
      pressed += " " + std::to_string(code) + "@" + std::to_string(designedMs());
    }
  };
  HeadlessBackend backend(silent);
  ASSERT_EQ(chdir(assetDir().c_str()), 0);
  installBackend(&backend);
  std::string error;
  ASSERT_TRUE(startSession(SessionFiles{dir.file("T"), dir.file("R"), dir.file("K")}, error))
      << error;
  ASSERT_TRUE(sessionReplays());
  const ProgramEnd end = viewReplay(backend, gameMain, resetForNextRun);
  EXPECT_FALSE(viewerOn());
  EXPECT_TRUE(endSession(!end.stopped, end.code, error)) << error;
  resetForNextRun();
  installBackend(nullptr);
  // The random presses may well bring the end early; the others must all
  // have been made.
  if (std::string(c.name) != "random") {
    EXPECT_EQ(next, c.presses.size()) << "the game ended first";
  }
  const std::string plain = readFile(dir.file("plain.jsonl"));
  EXPECT_EQ(firstDifference(withoutStop(g.trace), plain), "");
  EXPECT_EQ(firstDifference(plain, readFile(dir.file("T"))), "")
      << "pressed (key@designed ms):" << pressed;
  EXPECT_EQ(firstDifference(readFile(dir.file("plain.keys")), readFile(dir.file("R"))), "");
}

INSTANTIATE_TEST_SUITE_P(Replay, Viewed, ::testing::ValuesIn(viewerCases()),
                         [](const ::testing::TestParamInfo<ViewerCase>& info) {
                           std::string n = info.param.name;
                           if (n == "random") n += "_" + std::to_string(info.index);
                           return n;
                         });

// A game shared by a link plays as its recording: the link itself, its
// fragment's text, or a file that holds the link (one too long for a
// command line) given to --replay.
TEST(Replay, ALinkPlaysAsItsRecording) {
  const Golden g = golden("hunter");
  const std::string fragment = packShareLink(g.keys);
  ASSERT_FALSE(fragment.empty());
  TempDir dir;
  ASSERT_TRUE(writeFile(dir.file("L"), "https://games.example/blueknight/#" + fragment + "\n"));
  HeadlessOptions silent = g.cfg.headless;
  silent.keys.clear();
  for (const std::string& replay :
       {"https://games.example/blueknight/?trace#" + fragment, fragment, dir.file("L")}) {
    SCOPED_TRACE(replay.substr(0, 50));
    CheckedClock backend(silent);
    play(backend, SessionFiles{dir.file("T"), "", replay});
    EXPECT_EQ(firstDifference(withoutStop(g.trace), readFile(dir.file("T"))), "");
  }
}

// A link that cannot be played is refused before the game begins, with the
// page's reason; a link whose recording is malformed names the link.
TEST(Replay, ADamagedLinkIsRefusedWithItsReason) {
  const std::string fragment = packShareLink("#! repeat off\n100 down 28\n50 up 28\n");
  const std::string good = packShareLink(golden("hunter").keys);
  struct Case {
    std::string replay;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"https://games.example/blueknight/#" + good.substr(0, good.size() - 3),
       "this link's game cannot be played (--replay): the link is cut or damaged: its game does "
       "not unpack whole"},
      {"https://games.example/blueknight/",
       "this link's game cannot be played (--replay): the link holds no game (a game's link has "
       "#bk1. and the game after it)"},
      {fragment,
       "recording 'the link' (--replay): line 3: time 50 is before the previous event's "
       "time 100"},
  };
  HeadlessBackend backend(HeadlessOptions{});
  installBackend(&backend);
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(startSession(SessionFiles{"", "", c.replay}, error));
    EXPECT_EQ(error, c.error);
  }
  installBackend(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Games, Recorded,
                         ::testing::Values("clear-field", "death-and-quit", "hunter", "two-games"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

// What the recording makes of the kit's key events, with the designed time
// each belongs to: inside a wait, the time the wait ends.
TEST(Recording, WritesWhatTheKitDidWithEachKey) {
  TempDir dir;
  HeadlessOptions o;
  o.start = {2031, 7, 4, 9, 30, 5};
  CheckedClock backend(o);
  installBackend(&backend);
  std::string error;
  ASSERT_TRUE(startSession(SessionFiles{"", dir.file("R"), ""}, error)) << error;
  kitKeyDown(57, false, true);   // at 0, outside a wait
  kitKeyDown(57, true, true);    // a repeat
  kitKeyDown(42, false, false);  // Shift
  kitKeyDown(42, true, false);   // a modifier's repeat changes nothing
  sleepUnbroken(70);
  kitKeyUp(57);
  kitKeyUp(57);                // not held any more: nothing
  kitKeyDown(77, true, true);  // a "repeat" of a key the kit did not hold is a press
  kitFocusLost();              // every held key goes up
  kitKeyDown(30, false, true);
  bool closed = false;
  try {
    kitWindowClosed();
  } catch (const ProgramEnd& end) {
    closed = end.stopped;
  }
  EXPECT_TRUE(closed);
  EXPECT_TRUE(endSession(false, 0, error)) << error;
  installBackend(nullptr);
  EXPECT_EQ(readFile(dir.file("R")),
            "# Blue Knight, a recorded game: blueknight-sim --keys FILE replays it\n"
            "#! start 2031-07-04 09:30:05\n#! repeat off\n"
            "0 down 57\n0 repeat 57\n0 down 42\n"
            "70 up 57\n70 down 77\n70 up 42\n70 up 77\n70 down 30\n"
            "# window closed at 70 (blueknight-sim: --until 69)\n");
}

// A disk that fills up during the recording: the file is left in whole
// lines (a cut "down 28" could read as another key), which the simulator
// still reads, and the loss is reported.
TEST(Recording, AFullDiskLeavesWholeLines) {
  const Golden g = golden("clear-field");
  TempDir dir;
  std::string error;
  {
    CheckedClock backend(g.cfg.headless);
    play(backend, SessionFiles{"", dir.file("whole"), ""});
  }
  const std::string whole = readFile(dir.file("whole"));
  // The file size limit of the process stands for the full disk: a write
  // across it is cut short, the next one fails.
  const rlim_t limit = whole.size() / 2 + 3;
  ASSERT_NE(whole[limit - 1], '\n');
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit full = old;
  full.rlim_cur = limit;
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &full);
  CheckedClock backend(g.cfg.headless);
  ASSERT_EQ(chdir(assetDir().c_str()), 0);
  installBackend(&backend);
  bool ended = true, failed = false;
  if (startSession(SessionFiles{"", dir.file("R"), ""}, error)) {
    try {
      gameMain();
    } catch (const ProgramEnd& end) {
      ended = !end.stopped;
    }
    failed = !endSession(ended, 0, error);
  }
  resetForNextRun();  // the next game of this process starts afresh
  installBackend(nullptr);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(failed);
  EXPECT_NE(error.find("(--record): File too large"), std::string::npos) << error;
  const std::string cut = readFile(dir.file("R"));
  ASSERT_FALSE(cut.empty());
  EXPECT_LE(cut.size(), limit);
  EXPECT_EQ(cut.back(), '\n');
  EXPECT_EQ(whole.compare(0, cut.size(), cut), 0);
  const SimRun replay = runSim({"--dir", assetDir(), "--keys", dir.file("R"), "--until", "1"});
  EXPECT_EQ(replay.status, 0) << replay.stderrText;
}

TEST(Recording, FailedWritesAreReported) {
  HeadlessOptions o;
  CheckedClock backend(o);
  installBackend(&backend);
  std::string error;
  ASSERT_TRUE(startSession(SessionFiles{"/dev/full", "", ""}, error)) << error;
  traceEvent("\"ev\":\"cls\"");
  EXPECT_FALSE(endSession(true, 0, error));
  EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;
  EXPECT_FALSE(startSession(SessionFiles{"", "/no/such/dir/R", ""}, error));
  EXPECT_NE(error.find("/no/such/dir/R"), std::string::npos) << error;
  EXPECT_FALSE(startSession(SessionFiles{"", "", "/no/such/recording"}, error));
  EXPECT_NE(error.find("/no/such/recording"), std::string::npos) << error;
  installBackend(nullptr);
}

}  // namespace
