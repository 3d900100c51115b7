// Opening the files the programs read without ever blocking: a FIFO, a
// device or a directory where a file should be is refused at once, as a
// file that cannot be used, instead of waiting in open() for a writer. And
// reading an input of unknown length (a key script) up to a bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Opens `path` for reading if it is a regular file; the descriptor is
// blocking again and closed on exec. -1 when it cannot be opened or is not a
// regular file, with the reason in `why` when given.
int openRegularFile(const char* path, std::string* why = nullptr);
// The same as a stdio stream ("rb"); nullptr when refused.
std::FILE* fopenRegularFile(const char* path, std::string* why = nullptr);
// std::fopen for a name in UTF-8 (on Windows through _wfopen, as every
// open here goes through the wide calls).
std::FILE* openFile(const std::string& path, const char* mode);
// Whether `path` can be opened for reading at all (a directory or a FIFO
// can); never blocks and reads nothing.
bool canOpenForReading(const char* path);

// Which file an open descriptor or a name is: the device and inode (on
// Windows the volume's serial number and the file's index), so that two
// names for one file, a hard link, or /dev/stdin beside "-", are known as
// one.
struct FileId {
  uint64_t device = 0, file = 0;
  bool known = false;    // false: no file to tell (none there, or the system cannot say)
  bool regular = false;  // a regular file
  bool operator==(const FileId& o) const {
    return known && o.known && device == o.device && file == o.file;
  }
};
FileId fileIdOf(int fd);
// The file `path` leads to (links followed), found without opening it for
// reading or writing: a FIFO waits for nobody. Not known when there is none.
FileId fileIdOfPath(const std::string& path);

// Reads everything from `fd` (left open) into `out`, at most `limit` bytes:
// a longer input is refused once past the limit, without reading the rest.
// False with the reason in `why`: the system's ("Is a directory"), or
// "larger than N MiB, the most WHAT may hold".
bool readBounded(int fd, size_t limit, const char* what, std::string& out, std::string& why);
// The same from the file `path`, opened as it is: a FIFO is read too, once
// its writer comes, but a quit signal (process.h) ends the wait for it and
// for what it writes ("stopped by a signal while waiting for its writer").
// `id`, when given: the file read.
bool readFileBounded(const char* path, size_t limit, const char* what, std::string& out,
                     std::string& why, FileId* id = nullptr);

// A regular file open for reading at any position. Move-only; closed with
// the value.
struct InputFile {
  std::FILE* f = nullptr;
  uint64_t size = 0;

  InputFile() = default;
  InputFile(InputFile&& other) noexcept : f(other.f), size(other.size) { other.f = nullptr; }
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() { close(); }
  void close();
};

// Opens a regular file of 1 to maxBytes bytes, as fopenRegularFile does.
// False, with `file` closed and the reason in `why` when given, for
// anything else: no such file, a folder, a pipe or device (never waited on),
// an empty or larger file.
bool openInputFile(const std::string& path, uint64_t maxBytes, InputFile& file,
                   std::string* why = nullptr);
// Reads up to n bytes from position `at`; the count read, short at the end
// of the file (which may have become shorter since it was opened) or on an
// error.
size_t readFileAt(InputFile& file, uint64_t at, void* buf, size_t n);

// Whether the last part of `path` is one of the names Windows keeps for its
// devices whatever the folder or extension (CON, PRN, AUX, NUL, COM1-9,
// LPT1-9, CONIN$, CONOUT$, in any case, with any extension, with blanks or
// dots after): such a name never reaches a file there. (Only Windows opens
// them so; the test is the same on every system.)
bool isWindowsDeviceName(const std::string& path);
