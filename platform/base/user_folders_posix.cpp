// The player's folders of user_folders.h on a POSIX system: the XDG
// variables, then the usual places under HOME.
#include <cstdlib>

#include "platform/base/printable.h"
#include "platform/base/user_folders.h"

namespace {

struct Place {
  const char* variable;  // the XDG variable that names it
  const char* underHome;
  const char* none;      // the reason when neither is set
  const char* relative;  // after "HOME ('...') is not an absolute path"; nullptr: `none` says it
};

const Place& placeOf(UserFolder which) {
  static const Place kSettings{"XDG_CONFIG_HOME", "/.config",
                               "no place for it (neither XDG_CONFIG_HOME nor HOME is set)",
                               ", so the settings are not kept this run"};
  static const Place kState{"XDG_STATE_HOME", "/.local/state",
                            "neither XDG_STATE_HOME nor HOME is set", ""};
  static const Place kPictures{
      "XDG_PICTURES_DIR", "/Pictures",
      "no pictures folder (neither XDG_PICTURES_DIR nor HOME is an absolute path)", nullptr};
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
  const char* xdg = std::getenv(place.variable);
  if (xdg && *xdg == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return std::string(home) + place.underHome;
  why = home && *home && place.relative
            ? "HOME ('" + printablePrefix(home) + "') is not an absolute path" + place.relative
            : place.none;
  return "";
}
