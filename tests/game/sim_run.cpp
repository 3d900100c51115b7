#include "sim_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int spawn(const std::vector<std::string>& args, const std::string& errPath) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int fd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) dup2(fd, 2);
    const int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int st = 0;
  if (waitpid(pid, &st, 0) != pid) return -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

}  // namespace

std::string scratchDir() {
  std::string tmpl = testing::TempDir() + "bk-sim-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  const char* made = mkdtemp(buf.data());
  return made ? std::string(made) : std::string();
}

SimRun runSim(const std::string& keys, const std::vector<std::string>& args) {
  SimRun run;
  run.dir = scratchDir();
  const std::string keyPath = run.dir + "/keys.txt";
  const std::string tracePath = run.dir + "/trace.jsonl";
  std::ofstream(keyPath, std::ios::binary) << keys;
  std::vector<std::string> all{BK_SIM_EXE, "--dir", BK_ASSET_DIR, "--keys", keyPath,
                               "--trace", tracePath};
  for (std::string a : args) {
    const size_t at = a.find("{dir}");
    if (at != std::string::npos) a.replace(at, 5, run.dir);
    all.push_back(a);
  }
  run.status = spawn(all, run.dir + "/stderr.txt");
  run.trace = readFile(tracePath);
  run.stderrText = readFile(run.dir + "/stderr.txt");
  return run;
}

SimRun runSimRaw(const std::vector<std::string>& args) {
  SimRun run;
  run.dir = scratchDir();
  std::vector<std::string> all{BK_SIM_EXE};
  all.insert(all.end(), args.begin(), args.end());
  run.status = spawn(all, run.dir + "/stderr.txt");
  run.stderrText = readFile(run.dir + "/stderr.txt");
  return run;
}

std::vector<TraceEvent> parseTrace(const std::string& text) {
  std::vector<TraceEvent> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    TraceEvent e;
    e.line = line;
    intField(line, "t", e.t);
    e.ev = textField(line, "ev");
    out.push_back(e);
  }
  return out;
}

std::string textField(const std::string& line, const std::string& key) {
  const std::string probe = "\"" + key + "\":\"";
  const size_t at = line.find(probe);
  if (at == std::string::npos) return "";
  std::string v;
  for (size_t i = at + probe.size(); i < line.size() && line[i] != '"'; ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) ++i;
    v += line[i];
  }
  return v;
}

bool intField(const std::string& line, const std::string& key, int64_t& out) {
  const std::string probe = "\"" + key + "\":";
  const size_t at = line.find(probe);
  if (at == std::string::npos) return false;
  char* end = nullptr;
  const char* start = line.c_str() + at + probe.size();
  const long long v = std::strtoll(start, &end, 10);
  if (end == start) return false;
  out = v;
  return true;
}

std::vector<Turn> turnsOf(const std::vector<TraceEvent>& events) {
  std::vector<Turn> out;
  for (const TraceEvent& e : events) {
    if (e.ev != "turn") continue;
    Turn turn;
    turn.t = e.t;
    int64_t step = 0;
    intField(e.line, "aiStep", step);
    turn.aiStep = static_cast<int>(step);
    const size_t a = e.line.find("\"actors\":[");
    size_t i = a + 10;
    while (a != std::string::npos && i < e.line.size() && e.line[i] == '[') {
      TurnActor ta{};
      int* fields[] = {&ta.id, &ta.x, &ta.y, &ta.visible, &ta.weapon, &ta.dir, &ta.health};
      const char* p = e.line.c_str() + i + 1;
      for (int* f : fields) {
        char* end = nullptr;
        *f = static_cast<int>(std::strtol(p, &end, 10));
        p = end + 1;  // past ',' or ']'
      }
      turn.actors.push_back(ta);
      i = static_cast<size_t>(p - e.line.c_str());
      if (i < e.line.size() && e.line[i] == ',') ++i;
    }
    const size_t c = e.line.find("\"cross\":[");
    if (c != std::string::npos) {
      turn.hasCross = true;
      char* end = nullptr;
      turn.crossX = static_cast<int>(std::strtol(e.line.c_str() + c + 9, &end, 10));
      turn.crossY = static_cast<int>(std::strtol(end + 1, nullptr, 10));
    }
    out.push_back(turn);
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
