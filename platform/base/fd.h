// The system's calls on files and descriptors, which POSIX systems and
// Windows spell differently: fd_posix.cpp and fd_win32.cpp, one of them in
// a build. Everything above them in base/ is the same on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/base/files.h"

// Opens for reading, closed on exec, never a controlling terminal.
// `nonBlocking`: a FIFO without a writer is opened at once, not waited for.
// -1 with errno set.
int fdOpenForReading(const char* path, bool nonBlocking);

enum class Create {
  kNo,         // only an existing file (ENOENT otherwise)
  kNew,        // only a file this open makes (EEXIST otherwise)
  kIfMissing,  // either
};
// Opens for writing, not emptied, closed on exec, never a controlling
// terminal. `nonBlocking`: a FIFO without a reader fails at once
// (fdNobodyReads), not waited for. -1 with errno set.
int fdOpenForWriting(const char* path, Create create, bool nonBlocking);
// Whether a failed open for writing met a FIFO that nobody reads.
bool fdNobodyReads(int err);

int fdClose(int fd);
// One read or write of at most n bytes: the count, or -1 with errno set.
int64_t fdRead(int fd, char* buf, size_t n);
int64_t fdWrite(int fd, const char* p, size_t n);

enum class FdKind {
  kUnknown,  // the system cannot say (errno set)
  kRegular,  // a file on a disk
  kDirectory,
  kFifo,      // a FIFO, a pipe or a socket: whose reader may not read
  kTerminal,  // which a user may hold (Ctrl+S)
  kDevice,    // any other device (/dev/null, /dev/full, NUL): never waits
};
FdKind fdKind(int fd);
// The size of a regular file, or -1.
int64_t fdRegularSize(int fd);
// Clears O_NONBLOCK (an open's own descriptor, never a standard stream).
bool fdMakeBlocking(int fd);
// Sets the length of a regular file.
bool fdCutTo(int fd, int64_t size);
// The position of the next write or read, or -1.
int64_t fdPosition(int fd);
bool fdSeek(int fd, int64_t at);
// Reads up to n bytes at `at` without moving the position: the count, or -1.
int64_t fdReadAt(int fd, int64_t at, char* buf, size_t n);
// A stdio stream that owns `fd` ("rb", "wb"), or nullptr.
std::FILE* fdStream(int fd, const char* mode);
// Removes the file `path` names (a file this run made).
void removeNamed(const char* path);

// Waits up to `ms` for `fd` to have something to read, or its writer gone:
// false when nothing came.
bool fdWaitReadable(int fd, int ms);
void sleepMilliseconds(int ms);

// The device that takes anything and keeps nothing (/dev/null, NUL).
FileId nullDeviceId();

// A write to a reader gone fails with EPIPE in the calling thread, instead
// of ending the process by SIGPIPE (nothing on Windows, which has no such
// signal).
void keepPipeSignalsOffThisThread();

// Whether the system takes `path` for one of its devices whatever the
// folder (Windows: isWindowsDeviceName, files.h); never on POSIX systems.
bool fdSystemDeviceName(const std::string& path);

// Whether descriptor `fd` is open.
bool fdIsOpen(int fd);
// Opens the null device for reading and writing.
int fdOpenNullDevice();
// Makes `to` what `from` is, and closes `from`.
void fdMoveTo(int from, int to);
