#include "platform/base/files.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/base/fd.h"
#include "platform/base/process.h"

namespace {

// Without a writer a FIFO is waited for, for ever, by a plain open: opened
// without blocking, it is refused or read as the caller says.
int openForReading(const char* path) { return fdOpenForReading(path, true); }

std::string kindReason(FdKind kind) {
  return kind == FdKind::kUnknown     ? std::strerror(errno)
         : kind == FdKind::kDirectory ? "a directory, not a file"
                                      : "not a regular file";
}

}  // namespace

int openRegularFile(const char* path, std::string* why) {
  if (path == nullptr) {
    if (why) *why = "no file name";
    return -1;
  }
  const int fd = openForReading(path);
  if (fd < 0) {
    if (why) *why = std::strerror(errno);
    return -1;
  }
  const FdKind kind = fdKind(fd);
  if (kind != FdKind::kRegular) {
    if (why) *why = kindReason(kind);
    fdClose(fd);
    return -1;
  }
  if (!fdMakeBlocking(fd)) {
    if (why) *why = std::strerror(errno);
    fdClose(fd);
    return -1;
  }
  return fd;
}

std::FILE* fopenRegularFile(const char* path, std::string* why) {
  const int fd = openRegularFile(path, why);
  if (fd < 0) return nullptr;
  std::FILE* f = fdStream(fd, "rb");
  if (f == nullptr) {
    if (why) *why = std::strerror(errno);
    fdClose(fd);
  }
  return f;
}

bool canOpenForReading(const char* path) {
  if (path == nullptr) return false;
  const int fd = openForReading(path);
  if (fd < 0) return false;
  fdClose(fd);
  return true;
}

namespace {

// Appends a chunk read; false once past the limit.
bool appendBounded(std::string& out, const char* chunk, size_t n, size_t limit, const char* what,
                   std::string& why) {
  if (n > limit - out.size()) {
    why = "larger than " + std::to_string(limit >> 20) + " MiB, the most " + what + " may hold";
    out.clear();
    out.shrink_to_fit();
    return false;
  }
  out.append(chunk, n);
  return true;
}

constexpr const char* kStopped = "stopped by a signal while waiting for its writer";

}  // namespace

bool readBounded(int fd, size_t limit, const char* what, std::string& out, std::string& why) {
  out.clear();
  const int64_t size = fdRegularSize(fd);
  if (size > 0 && static_cast<uint64_t>(size) <= limit) out.reserve(static_cast<size_t>(size));
  char chunk[65536];
  for (;;) {
    const int64_t n = fdRead(fd, chunk, sizeof chunk);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      why = std::strerror(errno);
      out.clear();
      return false;
    }
    if (!appendBounded(out, chunk, size_t(n), limit, what, why)) return false;
  }
}

namespace {

// A FIFO opened without blocking, read as its writer writes: every wait is
// a short one, after which a quit signal (process.h) ends the read. (Read
// before its writer came, it would end at once, empty: the first wait is
// for the writer.)
bool readFifoBounded(int fd, size_t limit, const char* what, std::string& out, std::string& why) {
  out.clear();
  char chunk[65536];
  bool ready = false;
  for (;;) {
    if (!ready) {
      if (quitSignal() != 0) {
        why = kStopped;
        out.clear();
        return false;
      }
      ready = fdWaitReadable(fd, 50);
      continue;
    }
    const int64_t n = fdRead(fd, chunk, sizeof chunk);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        ready = false;
        continue;
      }
      why = std::strerror(errno);
      out.clear();
      return false;
    }
    if (!appendBounded(out, chunk, size_t(n), limit, what, why)) return false;
  }
}

}  // namespace

bool readFileBounded(const char* path, size_t limit, const char* what, std::string& out,
                     std::string& why, FileId* id) {
  const int fd = fdOpenForReading(path, true);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  if (id) *id = fileIdOf(fd);
  const bool fifo = fdKind(fd) == FdKind::kFifo;
  if (!fifo && !fdMakeBlocking(fd)) {
    why = std::strerror(errno);
    fdClose(fd);
    return false;
  }
  const bool ok =
      fifo ? readFifoBounded(fd, limit, what, out, why) : readBounded(fd, limit, what, out, why);
  fdClose(fd);
  return ok;
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    close();
    f = other.f;
    size = other.size;
    other.f = nullptr;
  }
  return *this;
}

void InputFile::close() {
  if (f) std::fclose(f);
  f = nullptr;
  size = 0;
}

bool openInputFile(const std::string& path, uint64_t maxBytes, InputFile& file, std::string* why) {
  file.close();
  std::FILE* f = fopenRegularFile(path.c_str(), why);
  if (!f) return false;
  const int64_t size = fdRegularSize(fileno(f));
  if (size <= 0 || uint64_t(size) > maxBytes) {
    if (why) *why = size == 0 ? "empty" : "too large";
    std::fclose(f);
    return false;
  }
  file.f = f;
  file.size = uint64_t(size);
  return true;
}

size_t readFileAt(InputFile& file, uint64_t at, void* buf, size_t n) {
  if (!file.f || at > uint64_t(std::numeric_limits<long>::max())) return 0;
  if (std::fseek(file.f, long(at), SEEK_SET) != 0) return 0;
  return std::fread(buf, 1, n, file.f);
}

bool isWindowsDeviceName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
  // "c:aux" is the device too.
  if (base.size() >= 2 && base[1] == ':') base.erase(0, 2);
  // The name before its extension, without the blanks and dots Windows drops.
  base = base.substr(0, base.find('.'));
  while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.pop_back();
  for (char& c : base) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" ||
      base == "CONOUT$") {
    return true;
  }
  // COM1 to COM9 and LPT1 to LPT9 (and the superscript digits, in UTF-8).
  if (base.size() >= 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0)) {
    const std::string digit = base.substr(3);
    return (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') || digit == "\xC2\xB9" ||
           digit == "\xC2\xB2" || digit == "\xC2\xB3";
  }
  return false;
}
