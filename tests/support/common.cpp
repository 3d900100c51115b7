#include "tests/support/common.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

// ---- files ------------------------------------------------------------------------

TempDir::TempDir() {
  std::string base = (fs::temp_directory_path() / "bk-test-XXXXXX").string();
  std::vector<char> name(base.begin(), base.end());
  name.push_back('\0');
  if (mkdtemp(name.data())) {
    path = name.data();
  } else {
    ADD_FAILURE() << "no scratch directory under " << base;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path.empty()) fs::remove_all(path, ec);
}

TempDir::TempDir(TempDir&& other) noexcept : path(std::move(other.path)) { other.path.clear(); }

TempDir& TempDir::operator=(TempDir&& other) noexcept {
  if (this != &other) {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
    path = std::move(other.path);
    other.path.clear();
  }
  return *this;
}

bool writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- the trace ------------------------------------------------------------------

size_t jsonValueAt(const std::string& line, const std::string& key) {
  const std::string pat = "\"" + key + "\":";
  const size_t at = line.find(pat);
  return at == std::string::npos ? at : at + pat.size();
}

bool hasField(const std::string& line, const std::string& key) {
  return jsonValueAt(line, key) != std::string::npos;
}

std::string jsonField(const std::string& line, const std::string& key) {
  size_t i = jsonValueAt(line, key);
  if (i == std::string::npos || i >= line.size()) return "";
  std::string v;
  if (line[i] != '"') {
    while (i < line.size() && line[i] != ',' && line[i] != '}' && line[i] != ']') v += line[i++];
    return v;
  }
  for (++i; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] != '\\' || i + 1 >= line.size()) {
      v += line[i];
      continue;
    }
    const char c = line[++i];
    if (c == 'n') v += '\n';
    else if (c == 't') v += '\t';
    else if (c == 'u' && i + 4 < line.size()) {
      v += static_cast<char>(std::strtol(line.substr(i + 1, 4).c_str(), nullptr, 16));
      i += 4;
    } else v += c;
  }
  return v;
}

bool jsonInt(const std::string& line, const std::string& key, int64_t& out) {
  const size_t at = jsonValueAt(line, key);
  if (at == std::string::npos) return false;
  const char* start = line.c_str() + at;
  char* end = nullptr;
  const long long v = std::strtoll(start, &end, 10);
  if (end == start) return false;
  out = v;
  return true;
}

int64_t jsonInt(const std::string& line, const std::string& key) {
  int64_t v = 0;
  jsonInt(line, key, v);
  return v;
}
