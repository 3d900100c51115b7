#include "platform/session/kept.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <system_error>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/backend.h"
#include "platform/base/files.h"
#include "platform/base/printable.h"
#include "platform/base/user_folders.h"
#include "platform/session/keyscript.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSuffix = ".keys";
constexpr const char* kPartSuffix = ".part";
constexpr const char* kCrashedSuffix = ".crashed";  // beside a recording the next start names

// ---- the names -------------------------------------------------------------

std::string twoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// YYYY-MM-DD_HH-MM-SS: sorts as the times do, and is a file name everywhere.
std::string stamp(const LocalTime& t) {
  std::string year = std::to_string(t.year);
  while (year.size() < 4) year.insert(year.begin(), '0');
  return year + "-" + twoDigits(t.month) + "-" + twoDigits(t.day) + "_" + twoDigits(t.hour) + "-" +
         twoDigits(t.minute) + "-" + twoDigits(t.second);
}

// A kept game's name: its start time and the number of those that started
// in that second (1 for the first, written without a number). False for
// any other file.
bool keptName(const std::string& name, std::string& when, int& number) {
  static const char kShape[] = "dddd-dd-dd_dd-dd-dd";
  const size_t n = sizeof kShape - 1;
  const size_t suffix = std::strlen(kSuffix);
  if (name.size() < n + suffix || name.compare(name.size() - suffix, suffix, kSuffix) != 0) {
    return false;
  }
  for (size_t i = 0; i < n; ++i) {
    const bool digit = name[i] >= '0' && name[i] <= '9';
    if (kShape[i] == 'd' ? !digit : name[i] != kShape[i]) return false;
  }
  when = name.substr(0, n);
  number = 1;
  const std::string rest = name.substr(n, name.size() - suffix - n);
  if (rest.empty()) return true;
  if (rest.size() < 2 || rest.size() > 5 || rest[0] != '-') return false;
  number = 0;
  for (size_t i = 1; i < rest.size(); ++i) {
    if (rest[i] < '0' || rest[i] > '9') return false;
    number = number * 10 + (rest[i] - '0');
  }
  return number >= 2;
}

std::string leaf(const fs::path& p) { return p.filename().u8string(); }

// ---- the run being kept ------------------------------------------------------
//
// What the crash handler reads is made before it can run and never changes
// while it may: plain strings and a descriptor.

struct Kept {
  std::string folder;
  KeptBound bound;
  std::string part, final, marker;  // UTF-8
#ifdef _WIN32
  std::wstring wPart, wFinal, wMarker;
  HANDLE handle = INVALID_HANDLE_VALUE;
#else
  int fd = -1;
#endif
  int writeError = 0;  // the first failed write; nothing more is written
  std::string line;    // the line being written, kept from line to line
};

Kept g_kept;
// Taken by whoever ends the keeping: the run's end, or a crash.
std::atomic<int> g_claimed{1};
// How an abnormal end is named when no signal says it.
const char* volatile g_how = nullptr;

bool keeping() { return g_claimed.load() == 0; }

#ifndef _WIN32
std::string systemError(int err) { return std::strerror(err); }

void syncFolder(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}
#else
std::string systemError(DWORD err) { return std::system_category().message(int(err)); }
#endif

// ---- async-signal-safe from here -------------------------------------------

size_t put(char* buf, size_t at, size_t size, const char* text) {
  while (*text && at + 1 < size) buf[at++] = *text++;
  return at;
}

size_t putNumber(char* buf, size_t at, size_t size, int64_t v) {
  char digits[24];
  int n = 0;
  if (v < 0) v = 0;
  do {
    digits[n++] = char('0' + v % 10);
    v /= 10;
  } while (v > 0 && n < 20);
  while (n > 0 && at + 1 < size) buf[at++] = digits[--n];
  return at;
}

// The recording so far under its name, with the note of how the run ended;
// the marker that the next start looks for. Only calls that a signal
// handler may make.
void keepAfterCrash(const char* how) {
  int expected = 0;
  if (!g_claimed.compare_exchange_strong(expected, 1)) return;
  if (g_kept.writeError != 0) return;
  const int64_t ms = designedMs();
  char note[200];
  size_t n = put(note, 0, sizeof note, "# ended by ");
  n = put(note, n, sizeof note, how);
  n = put(note, n, sizeof note, " at ");
  n = putNumber(note, n, sizeof note, ms);
  n = put(note, n, sizeof note, " (blueknight-sim: --until ");
  n = putNumber(note, n, sizeof note, ms);
  n = put(note, n, sizeof note, ")\n");
#ifdef _WIN32
  DWORD wrote = 0;
  WriteFile(g_kept.handle, note, DWORD(n), &wrote, nullptr);
  FlushFileBuffers(g_kept.handle);
  CloseHandle(g_kept.handle);
  MoveFileExW(g_kept.wPart.c_str(), g_kept.wFinal.c_str(), MOVEFILE_WRITE_THROUGH);
  HANDLE m = CreateFileW(g_kept.wMarker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (m != INVALID_HANDLE_VALUE) CloseHandle(m);
#else
  if (write(g_kept.fd, note, n) < 0) {
    // Nothing better to do: the recording is still there in whole lines.
  }
  fsync(g_kept.fd);
  rename(g_kept.part.c_str(), g_kept.final.c_str());
  const int m = open(g_kept.marker.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
  if (m >= 0) close(m);
#endif
}

const char* signalWords(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "signal SIGSEGV";
    case SIGABRT:
      return g_how ? g_how : "signal SIGABRT";
    case SIGFPE:
      return "signal SIGFPE";
    case SIGILL:
      return "signal SIGILL";
#ifdef SIGBUS
    case SIGBUS:
      return "signal SIGBUS";
#endif
    default:
      return "a signal";
  }
}

#ifndef _WIN32
void onFatalSignal(int sig) {
  keepAfterCrash(signalWords(sig));
  // The handler was reset as it was called: the signal now does what it
  // would have done (a fault comes again as the handler returns).
  raise(sig);
}
#else
void onFatalSignal(int sig) {
  keepAfterCrash(signalWords(sig));
  signal(sig, SIG_DFL);
  raise(sig);
}

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS* info) {
  char how[64];
  size_t n = put(how, 0, sizeof how, "exception 0x");
  const DWORD code = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 0;
  for (int shift = 28; shift >= 0; shift -= 4) how[n++] = "0123456789ABCDEF"[(code >> shift) & 15];
  how[n] = '\0';
  keepAfterCrash(how);
  return EXCEPTION_CONTINUE_SEARCH;
}
#endif

// ---- to here ---------------------------------------------------------------

void onTerminate() {
  g_how = std::current_exception() ? "an uncaught exception" : "a call to std::terminate";
  std::abort();
}

// The first line of a crashed game's note, for the next start.
std::string crashNote(const std::string& path) {
  std::string text, why;
  if (!readFileBounded(path.c_str(), kMaxKeyScriptBytes, "a kept game", text, why)) return "";
  const RunEndNote note = runEndNote(text);
  if (note.ms < 0 || note.closed) return "";
  return note.how + " at " + std::to_string(note.ms) + " ms";
}

void closeKept() {
#ifdef _WIN32
  if (g_kept.handle != INVALID_HANDLE_VALUE) CloseHandle(g_kept.handle);
  g_kept.handle = INVALID_HANDLE_VALUE;
#else
  if (g_kept.fd >= 0) close(g_kept.fd);
  g_kept.fd = -1;
#endif
}

// Creates the part file of `name` if neither it nor the kept game exists.
// 1 made, 0 taken (try another name), -1 failed (`why`).
int claimName(const fs::path& folder, const std::string& name, std::string& why) {
  const fs::path final = folder / fs::u8path(name);
  const fs::path part = folder / fs::u8path("." + name + kPartSuffix);
  std::error_code ec;
  if (fs::exists(final, ec) || ec) return 0;
#ifdef _WIN32
  const std::wstring wPart = part.wstring();
  HANDLE h = CreateFileW(wPart.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                         FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) return 0;
    why = systemError(err);
    return -1;
  }
  g_kept.handle = h;
  g_kept.wPart = wPart;
  g_kept.wFinal = final.wstring();
  g_kept.wMarker = (folder / fs::u8path(name + kCrashedSuffix)).wstring();
#else
  const int fd =
      open(part.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return 0;
    why = systemError(errno);
    return -1;
  }
  g_kept.fd = fd;
  // Held while the game runs: a start that can take it knows the game is gone.
  flock(fd, LOCK_EX | LOCK_NB);
#endif
  // One that finished under this name meanwhile keeps it.
  if (fs::exists(final, ec)) {
    closeKept();
    fs::remove(part, ec);
    return 0;
  }
  g_kept.part = part.u8string();
  g_kept.final = final.u8string();
  g_kept.marker = (folder / fs::u8path(name + kCrashedSuffix)).u8string();
  static const bool atExit = std::atexit([] {
                               std::string warning;
                               if (!finishKeeping(warning))
                                 std::fprintf(stderr, "blueknight: %s\n", warning.c_str());
                             }) == 0;
  (void)atExit;
  return 1;
}

bool writeLine(const std::string& text) {
#ifdef _WIN32
  DWORD wrote = 0;
  if (!WriteFile(g_kept.handle, text.data(), DWORD(text.size()), &wrote, nullptr) ||
      wrote != text.size()) {
    g_kept.writeError = int(GetLastError() != 0 ? GetLastError() : ERROR_DISK_FULL);
    return false;
  }
#else
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(g_kept.fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      g_kept.writeError = n < 0 ? errno : ENOSPC;
      return false;
    }
    done += size_t(n);
  }
#endif
  return true;
}

}  // namespace

std::string keptGamesFolder(std::string& why) {
  const std::string base = userFolder(UserFolder::State, why);
  if (base.empty()) return "";
  return (fs::u8path(base) / "blueknight" / "replays").u8string();
}

std::vector<std::string> keptGames(const std::string& folder) {
  struct Entry {
    std::string when;
    int number;
    std::string path;
  };
  std::vector<Entry> found;
  std::error_code ec;
  for (fs::directory_iterator it(fs::u8path(folder), ec), end; !ec && it != end; it.increment(ec)) {
    std::string when;
    int number = 0;
    if (!keptName(leaf(it->path()), when, number)) continue;
    std::error_code typeEc;
    if (!it->is_regular_file(typeEc)) continue;
    found.push_back({when, number, it->path().u8string()});
  }
  std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
    return a.when != b.when ? a.when < b.when : a.number < b.number;
  });
  std::vector<std::string> paths;
  for (Entry& e : found) paths.push_back(std::move(e.path));
  return paths;
}

void pruneKeptGames(const std::string& folder, const KeptBound& bound) {
  const std::vector<std::string> games = keptGames(folder);
  uint64_t total = 0;
  size_t kept = 0;
  // The newest first; the newest of all stays, however large.
  for (size_t i = games.size(); i-- > 0;) {
    std::error_code ec;
    const fs::path path = fs::u8path(games[i]);
    const uint64_t size = fs::file_size(path, ec);
    const bool fits = kept == 0 || (kept < bound.runs && total + (ec ? 0 : size) <= bound.bytes);
    if (fits) {
      ++kept;
      total += ec ? 0 : size;
      continue;
    }
    fs::remove(path, ec);  // gone already (another game pruned it): as well
    fs::remove(fs::u8path(games[i] + kCrashedSuffix), ec);
  }
}

namespace {

constexpr const char* kUnknownEnd = "a cause unknown (the process killed, or the system stopped)";

// The file a game left as it grew (.NAME.part) when nothing ran after it
// (killed outright, the machine stopped): cut to its whole lines, with the
// note of an end unknown at its last key, under its name. False when its
// game still runs or it cannot be had.
bool adoptLeftover(const fs::path& part, const fs::path& final) {
  std::string text, why;
#ifdef _WIN32
  // A running game shares its file with no other writer.
  HANDLE h = CreateFileW(part.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  char buf[65536];
  DWORD got = 0;
  while (text.size() < kMaxKeyScriptBytes && ReadFile(h, buf, sizeof buf, &got, nullptr) &&
         got > 0) {
    text.append(buf, got);
  }
#else
  const int fd = open(part.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 ||
      !readBounded(fd, kMaxKeyScriptBytes, "a kept game", text, why)) {
    close(fd);
    return false;
  }
#endif
  const size_t whole = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
  text.resize(whole);
  // The time of the last key.
  int64_t ms = 0;
  for (size_t at = 0; at < whole; at = text.find('\n', at) + 1) {
    if (text[at] >= '0' && text[at] <= '9') ms = std::strtoll(text.c_str() + at, nullptr, 10);
  }
  const std::string note = "# ended by " + std::string(kUnknownEnd) + " at " + std::to_string(ms) +
                           " (blueknight-sim: --until " + std::to_string(ms) + ")\n";
  bool ok;
#ifdef _WIN32
  LARGE_INTEGER at;
  at.QuadPart = LONGLONG(whole);
  DWORD wrote = 0;
  ok = SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h) &&
       WriteFile(h, note.data(), DWORD(note.size()), &wrote, nullptr) && wrote == note.size() &&
       FlushFileBuffers(h);
  CloseHandle(h);
  ok = ok && MoveFileExW(part.wstring().c_str(), final.wstring().c_str(), MOVEFILE_WRITE_THROUGH);
#else
  ok = ftruncate(fd, off_t(whole)) == 0 && lseek(fd, 0, SEEK_END) >= 0 &&
       write(fd, note.data(), note.size()) == ssize_t(note.size()) && fsync(fd) == 0;
  std::error_code ec;
  ok = ok && !fs::exists(final, ec) && rename(part.c_str(), final.c_str()) == 0;
  close(fd);
#endif
  return ok;
}

}  // namespace

std::vector<std::string> crashedGames(const std::string& folder) {
  std::vector<std::string> notes;
  const fs::path dir = fs::u8path(folder);
  std::error_code ec;
  // What games left that ended with no word at all.
  std::vector<fs::path> leftovers;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = leaf(it->path());
    const size_t tail = std::strlen(kPartSuffix);
    std::string when;
    int number = 0;
    if (name.size() > tail + 1 && name[0] == '.' &&
        name.compare(name.size() - tail, tail, kPartSuffix) == 0 &&
        keptName(name.substr(1, name.size() - tail - 1), when, number)) {
      leftovers.push_back(it->path());
    }
  }
  std::sort(leftovers.begin(), leftovers.end());
  for (const fs::path& part : leftovers) {
    const std::string name = leaf(part);
    const fs::path final =
        dir / fs::u8path(name.substr(1, name.size() - std::strlen(kPartSuffix) - 1));
    if (!adoptLeftover(part, final)) continue;
    notes.push_back("a game ended by " + std::string(kUnknownEnd) + "; its recording is '" +
                    printable(final.u8string()) + "': please attach it to your bug report");
  }
  std::vector<fs::path> markers;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = leaf(it->path());
    const size_t tail = std::strlen(kCrashedSuffix);
    if (name.size() > tail && name.compare(name.size() - tail, tail, kCrashedSuffix) == 0) {
      markers.push_back(it->path());
    }
  }
  std::sort(markers.begin(), markers.end());
  for (const fs::path& marker : markers) {
    const std::string name = leaf(marker);
    const std::string game =
        (dir / fs::u8path(name.substr(0, name.size() - std::strlen(kCrashedSuffix)))).u8string();
    std::error_code gone;
    if (!fs::remove(marker, gone)) continue;  // another start names it
    const std::string how = crashNote(game);
    if (!how.empty()) {
      notes.push_back("the last game ended abnormally (" + how + "); its recording is '" +
                      printable(game) + "': please attach it to your bug report");
    }
  }
  return notes;
}

bool startKeeping(const std::string& folder, const LocalTime& start, const KeptBound& bound,
                  std::string& warning) {
  finishKeeping(warning);
  warning.clear();
  const std::string shown = "'" + printable(folder) + "'";
  auto refuse = [&](const std::string& why) {
    warning = "this game's recording is not kept in " + shown + ": " + why;
    return false;
  };
  const fs::path dir = fs::u8path(folder);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return refuse(ec.message());
  if (!fs::is_directory(dir, ec)) return refuse("not a folder");

  pruneKeptGames(folder, bound);

  const std::string base = stamp(start);
  std::string why;
  for (int number = 1; number < 1000; ++number) {
    const std::string name = base + (number > 1 ? "-" + std::to_string(number) : "") + kSuffix;
    const int made = claimName(dir, name, why);
    if (made < 0) return refuse(why);
    if (made == 0) continue;
    g_kept.folder = folder;
    g_kept.bound = bound;
    g_kept.writeError = 0;
    g_claimed.store(0);
    return true;
  }
  return refuse("no free name for " + base);
}

void keepLine(const char* line) {
  if (!keeping() || g_kept.writeError != 0) return;
  g_kept.line.assign(line);
  g_kept.line += '\n';
  writeLine(g_kept.line);
}

bool finishKeeping(std::string& warning) {
  int expected = 0;
  if (!g_claimed.compare_exchange_strong(expected, 1)) return true;
  const std::string shown = "'" + printable(g_kept.final) + "'";
  std::error_code ec;
  bool ok = g_kept.writeError == 0;
#ifdef _WIN32
  if (ok && !FlushFileBuffers(g_kept.handle)) g_kept.writeError = int(GetLastError());
  closeKept();
  ok = g_kept.writeError == 0;
  if (ok && !MoveFileExW(g_kept.wPart.c_str(), g_kept.wFinal.c_str(), MOVEFILE_WRITE_THROUGH)) {
    g_kept.writeError = int(GetLastError());
    ok = false;
  }
  const std::string why = ok ? "" : systemError(DWORD(g_kept.writeError));
#else
  if (ok && fsync(g_kept.fd) != 0) g_kept.writeError = errno;
  if (close(g_kept.fd) != 0 && g_kept.writeError == 0 && errno != EINTR) g_kept.writeError = errno;
  g_kept.fd = -1;
  ok = g_kept.writeError == 0;
  if (ok && rename(g_kept.part.c_str(), g_kept.final.c_str()) != 0) {
    g_kept.writeError = errno;
    ok = false;
  }
  const std::string why = ok ? "" : systemError(g_kept.writeError);
  if (ok) syncFolder(g_kept.folder);
#endif
  if (!ok) {
    fs::remove(fs::u8path(g_kept.part), ec);
    warning = "this game's recording could not be kept as " + shown + ": " + why;
    return false;
  }
  pruneKeptGames(g_kept.folder, g_kept.bound);
  return true;
}

void dropKeeping() {
  int expected = 0;
  if (!g_claimed.compare_exchange_strong(expected, 1)) return;
  closeKept();
  std::error_code ec;
  fs::remove(fs::u8path(g_kept.part), ec);
}

std::string keptGamePath() { return keeping() ? g_kept.final : ""; }

void keepOnCrash() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::set_terminate(onTerminate);
#ifdef _WIN32
  SetUnhandledExceptionFilter(onUnhandledException);
  signal(SIGABRT, onFatalSignal);
#else
  // A stack of its own, for a fault that is the stack running out.
  static char stack[64 * 1024];
  stack_t ss{};
  ss.ss_sp = stack;
  ss.ss_size = sizeof stack;
  sigaltstack(&ss, nullptr);
  struct sigaction sa {};
  sa.sa_handler = onFatalSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND | SA_ONSTACK;
  for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) sigaction(sig, &sa, nullptr);
#endif
}

std::string newestKeptGame(std::string& why) {
  const std::string folder = keptGamesFolder(why);
  if (folder.empty()) {
    why = "no game is kept: " + why;
    return "";
  }
  const std::vector<std::string> games = keptGames(folder);
  if (games.empty()) {
    why = "no game is kept in '" + printable(folder) + "' yet";
    return "";
  }
  return games.back();
}
