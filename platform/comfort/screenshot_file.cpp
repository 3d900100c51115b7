// Screenshots as files in the player's pictures folder (screenshot.h).
#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/base/printable.h"
#include "platform/base/replace_file.h"
#include "platform/base/user_folders.h"
#include "platform/comfort/screenshot.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMostShots = 9999;  // blueknight-0001.png to blueknight-9999.png

bool saveFile(const std::string& png, std::string& where, std::string& error) {
  const std::string folder = screenshotFolder(error);
  if (folder.empty()) return false;
  std::error_code ec;
  const fs::path dir = fs::u8path(folder);
  // Checked apart from the folder itself, since create_directory below makes one level only and
  // its error would not name the missing parent.
  if (!fs::is_directory(dir.parent_path(), ec)) {
    error = printable(dir.parent_path().u8string()) + ": no such folder";
    return false;
  }
  // A link counts as present even when its target is gone, so nothing is created over it; the next
  // check follows the link and accepts one that leads to a folder.
  if (fs::symlink_status(dir, ec).type() == fs::file_type::not_found) fs::create_directory(dir, ec);
  // The separate error code keeps the reason create_directory left in ec for the message.
  if (std::error_code no; !fs::is_directory(dir, no)) {
    error = printable(dir.u8string()) + ": " + (ec ? ec.message() : "not a folder");
    return false;
  }
  for (int n = 1; n <= kMostShots; ++n) {
    std::string name = std::to_string(n);
    // Pads to four digits: 42 gets two zeros, blueknight-0042.png. The min keeps the unsigned
    // subtraction from wrapping.
    name = "blueknight-" + std::string(4 - std::min<size_t>(4, name.size()), '0') + name + ".png";
    const fs::path file = dir / name;
    // Anything but a definite not_found, a dangling link or a failed look included, counts as
    // taken.
    if (fs::symlink_status(file, ec).type() != fs::file_type::not_found) continue;  // taken
    if (!replaceFile(file.u8string(), png, error)) return false;
    where = file.u8string();
    return true;
  }
  error =
      printable(dir.u8string()) + ": holds " + std::to_string(kMostShots) + " screenshots already";
  return false;
}

const ScreenshotSaver kFileSaver{saveFile, true};

}  // namespace

// Only builds the path; saveFile checks and creates the folder.
std::string screenshotFolder(std::string& why) {
  const std::string base = userFolder(UserFolder::Pictures, why);
  if (base.empty()) return "";
  return (fs::u8path(base) / "blueknight").u8string();
}

const ScreenshotSaver* fileScreenshotSaver() { return &kFileSaver; }
