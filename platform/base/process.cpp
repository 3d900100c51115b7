#include "platform/base/process.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/base/fd.h"

namespace {

bool g_closed[3] = {false, false, false};

}  // namespace

void guardStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fdIsOpen(fd)) continue;
    // The lowest free number: this one, since the lower ones are open.
    const int opened = fdOpenNullDevice();
    g_closed[fd] = true;
    if (opened >= 0 && opened != fd) fdMoveTo(opened, fd);
  }
}

bool standardStreamWasClosed(int fd) { return fd >= 0 && fd <= 2 && g_closed[fd]; }

void standardStreamReopened(int fd) {
  if (fd >= 0 && fd <= 2) g_closed[fd] = false;
}

bool writeStandardOutput(const std::string& text, std::string& why) {
  if (standardStreamWasClosed(1)) {
    why = "standard output is closed";
    return false;
  }
  errno = 0;
  const bool written = std::fputs(text.c_str(), stdout) >= 0;
  int err = written ? 0 : errno;
  errno = 0;
  if (std::fflush(stdout) != 0 && err == 0) err = errno != 0 ? errno : EIO;
  if (written && err == 0 && !std::ferror(stdout)) return true;
  why = err != 0 ? std::strerror(err) : "write error";
  return false;
}
