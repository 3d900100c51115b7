// The player's own folders, where the game keeps what outlives a run, as
// each system names them (user_folders_posix.cpp, user_folders_win32.cpp).
#pragma once

#include <string>

enum class UserFolder {
  Settings,  // $XDG_CONFIG_HOME or ~/.config; on Windows the roaming application data
  State,     // $XDG_STATE_HOME or ~/.local/state; on Windows the local application data
  Pictures,  // $XDG_PICTURES_DIR or ~/Pictures; on Windows the Pictures folder
};

// The folder as a full path (UTF-8), the game's own folder not yet in it;
// empty, with the reason in words in `why`, when there is none to be had.
// A relative XDG variable is passed over, as its rules say; HOME has no
// such rule to fall back on, so a relative one gives no folder (it would
// put the files wherever the game happens to run).
std::string userFolder(UserFolder which, std::string& why);
