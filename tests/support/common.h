// What every test folder may share: scratch directories, whole files, and
// the fields of one line of the JSON Lines trace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A fresh directory under the system's temporary folder, removed with its
// contents when the value goes out of scope.
struct TempDir {
  std::string path;
  TempDir();
  ~TempDir();
  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&& other) noexcept;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string file(const std::string& name) const { return path + "/" + name; }
};
bool writeFile(const std::string& path, const std::string& bytes);
// The whole file; empty when it cannot be read.
std::string readFile(const std::string& path);

// ---- one trace line -------------------------------------------------------------
// Where the value of "key": starts in line, or npos.
size_t jsonValueAt(const std::string& line, const std::string& key);
// The value of a key in one compact JSON object: a string (unescaped) or the
// text of a number or literal. Empty when the key is not there.
std::string jsonField(const std::string& line, const std::string& key);
bool hasField(const std::string& line, const std::string& key);
// A number's value; false (and out untouched) when the key is not there or
// its value is not a number.
bool jsonInt(const std::string& line, const std::string& key, int64_t& out);
// The same, 0 when there is none.
int64_t jsonInt(const std::string& line, const std::string& key);
