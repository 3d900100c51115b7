#include "tests/reliability/sim_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

std::string simPath() { return BK_SIM_PATH; }
std::string assetDir() { return BK_ASSET_DIR; }

const char* const kAssetFiles[10] = {"sprite.bmp",  "sprite3.bmp",  "introlabel.bmp",
                                     "intro.bmp",   "sword2.wav",   "gun2.wav",
                                     "animals8.wav", "explos.wav",  "intro1.wav",
                                     "intro2.wav"};

TempDir::TempDir() {
  std::string base = (fs::temp_directory_path() / "bk-reliability-XXXXXX").string();
  std::vector<char> name(base.begin(), base.end());
  name.push_back('\0');
  if (mkdtemp(name.data())) path = name.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path.empty()) fs::remove_all(path, ec);
}

bool copyAssets(const std::string& dir) {
  std::error_code ec;
  for (const char* name : kAssetFiles) {
    fs::copy_file(fs::path(assetDir()) / name, fs::path(dir) / name,
                  fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
  }
  return true;
}

bool writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

SimResult runSim(const std::vector<std::string>& args) {
  SimResult r;
  TempDir out;
  const std::string tracePath = out.file("trace.jsonl");
  const std::string errPath = out.file("stderr.txt");
  std::vector<std::string> all = {simPath()};
  all.insert(all.end(), args.begin(), args.end());
  all.push_back("--trace");
  all.push_back(tracePath);
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int devNull = open("/dev/null", O_RDWR);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (devNull >= 0) {
      dup2(devNull, 0);
      dup2(devNull, 1);
    }
    if (err >= 0) dup2(err, 2);
    // A sanitizer report must not pass for the game's own exit code 1.
    setenv("ASAN_OPTIONS", "exitcode=86:detect_leaks=1:abort_on_error=0", 1);
    setenv("UBSAN_OPTIONS", "exitcode=86:halt_on_error=1:print_stacktrace=1", 1);
    setenv("LSAN_OPTIONS", "exitcode=86", 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int wstatus = 0;
  if (pid > 0) waitpid(pid, &wstatus, 0);
  r.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                 .count();
  if (pid < 0) {
    r.errors = "fork failed";
    return r;
  }
  if (WIFSIGNALED(wstatus)) {
    r.signaled = true;
    r.status = 128 + WTERMSIG(wstatus);
  } else {
    r.status = WEXITSTATUS(wstatus);
  }
  r.errors = readFile(errPath);
  std::istringstream lines(readFile(tracePath));
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) r.trace.push_back(line);
  return r;
}

bool sanitizerReport(const std::string& errors) {
  return errors.find("Sanitizer") != std::string::npos ||
         errors.find("runtime error:") != std::string::npos;
}

// ---- the trace ------------------------------------------------------------------

namespace {

// Position just after "key": in line, or npos.
size_t valueAt(const std::string& line, const std::string& key) {
  const std::string pat = "\"" + key + "\":";
  const size_t at = line.find(pat);
  return at == std::string::npos ? at : at + pat.size();
}

}  // namespace

bool hasField(const std::string& line, const std::string& key) {
  return valueAt(line, key) != std::string::npos;
}

std::string jsonField(const std::string& line, const std::string& key) {
  size_t i = valueAt(line, key);
  if (i == std::string::npos || i >= line.size()) return "";
  std::string v;
  if (line[i] != '"') {
    while (i < line.size() && line[i] != ',' && line[i] != '}' && line[i] != ']') v += line[i++];
    return v;
  }
  for (++i; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] != '\\' || i + 1 >= line.size()) {
      v += line[i];
      continue;
    }
    const char c = line[++i];
    if (c == 'n') v += '\n';
    else if (c == 't') v += '\t';
    else if (c == 'u' && i + 4 < line.size()) {
      v += static_cast<char>(std::strtol(line.substr(i + 1, 4).c_str(), nullptr, 16));
      i += 4;
    } else v += c;
  }
  return v;
}

int64_t jsonInt(const std::string& line, const std::string& key) {
  return std::strtoll(jsonField(line, key).c_str(), nullptr, 10);
}

bool parseTurn(const std::string& line, Turn& turn) {
  if (jsonField(line, "ev") != "turn") return false;
  turn = Turn{};
  turn.t = jsonInt(line, "t");
  turn.aiStep = static_cast<int>(jsonInt(line, "aiStep"));
  size_t i = valueAt(line, "actors");
  if (i == std::string::npos || line[i] != '[') return false;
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
  const size_t c = valueAt(line, "cross");
  if (c != std::string::npos) {
    turn.cross = true;
    if (std::sscanf(line.c_str() + c, "[%d,%d]", &turn.crossX, &turn.crossY) != 2) return false;
  }
  return true;
}
