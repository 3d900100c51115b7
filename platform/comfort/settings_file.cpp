// The settings file: where it is, reading it (small, regular files only)
// and writing it whole through a temporary file and a rename.
#include <cstdlib>
#include <filesystem>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which they need.
#include <io.h>
#include <shlobj.h>

#include "platform/base/utf8.h"
#else
#include <unistd.h>
#endif

#include "platform/base/files.h"
#include "platform/base/printable.h"
#include "platform/base/replace_file.h"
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

// A folder from the environment that is not absolute would put the
// settings wherever the game happens to run (its data folder): not used.
std::string notAbsolute(const char* name, const std::string& value) {
  return name + std::string(" ('") + printablePrefix(value) +
         "') is not an absolute path, so the settings are not kept this run";
}

}  // namespace

std::string settingsPath(std::string* why) {
  std::string reason;
#ifdef _WIN32
  // The roaming application data, as Windows programs keep their settings;
  // %APPDATA% only if the system cannot say.
  std::string base;
  PWSTR known = nullptr;
  if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DONT_VERIFY, nullptr, &known) == S_OK &&
      known && *known) {
    base = utf8Of(known, wcslen(known));
  } else if (const wchar_t* appData = _wgetenv(L"APPDATA"); appData && *appData) {
    base = utf8Of(appData, wcslen(appData));
  }
  CoTaskMemFree(known);
  if (!base.empty() && fs::u8path(base).is_absolute())
    return (fs::u8path(base) / "blueknight" / "settings.ini").u8string();
  reason = base.empty() ? "no place for it (no application data folder, APPDATA is not set)"
                        : notAbsolute("APPDATA", base);
#else
  // A relative XDG_CONFIG_HOME is ignored, as its rules say; HOME is then
  // the place, and has no such rule to fall back on.
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg == '/') return std::string(xdg) + "/blueknight/settings.ini";
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return std::string(home) + "/.config/blueknight/settings.ini";
  reason = home && *home ? notAbsolute("HOME", home)
                         : "no place for it (neither XDG_CONFIG_HOME nor HOME is set)";
#endif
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
