// The screenshot key (F12): the picture as the game drew it (the kit's page
// at 1x, never the overlay over it) as a PNG in the player's pictures
// folder, or, in a browser, as a download; a short overlay says where, or
// why not, and the game goes on either way. Never a key to the game.
#pragma once

#include <cstdint>
#include <string>

// The PNG of w x h pixels of 0x00RRGGBB, row after row (stb_image_write).
// Empty when it cannot be made.
std::string encodePng(const uint32_t* px, int w, int h);

// Where a screenshot goes: `save` keeps the PNG and says where in `where`
// (for the overlay and standard error), or gives false with `error`.
struct ScreenshotSaver {
  bool (*save)(const std::string& png, std::string& where, std::string& error);
  bool sayWhere;  // also on standard error (a browser's is its console: not there)
};
// The files of screenshot_file.cpp: blueknight-NNNN.png, the first number
// free, in blueknight/ (made when missing) of the pictures folder:
// $XDG_PICTURES_DIR when absolute, else $HOME/Pictures; on Windows the
// known Pictures folder. A pictures folder that is missing is not made.
const ScreenshotSaver* fileScreenshotSaver();
// The pictures folder's blueknight/, or empty with `why`.
std::string screenshotFolder(std::string& why);

// The saver the platform key uses (the files' until a backend sets its own;
// nullptr: no screenshots).
void comfortSetScreenshotSaver(const ScreenshotSaver* saver);
// What a screenshot tells the player: the overlay's two lines.
struct ScreenshotNotice {
  bool saved = false;
  std::string title;  // "SCREENSHOT SAVED" or "NO SCREENSHOT"
  std::string line;   // where, or why not
};
// Takes the kit's page now and saves it; a line on standard error says
// where (where the saver says so; a failure always), and the notice is for
// the overlay to show.
ScreenshotNotice takeScreenshot();
