#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

int openRegularFile(const char* path, std::string* why) {
  if (path == nullptr) {
    if (why) *why = "no file name";
    return -1;
  }
  // Without O_NONBLOCK opening a FIFO waits for a writer, for ever; a
  // terminal must not become the controlling one.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (why) *why = std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    if (why) *why = std::strerror(errno);
    close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    if (why) *why = S_ISDIR(st.st_mode) ? "a directory, not a file" : "not a regular file";
    close(fd);
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    if (why) *why = std::strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}

std::FILE* fopenRegularFile(const char* path, std::string* why) {
  const int fd = openRegularFile(path, why);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "rb");
  if (f == nullptr) {
    if (why) *why = std::strerror(errno);
    close(fd);
  }
  return f;
}

bool canOpenForReading(const char* path) {
  if (path == nullptr) return false;
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool readBounded(int fd, size_t limit, const char* what, std::string& out, std::string& why) {
  out.clear();
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
      static_cast<uint64_t>(st.st_size) <= limit) {
    out.reserve(static_cast<size_t>(st.st_size));
  }
  char chunk[65536];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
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
