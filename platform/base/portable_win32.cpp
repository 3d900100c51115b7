// The calls of portable.h on Windows, through the wide calls.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which they need.
#include <direct.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <vector>

#include "platform/base/portable.h"
#include "platform/base/utf8.h"

std::string executableDir() {
  std::vector<wchar_t> buf(32768);
  const DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
  if (n == 0 || n >= buf.size()) return "";
  const std::string path = utf8Of(buf.data(), n);
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

bool changeDirectory(const std::string& dir) { return _wchdir(wideOf(dir).c_str()) == 0; }

void binaryStdio() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

bool isAbsolutePath(const std::string& name) {
  // C:\ or C:/, \\server\share, and a name from the root of the drive.
  if (name.size() >= 3 && name[1] == ':' && (name[2] == '\\' || name[2] == '/')) return true;
  return !name.empty() && (name[0] == '\\' || name[0] == '/');
}

std::string workingFolder() {
  wchar_t* dir = _wgetcwd(nullptr, 0);
  if (dir == nullptr) return "";
  std::string out = utf8Of(dir, std::wcslen(dir));
  std::free(dir);
  return isAbsolutePath(out) ? out : "";
}
