// The real game's command line: the parser on every option and a row per
// bad one, where the game looks for its files, and the blueknight
// executable itself answering --help, --version and bad options before any
// window opens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "game/options.h"

namespace fs = std::filesystem;

namespace {

TEST(GameOptions, EveryOptionAndTheLastOneCounts) {
  struct Case {
    std::vector<std::string> args;
    bool help, version, window;
    const char* dir;
  };
  const Case cases[] = {
      {{}, false, false, false, ""},
      {{"--help"}, true, false, false, ""},
      {{"-h"}, true, false, false, ""},
      {{"--version"}, false, true, false, ""},
      {{"--window"}, false, false, true, ""},
      {{"--fullscreen"}, false, false, false, ""},
      {{"--window", "--fullscreen"}, false, false, false, ""},
      {{"--fullscreen", "--window"}, false, false, true, ""},
      {{"--dir", "/a b"}, false, false, false, "/a b"},
      {{"--dir", "a", "--dir", "b", "--window"}, false, false, true, "b"},
      {{"--dir", "--window"}, false, false, false, "--window"},  // a value, however it looks
  };
  for (const Case& c : cases) {
    GameOptions o;
    std::string error;
    std::string label = ::testing::PrintToString(c.args);
    ASSERT_TRUE(parseGameArgs(c.args, o, error)) << label << ": " << error;
    EXPECT_EQ(o.help, c.help) << label;
    EXPECT_EQ(o.version, c.version) << label;
    EXPECT_EQ(o.window, c.window) << label;
    EXPECT_EQ(o.dir, c.dir) << label;
  }
}

TEST(GameOptions, TheFilesOfARecordedRun) {
  GameOptions o;
  std::string error;
  ASSERT_TRUE(parseGameArgs(
      {"--trace", "-", "--record", "r.keys", "--replay", "old.keys", "--record", "--window"}, o,
      error))
      << error;
  EXPECT_EQ(o.session.trace, "-");
  EXPECT_EQ(o.session.record, "--window");  // a value, however it looks; the last counts
  EXPECT_EQ(o.session.replay, "old.keys");
  EXPECT_FALSE(o.window);
}

TEST(GameOptions, BadOptionsAreNamedInTheMessage) {
  struct Case {
    std::vector<std::string> args;
    const char* named;  // what the one-line message must hold
  };
  const Case cases[] = {
      {{"--bogus"}, "'--bogus'"},
      {{"-x"}, "'-x'"},
      {{"--Window"}, "'--Window'"},
      {{"--window", "extra"}, "'extra'"},
      {{"--dir"}, "--dir needs a value"},
      {{"--dir", ""}, "--dir"},
      {{"--dir=/tmp"}, "'--dir=/tmp'"},
      {{"--help", "--nope"}, "'--nope'"},  // checked before --help answers
      {{"-"}, "'-'"},
      {{""}, "''"},
      {{"--record"}, "--record needs a file name"},
      {{"--window", "--trace"}, "--trace needs a file name"},
      {{"--replay", ""}, "--replay"},
  };
  for (const Case& c : cases) {
    GameOptions o;
    std::string error;
    std::string label = ::testing::PrintToString(c.args);
    EXPECT_FALSE(parseGameArgs(c.args, o, error)) << label;
    EXPECT_NE(error.find(c.named), std::string::npos) << label << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << label << ": " << error;
  }
}

// ---- where the files are ----------------------------------------------------

struct TempTree {
  fs::path root = fs::temp_directory_path() / ("bk-options-" + std::to_string(long(getpid())));
  TempTree() {
    fs::remove_all(root);
    fs::create_directories(root);
  }
  ~TempTree() { fs::remove_all(root); }
  std::string make(const std::string& rel) const {
    fs::create_directories(root / rel);
    return (root / rel).string();
  }
  void touch(const std::string& rel) const { std::ofstream(root / rel) << "x"; }
};

TEST(GameFiles, TheExecutablesFolderFirstThenTheDataFolderBesideIt) {
  struct Case {
    const char* what;
    std::vector<const char*> dirs, files;
    const char* exe;
    const char* want;  // relative to the tree; "" for none
  };
  // clang-format off
  const Case cases[] = {
      {"build tree: the files beside the executable", {"bin"}, {"bin/sprite.bmp"}, "bin", "bin"},
      {"any one of the ten counts", {"bin"}, {"bin/intro2.wav"}, "bin", "bin"},
      {"installed tree", {"games", "share/games/blueknight"}, {}, "games",
       "games/../share/games/blueknight"},
      {"beside the executable wins over the data folder",
       {"games", "share/games/blueknight"}, {"games/intro.bmp"}, "games", "games"},
      {"other files do not count", {"games"}, {"games/readme.txt"}, "games", ""},
      {"a folder named like a file does not count", {"games/sprite.bmp"}, {}, "games", ""},
      {"a file named like the data folder does not count",
       {"games", "share/games"}, {"share/games/blueknight"}, "games", ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    TempTree t;
    for (const char* d : c.dirs) t.make(d);
    for (const char* f : c.files) t.touch(f);
    const std::string exe = (t.root / c.exe).string();
    const std::string want = *c.want ? (t.root / c.want).string() : "";
    EXPECT_EQ(findGameDir(exe, "../share/games/blueknight"), want) << c.what;
  }
}

TEST(GameFiles, TheTenNamesAreTheOnesTheBuildWrites) {
  EXPECT_EQ(gameFileNames().size(), 10u);
  const std::string usage = gameUsage();
  for (const std::string& name : gameFileNames()) {
    EXPECT_TRUE(fs::exists(fs::path(BK_BIN_DIR) / name)) << name;
    EXPECT_NE(usage.find(name), std::string::npos) << name << " not in --help";
  }
}

// ---- the executable -----------------------------------------------------------

struct GameRun {
  int status = -1;
  std::string out, err;
  bool checked = true;  // the `check` given held
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The game under test: BK_GAME_UNDER_TEST=PATH runs these against another
// build's blueknight.
std::string gamePath() {
  const char* other = std::getenv("BK_GAME_UNDER_TEST");
  return other && *other ? other : BK_GAME;
}

// Runs the game with `args` (shell words) and no display at all: an option
// that were let through would end in "cannot open the display", status 1.
// It runs in a scratch folder ($W), after the shell commands `setup` (which
// may change its working folder); `redirect` follows its own redirections
// of standard output and error. Then the shell condition `check`, in $W,
// must hold.
GameRun runGame(const std::string& args, const std::string& redirect = "",
                const std::string& setup = "", const std::string& check = "",
                const std::string& timeout = "-k 5 20") {
  const fs::path dir = fs::temp_directory_path() / ("bk-cli-" + std::to_string(long(getpid())));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path out = dir / "out", err = dir / "err", status = dir / "status";
  // Its own settings folder, with an empty settings.ini (the defaults, no
  // word said): the player's own, or none on a fresh machine, says nothing.
  fs::create_directories(dir / "config" / "blueknight");
  std::ofstream(dir / "config" / "blueknight" / "settings.ini").flush();
  const std::string cmd = "W='" + dir.string() + "'; cd \"$W\" && (" +
                          (setup.empty() ? ":" : setup) +
                          " && exec env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "
                          "SDL_AUDIODRIVER=dummy XDG_STATE_HOME=\"$W/state\" "
                          "XDG_CONFIG_HOME=\"$W/config\" timeout " +
                          timeout + " \"" + gamePath() + "\" " + args + " >\"" + out.string() +
                          "\" 2>\"" + err.string() + "\" " + redirect + "); echo $? >\"" +
                          status.string() + "\"; cd \"$W\" && " + (check.empty() ? ":" : check);
  GameRun r;
  const int checkStatus = std::system(cmd.c_str());
  r.checked = checkStatus != -1 && WIFEXITED(checkStatus) && WEXITSTATUS(checkStatus) == 0;
  const std::string code = slurp(status);
  r.status = code.empty() ? -1 : std::atoi(code.c_str());
  r.out = slurp(out);
  r.err = slurp(err);
  fs::remove_all(dir);
  return r;
}

bool hasRawByte(const std::string& text) {
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (ch != '\n' && (b < 0x20 || b >= 0x7F)) return true;
  }
  return false;
}

TEST(GameCommandLine, AnswersAndBadOptionsEndBeforeAnyWindow) {
  struct Case {
    const char* args;
    int status;
    const char* out;            // the start of standard output
    const char* err;            // in the one line on standard error; nullptr: none
    const char* setup = "";     // shell commands before, in the scratch folder $W
    const char* check = "";     // a shell condition after, in $W
    const char* redirect = "";  // after the test's own redirections
  };
  // A folder that the game is started in and that is then removed, and the
  // game's own folder G beside it, with a valid key script in it.
  const char* gone =
      "mkdir G gone && printf '0 down 16\\n' >G/q.keys && cd gone && rmdir \"$W/gone\"";
  const Case cases[] = {
      {"--help", 0, "usage: blueknight ", nullptr},
      {"-h --window", 0, "usage: blueknight ", nullptr},
      {"--version", 0, "blueknight " BK_VERSION "\n", nullptr},
      {"--bogus", 2, "", "unknown option '--bogus'"},
      {"--window -z", 2, "", "unknown option '-z'"},
      {"stray", 2, "", "unexpected argument 'stray'"},
      {"--dir", 2, "", "--dir needs a value"},
      {"--dir ''", 2, "", "--dir"},
      {"--dir /nonexistent/bk-cli", 2, "", "cannot change to directory '/nonexistent/bk-cli'"},
      {"--version --help=x", 2, "", "'--help=x'"},
      {"--replay /nonexistent/bk-cli.keys", 2, "", "cannot read '/nonexistent/bk-cli.keys'"},
      {"--replay /", 2, "", "cannot read '/' (--replay): Is a directory"},
      {"--replay /dev/zero", 2, "", "larger than 128 MiB"},
      {"--replay - <&-", 2, "", "standard input is closed"},
      {"--record /nonexistent/bk-cli/r.keys", 2, "", "cannot write '/nonexistent/bk-cli/r.keys'"},
      {"--trace - --record -", 2, "", "cannot both go to standard output"},
      // Standard output closed: the output to it is refused, not lost.
      {"--trace -", 2, "", "cannot write standard output (--trace): standard output is closed", "",
       "", ">&-"},
      {"--record -", 2, "", "cannot write standard output (--record): standard output is closed",
       "", "", ">&-"},
      // Two outputs on one file, by one name or two.
      {"--trace F --record F", 2, "", "(--record): the same file as '", "", "! test -s F"},
      {"--trace /dev/stdout --record -", 2, "", "standard output (--record): the same file as"},
      {"--trace F --record ./F", 2, "", "the same file as", "echo kept >F",
       "test \"$(cat F)\" = kept"},
      // An output on the replay would write over it: refused, by any name.
      {"--replay F --record F", 2, "", "'F' (--record): the same file as 'F' (--replay)",
       "printf '0 down 16\\n' >F", "test \"$(cat F)\" = '0 down 16'"},
      {"--replay F --trace new.jsonl --record L", 2, "",
       "'L' (--record): the same file as 'F' (--replay)", "printf '0 down 16\\n' >F && ln F L",
       "test \"$(cat L)\" = '0 down 16' && ! test -e new.jsonl"},
      {"--replay - --trace /dev/stdin", 2, "",
       "'/dev/stdin' (--trace): the same file as standard input (--replay)",
       "printf '0 down 16\\n' >F", "test \"$(cat F)\" = '0 down 16'", "<F"},
      // Refused for the recording: the trace is left as it was, or not made.
      {"--trace T --record /nonexistent/bk-cli/r.keys", 2, "",
       "cannot write '/nonexistent/bk-cli/r.keys'", "echo kept >T", "test \"$(cat T)\" = kept"},
      {"--trace new.jsonl --record /nonexistent/bk-cli/r.keys", 2, "", "cannot write", "",
       "! test -e new.jsonl"},
      // A FIFO that nobody reads would hold the game in open().
      {"--trace fifo", 2, "", "'fifo' (--trace): a FIFO that nobody reads", "mkfifo fifo"},
      // Started in a folder since removed: a relative name has no meaning,
      // and must not land in the game's folder.
      {"--dir \"$W/G\" --replay q.keys", 2, "", "cannot use the relative name 'q.keys' (--replay)",
       gone},
      {"--dir \"$W/G\" --trace t.jsonl", 2, "",
       "'t.jsonl' (--trace): the folder the program was started in", gone, "! test -e G/t.jsonl"},
      {"--dir \"$W/G\" --record r.keys", 2, "", "relative name 'r.keys' (--record)", gone,
       "! test -e G/r.keys"},
      {"--dir G", 2, "", "relative name 'G' (--dir)", gone},
      // Bytes from outside are shown escaped (the check below): an escape
      // sequence would reach the terminal.
      {"\"--x$(printf '\\033[2J')\"", 2, "", "unknown option '--x\\x1B[2J'"},
      {"\"$(printf '\\033]0;t\\007')\"", 2, "", "unexpected argument '\\x1B]0;t\\x07'"},
      {"--dir \"$(printf '/nonexistent/\\033[H')\"", 2, "",
       "directory '/nonexistent/\\x1B[H' (--dir)"},
      {"--record \"$(printf '/nonexistent/\\r\\033.keys')\"", 2, "",
       "'/nonexistent/\\r\\x1B.keys' (--record)"},
      {"--replay \"$(printf 'r\\033.keys')\"", 2, "", "recording '",
       "printf 'bogus\\n' >\"$(printf 'r\\033.keys')\""},
  };
  for (const Case& c : cases) {
    GameRun r = runGame(c.args, c.redirect, c.setup, c.check);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << c.args << ": " << r.out;
    EXPECT_TRUE(r.checked) << c.args << ": " << c.check;
    EXPECT_FALSE(hasRawByte(r.err)) << c.args << ": a raw byte in " << r.err;
    if (c.err == nullptr) {
      EXPECT_EQ(r.err, "") << c.args;
    } else {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ": " << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.args << ": not one line: " << r.err;
    }
  }
}

// Before anything is written a signal ends the game as it is, even while
// it waits for a writer of its replay; `timeout` says 124 when its SIGTERM
// ended the game, 137 when only the SIGKILL 3 s later did.
TEST(GameCommandLine, ASignalEndsTheWaitForAReplaysWriter) {
  GameRun r = runGame("--replay fifo", "", "mkfifo fifo", "", "-k 3 0.5");
  EXPECT_EQ(r.status, 124) << r.err;
}

TEST(GameCommandLine, HelpNamesEveryOptionKeyAndExitStatus) {
  GameRun r = runGame("--help");
  ASSERT_EQ(r.status, 0);
  for (const char* part : {"--window", "--fullscreen", "--dir DIR", "--trace FILE", "--record FILE",
                           "--replay FILE", "--help", "--version", "keys:", "Alt+Enter", "Esc",
                           "files:", "exit status:", "  0 ", "  1 ", "  2 "})
    EXPECT_NE(r.out.find(part), std::string::npos) << part;
}

TEST(GameCommandLine, ValidOptionsReachTheGame) {
  // With no display the game itself reports it: the options were taken.
  for (const char* args : {"", "--window", "--fullscreen --window", "--dir \"" BK_BIN_DIR "\""}) {
    GameRun r = runGame(args);
    EXPECT_EQ(r.status, 1) << args << "\n" << r.err;
    EXPECT_NE(r.err.find("blueknight: cannot open the display"), std::string::npos)
        << args << ": " << r.err;
  }
}

TEST(GameCommandLine, UnwritableOutputIsAFailure) {
  for (const char* args : {"--help", "--version"}) {
    GameRun r = runGame(args, ">/dev/full");
    // The redirection comes last, so /dev/full is the standard output.
    EXPECT_EQ(r.status, 1) << args;
  }
}

}  // namespace
