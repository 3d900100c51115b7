// blueknight-sim started the way a careless or hostile caller might: closed
// standard streams, a directory or an endless device for the key script,
// outputs that cannot be written, a directory that is not there. Each run
// must end with a message that names what failed and the status that says
// so (2: what was asked cannot be done; 3: an output was lost), never with a
// crash, a hang, a trace polluted by a diagnostic, or success after losing
// output.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/printable.h"
#include "tests/support/sim_support.h"

namespace {

constexpr int kBadInput = 2;
constexpr int kLostOutput = 3;
constexpr const char* kReplay = "0 down 16\n";

// The generated files with intro.bmp cut short (the game draws it as nothing
// and says why on standard error), and an existing trace to be kept.
class Invocations : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fixture_ = new TempDir;
    ASSERT_TRUE(copyAssets(fixture_->path));
    const std::string intro = fixture_->file("intro.bmp");
    writeFile(intro, readFile(intro).substr(0, 1000));
    writeFile(fixture_->file("existing.jsonl"), "kept\n");
    // A key script, and a second name for it that --snap takes.
    writeFile(fixture_->file("replay.keys"), kReplay);
    std::filesystem::create_hard_link(fixture_->file("replay.keys"), fixture_->file("replay.bmp"));
    // And the existing trace under a name --snap takes.
    std::filesystem::create_hard_link(fixture_->file("existing.jsonl"),
                                      fixture_->file("existing.bmp"));
    // A first word of 8 MiB of bytes beyond ASCII, each shown as four
    // characters in a message.
    writeFile(fixture_->file("huge-word.keys"), std::string(8 << 20, '\x80') + " down 30\n");
    // A link to a file no run has made yet, and a FIFO named as a picture.
    std::filesystem::create_symlink(fixture_->file("new.bmp"), fixture_->file("link-to-new.bmp"));
    std::filesystem::create_symlink(fixture_->file("new.jsonl"),
                                    fixture_->file("link-to-new-trace.bmp"));
    mkfifo(fixture_->file("fifo.bmp").c_str(), 0600);
  }
  static void TearDownTestSuite() {
    delete fixture_;
    fixture_ = nullptr;
  }
  // `arg` with "{assets}" replaced by the fixture.
  static std::string expand(std::string arg) {
    const size_t at = arg.find("{assets}");
    if (at != std::string::npos) arg.replace(at, 8, fixture_->path);
    return arg;
  }
  static TempDir* fixture_;
};
TempDir* Invocations::fixture_ = nullptr;

struct Case {
  const char* what;
  std::vector<std::string> args;  // "{dir}": the run's directory; "{assets}": the fixture
  SimStreams streams;
  int status;
  std::string message;  // in standard error
  bool (*check)(const SimRun&, const std::string& assets);
};

bool traceIsAllEvents(const SimRun& run, const std::string&) {
  if (run.trace.empty()) return false;
  size_t pos = 0;
  while (pos < run.trace.size()) {
    if (run.trace.compare(pos, 5, "{\"t\":") != 0) return false;
    const size_t end = run.trace.find('\n', pos);
    if (end == std::string::npos) return false;
    pos = end + 1;
  }
  return run.events.back().ev == "stop";
}

bool existingTraceKept(const SimRun&, const std::string& assets) {
  return readFile(assets + "/existing.jsonl") == "kept\n";
}

bool keyScriptKept(const SimRun&, const std::string& assets) {
  return readFile(assets + "/replay.keys") == kReplay;
}

bool noSnapshotWritten(const SimRun&, const std::string& assets) {
  return !std::filesystem::exists(assets + "/twice.bmp") &&
         !std::filesystem::exists(assets + "/new.bmp") &&
         !std::filesystem::exists(assets + "/new.jsonl");
}

// A message quotes a short prefix of what it refuses, never the whole line.
bool messageIsShort(const SimRun& run, const std::string&) {
  return run.stderrText.size() < 400 && run.stderrText.find("\\x80...\"") != std::string::npos;
}

// Nothing written into the game's folder: the picture as the fixture cut
// it, no trace beside it.
bool gameFolderUntouched(const SimRun&, const std::string& assets) {
  return readFile(assets + "/intro.bmp").size() == 1000 &&
         !std::filesystem::exists(assets + "/trace.jsonl");
}

TEST_F(Invocations, EndWithTheirMessageAndStatus) {
  SimStreams errClosed;
  errClosed.errClosed = true;
  SimStreams inClosed;
  inClosed.in = "";
  SimStreams inDirectory;
  inDirectory.in = "/";
  SimStreams outFull;
  outFull.out = "/dev/full";
  SimStreams outClosed;
  outClosed.out = "";
  SimStreams removedFolder;
  removedFolder.startInRemovedFolder = true;
  SimStreams inReplay;
  inReplay.in = fixture_->file("replay.keys");
  // A run held in an open of its own is ended, and so fails its row,
  // 5 s after it started.
  SimStreams heldEnded;
  heldEnded.signal = SIGTERM;
  heldEnded.signalWatch = fixture_->file("replay.keys");
  heldEnded.signalAfterBytes = 1;
  heldEnded.signalDelayMs = 5000;

  // clang-format off
  const Case cases[] = {
      // The X connection, an asset or the trace must never take over
      // descriptor 2: the picture's complaint would land in the trace.
      {"standard error closed",
       {"--dir", "{assets}", "--until", "5000", "--trace", "{dir}/trace.jsonl"},
       errClosed, 0, "", traceIsAllEvents},
      {"key script is a directory",
       {"--keys", "{dir}", "--until", "10"}, {}, kBadInput,
       "cannot read key script '", nullptr},
      {"key script from a closed standard input",
       {"--keys", "-", "--until", "10"}, inClosed, kBadInput,
       "cannot read key script '-': standard input is closed", nullptr},
      {"key script from a directory on standard input",
       {"--keys", "-", "--until", "10"}, inDirectory, kBadInput,
       "cannot read key script '-': Is a directory", nullptr},
      {"key script without end",
       {"--keys", "/dev/zero", "--until", "10"}, {}, kBadInput,
       "cannot read key script '/dev/zero': larger than 128 MiB", nullptr},
      {"trace on a full device",
       {"--until", "10", "--trace", "/dev/full"}, {}, kLostOutput,
       "cannot write trace file '/dev/full': No space left on device", nullptr},
      {"trace to a full standard output",
       {"--until", "10", "--trace", "-"}, outFull, kLostOutput,
       "'-' (standard output): No space left on device", nullptr},
      {"trace to a closed standard output",
       {"--until", "10", "--trace", "-"}, outClosed, kLostOutput,
       "cannot write the trace to standard output: it is closed", nullptr},
      {"usage to a full standard output",
       {"--help"}, outFull, kLostOutput, "No space left on device", nullptr},
      {"snapshot into a missing directory",
       {"--until", "100", "--snap", "50:{dir}/missing/a.bmp"}, {}, kLostOutput,
       "missing/a.bmp: cannot write the file", nullptr},
      {"file name with a CR and a byte-order mark",
       {"--keys", "{dir}/a\r\xEF\xBB\xBF.keys"}, {}, kBadInput,
       "\\r\\xEF\\xBB\\xBF.keys': No such file or directory", nullptr},
      // Started in a folder that is gone: a relative name means nothing,
      // and must not be taken in the game's folder.
      {"snapshot named from a removed folder",
       {"--dir", "{assets}", "--until", "200", "--snap", "100:intro.bmp"}, removedFolder, kBadInput,
       "cannot use the relative name 'intro.bmp' (--snap): the folder the program was started in is gone",
       gameFolderUntouched},
      {"trace named from a removed folder",
       {"--dir", "{assets}", "--until", "10", "--trace", "trace.jsonl"}, removedFolder, kBadInput,
       "relative name 'trace.jsonl' (--trace)", gameFolderUntouched},
      {"key script named from a removed folder",
       {"--dir", "{assets}", "--keys", "k.keys", "--until", "10"}, removedFolder, kBadInput,
       "relative name 'k.keys' (--keys)", nullptr},
      {"game folder named from a removed folder",
       {"--dir", "assets", "--until", "10"}, removedFolder, kBadInput,
       "relative name 'assets' (--dir)", nullptr},
      {"missing directory before the trace is opened",
       {"--dir", "{dir}/missing", "--trace", "{assets}/existing.jsonl"}, {}, kBadInput,
       "cannot change to directory", existingTraceKept},
      // An output on the key script would write over it, by any name.
      {"key script given again as the trace",
       {"--keys", "{assets}/replay.keys", "--trace", "{assets}/./replay.keys"}, {}, kBadInput,
       "cannot write trace file '" + fixture_->file("./replay.keys") +
           "': the same file as key script '" + fixture_->file("replay.keys") + "'",
       keyScriptKept},
      {"key script given again as a snapshot, by a hard link",
       {"--keys", "{assets}/replay.keys", "--until", "100", "--snap", "50:{assets}/replay.bmp"}, {},
       kBadInput, "snapshot '" + fixture_->file("replay.bmp") + "': the same file as key script",
       keyScriptKept},
      {"key script on standard input given again as the trace",
       {"--keys", "-", "--trace", "{assets}/replay.keys"}, inReplay, kBadInput,
       "the same file as key script '-' (standard input)", keyScriptKept},
      // Nor may two outputs be one file: the later would write over the earlier.
      {"two snapshots on one file",
       {"--until", "300", "--snap", "100:{assets}/twice.bmp", "--snap", "200:{assets}/./twice.bmp"},
       {}, kBadInput,
       "cannot write snapshot '" + fixture_->file("./twice.bmp") +
           "': the same file as snapshot '" + fixture_->file("twice.bmp") + "'",
       noSnapshotWritten},
      {"a snapshot on the trace, by a hard link",
       {"--until", "300", "--trace", "{assets}/existing.jsonl", "--snap", "100:{assets}/existing.bmp"},
       {}, kBadInput,
       "cannot write snapshot '" + fixture_->file("existing.bmp") +
           "': the same file as trace file '" + fixture_->file("existing.jsonl") + "'",
       existingTraceKept},
      // Nor by a name that leads to a file not there yet: opened together,
      // the two are one, and the file made for the run goes again.
      {"two snapshots on one new file, by a link",
       {"--until", "300", "--snap", "100:{assets}/new.bmp", "--snap", "200:{assets}/link-to-new.bmp"},
       {}, kBadInput,
       "cannot write snapshot '" + fixture_->file("link-to-new.bmp") +
           "': the same file as snapshot '" + fixture_->file("new.bmp") + "'",
       noSnapshotWritten},
      {"a trace and a snapshot on one new file, by a link",
       {"--until", "300", "--trace", "{assets}/new.jsonl", "--snap",
        "100:{assets}/link-to-new-trace.bmp"},
       {}, kBadInput,
       "cannot write snapshot '" + fixture_->file("link-to-new-trace.bmp") +
           "': the same file as trace file '" + fixture_->file("new.jsonl") + "'",
       noSnapshotWritten},
      // A picture is a file: a FIFO would hold the run in its open (and
      // swallow the first SIGTERM), whoever reads it.
      {"a snapshot on a FIFO",
       {"--until", "300", "--trace", "{assets}/existing.jsonl", "--snap", "100:{assets}/fifo.bmp"},
       heldEnded, kLostOutput,
       "snapshot " + fixture_->file("fifo.bmp") + ": cannot write the file: not a regular file",
       existingTraceKept},
      {"key script with a huge first word",
       {"--keys", "{assets}/huge-word.keys", "--until", "10"}, {}, kBadInput,
       "line 1: \"\\x80\\x80", messageIsShort},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(expand(a));
    const SimRun run = runSimWith(args, c.streams);
    EXPECT_FALSE(run.signaled);
    EXPECT_FALSE(sanitizerReport(run.stderrText)) << run.stderrText;
    EXPECT_EQ(run.status, c.status) << run.stderrText;
    EXPECT_NE(run.stderrText.find(c.message), std::string::npos) << run.stderrText;
    // What comes from outside is shown escaped: a CR would move the cursor.
    const bool raw = std::any_of(run.stderrText.begin(), run.stderrText.end(), [](char ch) {
      const auto b = static_cast<unsigned char>(ch);
      return ch != '\n' && (b < 0x20 || b >= 0x7F);
    });
    EXPECT_FALSE(raw) << "a raw byte in " << printable(run.stderrText);
    if (c.check) {
      EXPECT_TRUE(c.check(run, fixture_->path))
          << run.trace.substr(0, 200) << run.stderrText.substr(0, 200);
    }
  }
}

// The bound on the key script leaves room for long recordings: 4 million
// lines are read and played.
TEST_F(Invocations, FourMillionLineScriptIsPlayed) {
  TempDir dir;
  std::string keys;
  keys.reserve(40 << 20);
  for (int i = 0; i < 2000000; ++i) {
    const std::string t = std::to_string(i / 1000);
    keys += t + " down 30\n" + t + " up 30\n";
  }
  ASSERT_TRUE(writeFile(dir.file("long.keys"), keys));
  const SimRun run = runSimWith({"--dir", assetDir(), "--keys", dir.file("long.keys"), "--until",
                                 "3000", "--trace", "{dir}/trace.jsonl"},
                                {});
  EXPECT_EQ(run.status, 0) << run.stderrText;
  ASSERT_FALSE(run.events.empty());
  EXPECT_EQ(run.events.back().line, "{\"t\":3000,\"ev\":\"stop\"}");
}

}  // namespace

namespace {

// A signal that the caller sends ends the run between two events, and the
// process by that signal: a trace file holds whole lines (the stdio buffer is
// written out, not cut off); a trace into a pipe that nobody reads, which
// holds the run in a write, is reported lost (it took a second signal).
TEST_F(Invocations, SignalsEndTheTraceWithAWholeLine) {
  TempDir keys;
  // Space held from the intro on: auto-repeat plays game after game, and
  // the trace grows by some 20 MB a second for as long as the run lasts.
  ASSERT_TRUE(writeFile(keys.file("hold.keys"), "7000 down 57\n"));
  for (const bool stalled : {false, true}) {
    for (const int sig : {SIGTERM, SIGINT}) {
      SCOPED_TRACE(std::string(stalled ? "a pipe nobody reads, " : "a file, ") +
                   std::to_string(sig));
      SimStreams streams;
      streams.outStalled = stalled;
      streams.signal = sig;
      streams.signalAfterBytes = stalled ? 32 << 10 : 1 << 20;  // the pipe is full soon after
      const SimRun run =
          runSimWith({"--dir", assetDir(), "--keys", keys.file("hold.keys"), "--until",
                      "9000000000000", "--trace", stalled ? "-" : "{dir}/trace.jsonl"},
                     streams);
      // Killed 20 s after the signal, it would say 128 + SIGKILL.
      EXPECT_TRUE(run.signaled);
      EXPECT_EQ(run.status, 128 + sig) << run.stderrText;
      EXPECT_FALSE(sanitizerReport(run.stderrText)) << run.stderrText;
      if (stalled) {
        EXPECT_NE(run.stderrText.find(
                      "cannot write trace file '-' (standard output): the reader stopped reading"),
                  std::string::npos)
            << run.stderrText;
        continue;
      }
      ASSERT_GE(run.trace.size(), size_t(1) << 20);
      EXPECT_EQ(run.trace.back(), '\n') << run.trace.substr(run.trace.size() - 200);
      // Every line an event; no "stop": the time limit was not reached.
      size_t bad = 0;
      for (const TraceEvent& e : run.events) {
        if (e.line.compare(0, 5, "{\"t\":") != 0 || e.line.back() != '}') ++bad;
      }
      EXPECT_EQ(bad, 0u);
      EXPECT_NE(run.events.back().ev, "stop");
    }
  }
}

// A run killed outright (SIGKILL, a crash) over an older trace leaves what
// it wrote, maybe followed by older lines, but never the older trace's
// end, its "stop" line last behind a line cut in two, as if the run had
// finished.
TEST_F(Invocations, AKilledRunLeavesNoOlderTrace) {
  TempDir keys;
  ASSERT_TRUE(writeFile(keys.file("hold.keys"), "7000 down 57\n"));
  std::string older;
  while (older.size() < (size_t(8) << 20)) older += "{\"t\":1,\"ev\":\"older\"}\n";
  older += "{\"t\":2,\"ev\":\"stop\"}\n";
  SimRun run;
  {
    // The older trace is in the run's folder before the run begins.
    const std::string trace = run.dir.file("trace.jsonl");
    ASSERT_TRUE(writeFile(trace, older));
    std::vector<std::string> args{
        simPath(), "--dir",         assetDir(), "--keys", keys.file("hold.keys"),
        "--until", "9000000000000", "--trace",  trace};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      alarm(300);
      execv(argv[0], argv.data());
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    // Killed once the new trace's first piece is in the file.
    for (int i = 0; i < 30000; ++i) {
      const std::string start = readFile(trace).substr(0, 40);
      if (start.find("\"ev\":\"mode\"") != std::string::npos) break;
      usleep(1000);
    }
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    run.trace = readFile(trace);
  }
  EXPECT_EQ(run.trace.find("{\"t\":2,\"ev\":\"stop\"}"), std::string::npos)
      << run.trace.size() << " bytes, the older trace's end among them";
  const std::vector<TraceEvent> events = parseTrace(run.trace);
  ASSERT_FALSE(events.empty());
  EXPECT_NE(events.back().ev, "stop");
  EXPECT_NE(events.back().ev, "exit");
}

}  // namespace
