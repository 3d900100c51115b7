// The calls of fd.h on a POSIX system.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/base/fd.h"

int fdOpenForReading(const char* path, bool nonBlocking) {
  return open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC | (nonBlocking ? O_NONBLOCK : 0));
}

int fdOpenForWriting(const char* path, Create create, bool nonBlocking) {
  const int how = create == Create::kNo ? 0 : create == Create::kNew ? O_CREAT | O_EXCL : O_CREAT;
  return open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC | (nonBlocking ? O_NONBLOCK : 0) | how, 0666);
}

// O_NONBLOCK on a FIFO without a reader.
bool fdNobodyReads(int err) { return err == ENXIO; }

int fdClose(int fd) { return close(fd); }

int64_t fdRead(int fd, char* buf, size_t n) { return int64_t(read(fd, buf, n)); }

int64_t fdWrite(int fd, const char* p, size_t n) { return int64_t(::write(fd, p, n)); }

FdKind fdKind(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return FdKind::kUnknown;
  if (S_ISREG(st.st_mode)) return FdKind::kRegular;
  if (S_ISDIR(st.st_mode)) return FdKind::kDirectory;
  if (S_ISCHR(st.st_mode)) return isatty(fd) ? FdKind::kTerminal : FdKind::kDevice;
  if (S_ISBLK(st.st_mode)) return FdKind::kDevice;
  return FdKind::kFifo;  // a FIFO, a pipe, a socket
}

int64_t fdRegularSize(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return int64_t(st.st_size);
}

bool fdMakeBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

bool fdCutTo(int fd, int64_t size) { return ftruncate(fd, off_t(size)) == 0; }

int64_t fdPosition(int fd) { return int64_t(lseek(fd, 0, SEEK_CUR)); }

bool fdSeek(int fd, int64_t at) { return lseek(fd, off_t(at), SEEK_SET) == off_t(at); }

int64_t fdReadAt(int fd, int64_t at, char* buf, size_t n) {
  return int64_t(pread(fd, buf, n, off_t(at)));
}

std::FILE* fdStream(int fd, const char* mode) { return fdopen(fd, mode); }

void removeNamed(const char* path) { unlink(path); }

bool fdWaitReadable(int fd, int ms) {
  struct pollfd p {};
  p.fd = fd;
  p.events = POLLIN;
  return poll(&p, 1, ms) > 0;
}

void sleepMilliseconds(int ms) {
  struct timespec t {};
  t.tv_sec = ms / 1000;
  t.tv_nsec = long(ms % 1000) * 1000000L;
  nanosleep(&t, nullptr);  // a signal ends it early: the caller looks again
}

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

FileId nullDeviceId() {
  static const FileId id = fileIdOfPath("/dev/null");
  return id;
}

void keepPipeSignalsOffThisThread() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

std::FILE* openFile(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

bool fdSystemDeviceName(const std::string&) { return false; }

bool fdIsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

int fdOpenNullDevice() { return open("/dev/null", O_RDWR); }

void fdMoveTo(int from, int to) {
  dup2(from, to);
  close(from);
}
