// The calls of portable.h on a POSIX system.
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/base/portable.h"

std::string executableDir() {
  std::vector<char> buf(32768);
  // Through the link the kernel keeps.
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0 || size_t(n) >= buf.size()) return "";
  std::string path(buf.data(), size_t(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : (slash == 0 ? "/" : path.substr(0, slash));
}

bool changeDirectory(const std::string& dir) { return chdir(dir.c_str()) == 0; }

void binaryStdio() {}

bool isAbsolutePath(const std::string& name) { return !name.empty() && name[0] == '/'; }

std::string workingFolder() {
  // glibc and the BSDs allocate a buffer of the size needed.
  char* dir = getcwd(nullptr, 0);
  if (dir == nullptr) return "";
  std::string out = dir;
  std::free(dir);
  // An older C library says "(unreachable)/..." for a folder outside this
  // process's root.
  return isAbsolutePath(out) ? out : "";
}
