// The player's folders of user_folders.h on Windows: the known folders
// (wide, so any user name), and the variable only where the system cannot
// say.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which they need.
#include <shlobj.h>

#include <cstdlib>
#include <cwchar>
#include <filesystem>

#include "platform/base/printable.h"
#include "platform/base/user_folders.h"
#include "platform/base/utf8.h"

namespace {

struct Place {
  const KNOWNFOLDERID* id;
  const char* variable;  // asked when the system cannot say; nullptr: none
  const wchar_t* wideVariable;
  const char* none;      // the reason when there is no folder
  const char* relative;  // after "VARIABLE ('...') is not an absolute path"
};

const Place& placeOf(UserFolder which) {
  static const Place kSettings{&FOLDERID_RoamingAppData, "APPDATA", L"APPDATA",
                               "no place for it (no application data folder, APPDATA is not set)",
                               ", so the settings are not kept this run"};
  static const Place kState{&FOLDERID_LocalAppData, "LOCALAPPDATA", L"LOCALAPPDATA",
                            "there is no local application data folder", ""};
  static const Place kPictures{&FOLDERID_Pictures, nullptr, nullptr,
                               "the system names no Pictures folder", ""};
  switch (which) {
    case UserFolder::Settings:
      return kSettings;
    case UserFolder::State:
      return kState;
    case UserFolder::Pictures:
      break;
  }
  return kPictures;
}

}  // namespace

std::string userFolder(UserFolder which, std::string& why) {
  const Place& place = placeOf(which);
  std::string base;
  PWSTR known = nullptr;
  if (SHGetKnownFolderPath(*place.id, KF_FLAG_DONT_VERIFY, nullptr, &known) == S_OK && known &&
      *known) {
    base = utf8Of(known, std::wcslen(known));
  } else if (const wchar_t* value = place.wideVariable ? _wgetenv(place.wideVariable) : nullptr;
             value && *value) {
    base = utf8Of(value, std::wcslen(value));
  }
  CoTaskMemFree(known);
  if (base.empty()) {
    why = place.none;
    return "";
  }
  // The system's own folder is always a full path; the variable may hold
  // anything. A folder with no variable to name is taken as the system says.
  if (!place.variable || std::filesystem::u8path(base).is_absolute()) return base;
  why = place.variable + std::string(" ('") + printablePrefix(base) + "') is not an absolute path" +
        place.relative;
  return "";
}
