// The few calls into the system that shared code needs and that differ
// between systems: kept here so that the game and the tools stay plain C++.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The folder of the running executable; empty when it cannot be told.
std::string executableDir();
// Makes `dir` the working directory; false when it cannot be entered.
bool changeDirectory(const std::string& dir);
// Standard input and output carry bytes as they are: no line-end
// translation, no end at a byte 0x1A (a no-op where streams never change
// bytes).
void binaryStdio();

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

// Opens a regular file of 1 to maxBytes bytes. False, with `file` closed, for
// anything else: no such file, a folder, a pipe or device (never waited on),
// an empty or larger file.
bool openRegularFile(const std::string& path, uint64_t maxBytes, InputFile& file);
// Reads up to n bytes from position `at`; the count read, short at the end
// of the file (which may have become shorter since it was opened) or on an
// error.
size_t readFileAt(InputFile& file, uint64_t at, void* buf, size_t n);
