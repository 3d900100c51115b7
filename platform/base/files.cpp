#include "platform/base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/base/utf8.h"

namespace {

#ifdef _WIN32
// A Windows path names no FIFO: a plain open cannot block.
constexpr int kReadFlags = _O_RDONLY | _O_BINARY | _O_NOINHERIT;
int openForReading(const char* path) { return _wopen(wideOf(path).c_str(), kReadFlags); }
int closeFile(int fd) { return _close(fd); }
int readSome(int fd, char* buf, unsigned n) { return _read(fd, buf, n); }
bool isRegular(int fd, int& err, bool& directory) {
  struct _stat64 st {};
  if (_fstat64(fd, &st) != 0) {
    err = errno;
    return false;
  }
  err = 0;
  directory = (st.st_mode & _S_IFMT) == _S_IFDIR;
  return (st.st_mode & _S_IFMT) == _S_IFREG;
}
bool makeBlocking(int) { return true; }
int64_t regularSize(int fd) {
  struct _stat64 st {};
  if (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) return -1;
  return st.st_size;
}
#else
// Without O_NONBLOCK opening a FIFO waits for a writer, for ever; a terminal
// must not become the controlling one.
int openForReading(const char* path) {
  return open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}
int closeFile(int fd) { return close(fd); }
ssize_t readSome(int fd, char* buf, size_t n) { return read(fd, buf, n); }
bool isRegular(int fd, int& err, bool& directory) {
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    err = errno;
    return false;
  }
  err = 0;
  directory = S_ISDIR(st.st_mode);
  return S_ISREG(st.st_mode);
}
bool makeBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}
int64_t regularSize(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}
#endif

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
  int err = 0;
  bool directory = false;
  if (!isRegular(fd, err, directory)) {
    if (why) {
      *why = err != 0    ? std::strerror(err)
             : directory ? "a directory, not a file"
                         : "not a regular file";
    }
    closeFile(fd);
    return -1;
  }
  if (!makeBlocking(fd)) {
    if (why) *why = std::strerror(errno);
    closeFile(fd);
    return -1;
  }
  return fd;
}

std::FILE* fopenRegularFile(const char* path, std::string* why) {
  const int fd = openRegularFile(path, why);
  if (fd < 0) return nullptr;
#ifdef _WIN32
  std::FILE* f = _fdopen(fd, "rb");
#else
  std::FILE* f = fdopen(fd, "rb");
#endif
  if (f == nullptr) {
    if (why) *why = std::strerror(errno);
    closeFile(fd);
  }
  return f;
}

std::FILE* openFile(const std::string& path, const char* mode) {
#ifdef _WIN32
  return _wfopen(wideOf(path).c_str(), wideOf(mode).c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

bool canOpenForReading(const char* path) {
  if (path == nullptr) return false;
  const int fd = openForReading(path);
  if (fd < 0) return false;
  closeFile(fd);
  return true;
}

bool readBounded(int fd, size_t limit, const char* what, std::string& out, std::string& why) {
  out.clear();
  const int64_t size = regularSize(fd);
  if (size > 0 && static_cast<uint64_t>(size) <= limit) out.reserve(static_cast<size_t>(size));
  char chunk[65536];
  for (;;) {
    const auto n = readSome(fd, chunk, sizeof chunk);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      why = std::strerror(errno);
      out.clear();
      return false;
    }
    if (static_cast<size_t>(n) > limit - out.size()) {
      why = "larger than " + std::to_string(limit >> 20) + " MiB, the most " + what + " may hold";
      out.clear();
      out.shrink_to_fit();
      return false;
    }
    out.append(chunk, static_cast<size_t>(n));
  }
}

#ifdef _WIN32
namespace {
FileId handleId(HANDLE h) {
  FileId id;
  BY_HANDLE_FILE_INFORMATION info;
  if (h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &info)) {
    id.device = info.dwVolumeSerialNumber;
    id.file = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    id.known = true;
    id.regular =
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && GetFileType(h) == FILE_TYPE_DISK;
  }
  return id;
}
}  // namespace

FileId fileIdOf(int fd) { return handleId(reinterpret_cast<HANDLE>(_get_osfhandle(fd))); }

FileId fileIdOfPath(const std::string& path) {
  // No access asked for: only what the file is, whoever has it open.
  const HANDLE h =
      CreateFileW(wideOf(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FileId{};
  const FileId id = handleId(h);
  CloseHandle(h);
  return id;
}
#else
namespace {
FileId statId(const struct stat& st) {
  FileId id;
  id.device = uint64_t(st.st_dev);
  id.file = uint64_t(st.st_ino);
  id.known = true;
  id.regular = S_ISREG(st.st_mode);
  return id;
}
}  // namespace

FileId fileIdOf(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 ? statId(st) : FileId{};
}

FileId fileIdOfPath(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? statId(st) : FileId{};
}
#endif

bool readFileBounded(const char* path, size_t limit, const char* what, std::string& out,
                     std::string& why, FileId* id) {
#ifdef _WIN32
  const int fd = _wopen(wideOf(path).c_str(), kReadFlags);
#else
  const int fd = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
#endif
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  const bool ok = readBounded(fd, limit, what, out, why);
  if (id) *id = fileIdOf(fd);
  closeFile(fd);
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
  const int64_t size = regularSize(fileno(f));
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
