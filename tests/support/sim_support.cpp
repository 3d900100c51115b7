#include "tests/support/sim_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

std::string simPath() {
  const char* other = std::getenv("BK_SIM_UNDER_TEST");
  return other && *other ? other : BK_SIM_PATH;
}
std::string assetDir() { return BK_ASSET_DIR; }

const char* const kAssetFiles[10] = {"sprite.bmp", "sprite3.bmp", "introlabel.bmp", "intro.bmp",
                                     "sword2.wav", "gun2.wav",    "animals8.wav",   "explos.wav",
                                     "intro1.wav", "intro2.wav"};

// ---- files ------------------------------------------------------------------------

bool copyAssets(const std::string& dir) {
  std::error_code ec;
  for (const char* name : kAssetFiles) {
    fs::copy_file(fs::path(assetDir()) / name, fs::path(dir) / name,
                  fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
  }
  return true;
}

// ---- the trace ------------------------------------------------------------------

std::vector<TraceEvent> parseTrace(const std::string& text) {
  std::vector<TraceEvent> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    TraceEvent e;
    jsonInt(line, "t", e.t);
    e.ev = jsonField(line, "ev");
    e.line = std::move(line);
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<TraceEvent> matching(const std::vector<TraceEvent>& events,
                                 const std::vector<std::string>& parts) {
  std::vector<TraceEvent> out;
  for (const TraceEvent& e : events) {
    bool all = true;
    for (const std::string& p : parts) all = all && e.line.find(p) != std::string::npos;
    if (all) out.push_back(e);
  }
  return out;
}

bool parseTurn(const std::string& line, Turn& turn) {
  if (jsonField(line, "ev") != "turn") return false;
  turn = Turn{};
  turn.t = jsonInt(line, "t");
  turn.aiStep = static_cast<int>(jsonInt(line, "aiStep"));
  size_t i = jsonValueAt(line, "actors");
  if (i == std::string::npos || i >= line.size() || line[i] != '[') return false;
  ++i;
  while (i < line.size() && line[i] == '[') {
    int v[7];
    const char* p = line.c_str() + i + 1;
    for (int k = 0; k < 7; ++k) {
      char* end = nullptr;
      v[k] = static_cast<int>(std::strtol(p, &end, 10));
      if (end == p || (*end != ',' && *end != ']')) return false;
      if ((*end == ']') != (k == 6)) return false;
      p = end + 1;
    }
    turn.actors.push_back(TurnActor{v[0], v[1], v[2], v[3], v[4], v[5], v[6]});
    i = static_cast<size_t>(p - line.c_str());
    if (i < line.size() && line[i] == ',') ++i;
  }
  if (i >= line.size() || line[i] != ']') return false;
  const size_t c = jsonValueAt(line, "cross");
  if (c != std::string::npos) {
    turn.hasCross = true;
    if (std::sscanf(line.c_str() + c, "[%d,%d]", &turn.crossX, &turn.crossY) != 2) return false;
  }
  return true;
}

std::vector<Turn> turnsOf(const std::vector<TraceEvent>& events) {
  std::vector<Turn> out;
  for (const TraceEvent& e : events) {
    if (e.ev != "turn") continue;
    Turn turn;
    if (parseTurn(e.line, turn)) {
      out.push_back(std::move(turn));
    } else {
      ADD_FAILURE() << "unreadable turn event: " << e.line;
    }
  }
  return out;
}

// ---- running the simulator --------------------------------------------------------

namespace {

// A run that takes longer than this is taken for a hang and killed (SIGALRM),
// so that a test of a hang fails instead of stopping the whole suite.
constexpr unsigned kWatchdogSeconds = 300;

// Opens `path` as descriptor `fd` of the child, or leaves `fd` closed when
// `path` is empty.
void openAs(int fd, const std::string& path, int flags) {
  if (path.empty()) {
    close(fd);
    return;
  }
  const int opened = open(path.c_str(), flags, 0644);
  if (opened >= 0 && opened != fd) {
    dup2(opened, fd);
    close(opened);
  }
}

// Sends streams.signal to `pid` once `trace` (or the pipe whose read end is
// `pipeFd`, when not -1) holds signalAfterBytes, and kills it when it still
// runs 20 s later (or has not written that much by the watchdog's time).
// Returns with the child ended or still to be waited.
void signalOnceTraced(pid_t pid, const std::string& trace, int pipeFd, const SimStreams& streams) {
  using Clock = std::chrono::steady_clock;
  const auto began = Clock::now();
  auto deadline = began + std::chrono::seconds(kWatchdogSeconds);
  bool sent = false;
  auto due = Clock::time_point::max();  // when the signal goes
  for (;;) {
    siginfo_t info{};
    if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
      return;
    struct stat st {};
    int inPipe = 0;
    const bool traced =
        pipeFd >= 0
            ? ioctl(pipeFd, FIONREAD, &inPipe) == 0 && size_t(inPipe) >= streams.signalAfterBytes
            : stat(trace.c_str(), &st) == 0 && size_t(st.st_size) >= streams.signalAfterBytes;
    if (traced && due == Clock::time_point::max()) {
      due = Clock::now() + std::chrono::milliseconds(streams.signalDelayMs);
    }
    if (!sent && Clock::now() >= due) {
      kill(pid, streams.signal);
      sent = true;
      deadline = Clock::now() + std::chrono::seconds(20);
    }
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      return;
    }
    usleep(2000);
  }
}

// Runs the simulator with `args` in run.dir, its standard streams as
// `streams` says (standard error into a file unless closed); then reads that
// and the trace.
void execute(SimRun& run, std::vector<std::string> args, const SimStreams& streams = {}) {
  const std::string errPath = run.dir.file("stderr.txt");
  args.insert(args.begin(), simPath());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const std::string gone = run.dir.file("gone");
  int stalled[2] = {-1, -1};
  if (streams.outStalled && pipe(stalled) != 0) {
    run.stderrText = "pipe failed";
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (streams.startInRemovedFolder &&
        (mkdir(gone.c_str(), 0755) != 0 || chdir(gone.c_str()) != 0 || rmdir(gone.c_str()) != 0)) {
      _exit(126);
    }
    openAs(0, streams.in, O_RDONLY);
    if (streams.outStalled) {
      dup2(stalled[1], 1);
      close(stalled[0]);
      close(stalled[1]);
    } else {
      openAs(1, streams.out, O_WRONLY | O_CREAT | O_TRUNC);
    }
    openAs(2, streams.errClosed ? std::string() : errPath, O_WRONLY | O_CREAT | O_TRUNC);
    alarm(kWatchdogSeconds);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    if (streams.memoryLimitBytes != 0) {
      const struct rlimit limit = {rlim_t(streams.memoryLimitBytes),
                                   rlim_t(streams.memoryLimitBytes)};
      setrlimit(RLIMIT_AS, &limit);
    }
#endif
    // A sanitizer report must not pass for the game's own exit code 1.
    setenv("ASAN_OPTIONS", "exitcode=86:detect_leaks=1:abort_on_error=0", 1);
    setenv("UBSAN_OPTIONS", "exitcode=86:halt_on_error=1:print_stacktrace=1", 1);
    setenv("LSAN_OPTIONS", "exitcode=86", 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (streams.outStalled) close(stalled[1]);
  int wstatus = 0;
  if (pid > 0 && streams.signal != 0) {
    signalOnceTraced(
        pid, streams.signalWatch.empty() ? run.dir.file("trace.jsonl") : streams.signalWatch,
        stalled[0], streams);
  }
  const bool waited = pid > 0 && waitpid(pid, &wstatus, 0) == pid;
  if (streams.outStalled) close(stalled[0]);
  run.wallMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!waited) {
    run.status = -1;
    run.stderrText = pid < 0 ? "fork failed" : "waitpid failed";
    return;
  }
  if (WIFSIGNALED(wstatus)) {
    run.signaled = true;
    run.status = 128 + WTERMSIG(wstatus);
  } else {
    run.status = WEXITSTATUS(wstatus);
  }
  run.stderrText = readFile(errPath);
  run.trace = readFile(run.dir.file("trace.jsonl"));
  run.events = parseTrace(run.trace);
}

// With BK_SIM_CHECK_PIXELS set, every run is made a second time the other
// way round as to pixels: without its snapshots when it asks for some (then
// the simulator keeps no pixels), else with one taken at its end (then it
// draws everything). The trace, the exit status, standard output and
// standard error (a picture's refusal among them) must come out byte for
// byte the same: the pixels the game draws never change what it does.
void executeChecked(SimRun& run, const std::vector<std::string>& args,
                    const SimStreams& streams = {}) {
  execute(run, args, streams);
  const char* check = std::getenv("BK_SIM_CHECK_PIXELS");
  if (check == nullptr || *check == '\0') return;
  // A batch's lines hold its snapshots: the batch test compares it with
  // its games run one by one, which are checked this way.
  for (const std::string& a : args) {
    if (a == "--batch") return;
  }
  const bool toFile = !streams.out.empty() && streams.out != "/dev/null";
  const std::string out = toFile ? readFile(streams.out) : std::string();
  std::vector<std::string> other;
  bool hadSnap = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--snap" && i + 1 < args.size()) {
      hadSnap = true;
      ++i;
      continue;
    }
    other.push_back(args[i]);
  }
  if (!hadSnap) {
    other.push_back("--snap");
    other.push_back("9000000000000:" + run.dir.file("pixels-check.bmp"));
  }
  SimRun again;
  execute(again, other, streams);
  again.trace = readFile(run.dir.file("trace.jsonl"));  // the same paths as the first run
  EXPECT_EQ(again.status, run.status) << (hadSnap ? "without" : "with") << " pixels";
  EXPECT_TRUE(again.trace == run.trace)
      << "the trace differs " << (hadSnap ? "without" : "with") << " pixels";
  if (toFile) {
    EXPECT_TRUE(readFile(streams.out) == out) << "standard output differs";
  }
  EXPECT_EQ(again.stderrText, run.stderrText) << "standard error differs";
}

}  // namespace

SimRun runSimRaw(const std::vector<std::string>& args) {
  SimRun run;
  executeChecked(run, args);
  return run;
}

SimRun runSimWith(const std::vector<std::string>& args, const SimStreams& streams) {
  SimRun run;
  std::vector<std::string> all = args;
  for (std::string& a : all) {
    const size_t at = a.find("{dir}");
    if (at != std::string::npos) a.replace(at, 5, run.dir.path);
  }
  executeChecked(run, all, streams);
  return run;
}

SimRun runSim(const std::vector<std::string>& args) {
  SimRun run;
  std::vector<std::string> all = args;
  all.push_back("--trace");
  all.push_back(run.dir.file("trace.jsonl"));
  executeChecked(run, all);
  return run;
}

SimRun runGame(const std::string& keys, const std::vector<std::string>& args) {
  SimRun run;
  const std::string keyPath = run.dir.file("keys.txt");
  writeFile(keyPath, keys);
  // clang-format off
  std::vector<std::string> all{"--dir", assetDir(), "--keys", keyPath,
                               "--trace", run.dir.file("trace.jsonl")};
  // clang-format on
  for (std::string a : args) {
    const size_t at = a.find("{dir}");
    if (at != std::string::npos) a.replace(at, 5, run.dir.path);
    all.push_back(a);
  }
  executeChecked(run, all);
  return run;
}

std::vector<std::string> simOptionsOf(const std::string& keys) {
  std::vector<std::string> out;
  const std::string tag = "# sim:";
  if (keys.compare(0, tag.size(), tag) != 0) return out;
  std::istringstream words(keys.substr(tag.size(), keys.find('\n') - tag.size()));
  for (std::string w; words >> w;) out.push_back(w);
  return out;
}

bool sanitizerReport(const std::string& errors) {
  return errors.find("Sanitizer") != std::string::npos ||
         errors.find("runtime error:") != std::string::npos;
}
