// The calls of fd.h on Windows, through the wide calls (every name inside
// is UTF-8). A Windows path names no FIFO: an open never waits.
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/base/fd.h"
#include "platform/base/utf8.h"

int fdOpenForReading(const char* path, bool) {
  return _wopen(wideOf(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int fdOpenForWriting(const char* path, Create create, bool) {
  const int how = create == Create::kNo    ? 0
                  : create == Create::kNew ? _O_CREAT | _O_EXCL
                                           : _O_CREAT;
  return _wopen(wideOf(path).c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT | how,
                _S_IREAD | _S_IWRITE);
}

bool fdNobodyReads(int) { return false; }

int fdClose(int fd) { return _close(fd); }

int64_t fdRead(int fd, char* buf, size_t n) {
  return _read(fd, buf, unsigned(n > (1u << 30) ? (1u << 30) : n));
}

int64_t fdWrite(int fd, const char* p, size_t n) {
  return _write(fd, p, unsigned(n > (1u << 30) ? (1u << 30) : n));
}

FdKind fdKind(int fd) {
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return FdKind::kUnknown;
  }
  switch (GetFileType(h)) {
    case FILE_TYPE_DISK: {
      struct _stat64 st {};
      if (_fstat64(fd, &st) != 0) return FdKind::kUnknown;
      return (st.st_mode & _S_IFMT) == _S_IFDIR ? FdKind::kDirectory : FdKind::kRegular;
    }
    case FILE_TYPE_PIPE:
      return FdKind::kFifo;
    case FILE_TYPE_CHAR: {
      DWORD mode = 0;
      return GetConsoleMode(h, &mode) ? FdKind::kTerminal : FdKind::kDevice;
    }
    default:
      return FdKind::kDevice;
  }
}

int64_t fdRegularSize(int fd) {
  struct _stat64 st {};
  if (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) return -1;
  return st.st_size;
}

bool fdMakeBlocking(int) { return true; }

bool fdCutTo(int fd, int64_t size) { return _chsize_s(fd, size) == 0; }

int64_t fdPosition(int fd) { return _lseeki64(fd, 0, SEEK_CUR); }

bool fdSeek(int fd, int64_t at) { return _lseeki64(fd, at, SEEK_SET) == at; }

int64_t fdReadAt(int fd, int64_t at, char* buf, size_t n) {
  const int64_t was = _lseeki64(fd, 0, SEEK_CUR);
  if (was < 0 || _lseeki64(fd, at, SEEK_SET) != at) return -1;
  const int64_t got = _read(fd, buf, unsigned(n > (1u << 30) ? (1u << 30) : n));
  _lseeki64(fd, was, SEEK_SET);
  return got;
}

std::FILE* fdStream(int fd, const char* mode) { return _fdopen(fd, mode); }

void removeNamed(const char* path) { _wunlink(wideOf(path).c_str()); }

bool fdWaitReadable(int, int) { return true; }

void sleepMilliseconds(int ms) { Sleep(DWORD(ms)); }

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

// NUL has no file index to tell it by.
FileId nullDeviceId() { return FileId{}; }

void keepPipeSignalsOffThisThread() {}

std::FILE* openFile(const std::string& path, const char* mode) {
  return _wfopen(wideOf(path).c_str(), wideOf(mode).c_str());
}

bool fdSystemDeviceName(const std::string& path) { return isWindowsDeviceName(path); }

bool fdIsOpen(int fd) { return _get_osfhandle(fd) >= 0; }

int fdOpenNullDevice() { return _open("NUL", _O_RDWR | _O_BINARY); }

void fdMoveTo(int from, int to) {
  _dup2(from, to);
  _close(from);
}
