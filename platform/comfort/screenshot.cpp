// The screenshot key's work, the same for every real backend (screenshot.h).
#include "platform/comfort/screenshot.h"

#include <cstdio>
#include <cstdlib>

#include "platform/base/printable.h"
#include "platform/kit/kit.h"

namespace {

const ScreenshotSaver* g_saver = nullptr;

// At most `room` characters of `s`: its end, where the name is, after "...".
std::string tail(const std::string& s, size_t room) {
  if (s.size() <= room) return s;
  return "..." + s.substr(s.size() - (room - 3));
}

// The place as the overlay shows it: the home folder as ~.
std::string shortPlace(const std::string& where) {
#ifndef _WIN32
  const char* home = std::getenv("HOME");
  const std::string h = home ? home : "";
  if (!h.empty() && h != "/" && where.compare(0, h.size() + 1, h + "/") == 0)
    return "~" + where.substr(h.size());
#endif
  return where;
}

}  // namespace

void comfortSetScreenshotSaver(const ScreenshotSaver* saver) { g_saver = saver; }

ScreenshotNotice takeScreenshot() {
  constexpr size_t kRoom = 38;  // characters of the overlay's line
  std::string where, error;
  const std::string png = encodePng(screenPixels(), screenWidth(), screenHeight());
  bool ok = false;
  if (!g_saver) {
    error = "this build keeps none";
  } else if (png.empty()) {
    error = "there is no picture to keep";
  } else {
    ok = g_saver->save(png, where, error);
  }
  if (ok) {
    if (g_saver->sayWhere)
      std::fprintf(stderr, "blueknight: screenshot saved as %s\n", printable(where).c_str());
    return {true, "SCREENSHOT SAVED", tail(shortPlace(where), kRoom)};
  }
  std::fprintf(stderr, "blueknight: cannot save the screenshot: %s\n", error.c_str());
  return {false, "NO SCREENSHOT", tail(error, kRoom)};
}
