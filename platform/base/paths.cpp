#include "platform/base/paths.h"

#include <cerrno>
#include <cstring>

#include "platform/base/portable.h"
#include "platform/base/printable.h"

const std::string& startFolder() {
  static const std::string folder = workingFolder();
  return folder;
}

bool fromStartFolder(std::string& name, const std::string& what, std::string& error) {
  if (name.empty() || name == "-" || isAbsolutePath(name)) return true;
  const std::string& start = startFolder();
  if (start.empty()) {
    error = "cannot use the relative name '" + printable(name) + "' (" + what +
            "): the folder the program was started in is gone or out of reach; give a full path";
    return false;
  }
  const char last = start.back();
  name = start + (last == '/' || last == '\\' ? "" : "/") + name;
  return true;
}

bool enterGameFolder(const std::string& given, const std::string& fallback, std::string& error,
                     int& status) {
  std::string dir = given;
  status = 2;
  if (!fromStartFolder(dir, "--dir", error)) return false;
  if (dir.empty()) dir = fallback;
  if (dir.empty() || changeDirectory(dir)) return true;
  const char* why = std::strerror(errno);
  if (given.empty()) {
    status = 1;
    error = "cannot change to directory '" + printable(dir) + "': " + why;
  } else {
    error = "cannot change to directory '" + printable(given) + "' (--dir): " + why;
  }
  return false;
}
