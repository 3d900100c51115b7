#include "platform/portable.h"

#include <cstdio>
#include <limits>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

std::string executableDir() {
  std::vector<char> buf(32768);
#ifdef _WIN32
  const DWORD n = GetModuleFileNameA(nullptr, buf.data(), DWORD(buf.size()));
  if (n == 0 || n >= buf.size()) return "";
  std::string path(buf.data(), n);
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? "" : path.substr(0, slash);
#else
  // Through the link the kernel keeps.
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0 || size_t(n) >= buf.size()) return "";
  std::string path(buf.data(), size_t(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : (slash == 0 ? "/" : path.substr(0, slash));
#endif
}

bool changeDirectory(const std::string& dir) {
#ifdef _WIN32
  return _chdir(dir.c_str()) == 0;
#else
  return chdir(dir.c_str()) == 0;
#endif
}

void binaryStdio() {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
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

bool openRegularFile(const std::string& path, uint64_t maxBytes, InputFile& file) {
  file.close();
#ifdef _WIN32
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  struct _stat64 st {};
  const bool regular = _fstat64(_fileno(f), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
#else
  // Opened without waiting: a pipe with no writer must not hold us up.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  std::FILE* f = regular ? fdopen(fd, "rb") : nullptr;
  if (!f) {
    ::close(fd);
    return false;
  }
#endif
  if (!regular || st.st_size <= 0 || uint64_t(st.st_size) > maxBytes) {
    std::fclose(f);
    return false;
  }
  file.f = f;
  file.size = uint64_t(st.st_size);
  return true;
}

size_t readFileAt(InputFile& file, uint64_t at, void* buf, size_t n) {
  if (!file.f || at > uint64_t(std::numeric_limits<long>::max())) return 0;
  if (std::fseek(file.f, long(at), SEEK_SET) != 0) return 0;
  return std::fread(buf, 1, n, file.f);
}
