// The settings file: where it is, reading it (small, regular files only)
// and writing it whole through a temporary file and a rename.
#include <filesystem>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "platform/base/files.h"
#include "platform/base/printable.h"
#include "platform/base/replace_file.h"
#include "platform/base/user_folders.h"
#include "platform/comfort/comfort.h"
#include "platform/comfort/screenshot.h"

namespace fs = std::filesystem;

namespace {

// Reads at most `limit` bytes of a regular file (a FIFO or a device is
// refused without waiting). False with `why` set.
bool readSmallFile(const std::string& name, size_t limit, std::string& text, std::string& why) {
  std::error_code ec;
  if (!fs::exists(fs::u8path(name), ec) && !ec) {
    why = "there is none yet";
    return false;
  }
  const int fd = openRegularFile(name.c_str(), &why);
  if (fd < 0) return false;
  const bool ok = readBounded(fd, limit, "the settings file", text, why);
#ifdef _WIN32
  _close(fd);
#else
  close(fd);
#endif
  if (!ok && why.rfind("larger than", 0) == 0) why = "too large";
  return ok;
}

// The place as the warnings show it: the folders come from the
// environment, which may hold anything.
std::string fileWhere() {
  const std::string path = settingsPath();
  return path.empty() ? "file" : printable(path);
}

bool fileLoad(std::string& text, std::string& why) {
  const std::string path = settingsPath(&why);
  if (path.empty()) return false;
  return readSmallFile(path, kMostSettingsBytes, text, why);
}

bool writeText(const std::string& path, const std::string& text, std::string& error) {
  const fs::path file = fs::u8path(path);
  if (!file.has_parent_path() || !file.has_filename()) {
    error = "no folder in " + printable(path);
    return false;
  }
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);  // ~/.config may be missing too
  if (ec) {
    error = printable(file.parent_path().u8string()) + ": " + ec.message();
    return false;
  }
  return replaceFile(path, text, error);
}

bool fileSave(const std::string& text, std::string& error) {
  const std::string path = settingsPath();
  return path.empty() || writeText(path, text, error);  // nowhere to keep them: not kept
}

const SettingsStore kFileStore{fileWhere, fileLoad, fileSave};

}  // namespace

std::string settingsPath(std::string* why) {
  std::string reason;
  const std::string base = userFolder(UserFolder::Settings, reason);
  if (!base.empty()) return (fs::u8path(base) / "blueknight" / "settings.ini").u8string();
  if (why) *why = reason;
  return "";
}

Settings readSettings(const std::string& path, std::string& warning) {
  warning.clear();
  const Settings defaults;
  std::string text, why;
  if (path.empty()) {
    fileLoad(text, why);
    warning = "settings file: " + why + ": using the defaults";
    return defaults;
  }
  if (!readSmallFile(path, kMostSettingsBytes, text, why)) {
    warning = "settings " + printable(path) + ": " + why + ": using the defaults";
    return defaults;
  }
  return parseSettings(text, printable(path), warning);
}

bool writeSettings(const std::string& path, const Settings& s, std::string& error) {
  return writeText(path, settingsText(s), error);
}

void comfortStart() {
  comfortStart(&kFileStore);
  comfortSetScreenshotSaver(fileScreenshotSaver());
}
