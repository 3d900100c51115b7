// replaceFile on a POSIX system: mkostemp beside the file, fsync, rename.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/base/printable.h"
#include "platform/base/replace_file.h"

namespace {

constexpr const char* kLeft = ": left as it is";

std::string systemError() { return std::strerror(errno); }

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// The folder of `path` made durable, so the rename survives a crash too.
void syncFolder(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

bool replaceFile(const std::string& path, const std::string& bytes, std::string& error) {
  const std::string shown = printable(path);
  std::string target = path;
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // The file the link leads to is the one to replace; the link stays.
    char* real = realpath(path.c_str(), nullptr);
    if (!real) {
      error = shown + ": a link that leads to nothing usable (" + systemError() + ")" + kLeft;
      return false;
    }
    target = real;
    std::free(real);
  }
  const bool exists = stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    error = shown + (target == path ? "" : " (through a link)") + ": not a regular file" + kLeft;
    return false;
  }
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : target.substr(0, slash);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // mkstemp creates the name with O_CREAT | O_EXCL: whatever already has
  // it, a planted link included, makes it try another.
  std::string tmp = dir + "/." + base + ".XXXXXX";
  const int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) {
    error = shown + ": no temporary file can be made beside it: " + systemError();
    return false;
  }
  // The file keeps its permissions; a new one gets what the umask allows.
  mode_t mode = st.st_mode & 07777;
  if (!exists) {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  const bool written = fchmod(fd, mode) == 0 && writeAll(fd, bytes) && fsync(fd) == 0;
  const std::string writeError = written ? "" : systemError();
  if (close(fd) != 0 || !written) {
    error = shown + ": cannot be written: " + (written ? systemError() : writeError);
    unlink(tmp.c_str());
    return false;
  }
  if (rename(tmp.c_str(), target.c_str()) != 0) {
    error = shown + ": " + systemError();
    unlink(tmp.c_str());
    return false;
  }
  syncFolder(dir);
  return true;
}
