// render-text OUT.bmp TEXT: the game display (320 x 240) as it looks with
// TEXT printed at row 1, column 1 and nothing else, written as a BMP. The
// closing test compares a screenshot of the real window with it.
#include <cstdio>

#include "platform/headless.h"
#include "platform/kit.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: render-text OUT.bmp TEXT\n");
    return 2;
  }
  HeadlessBackend backend{HeadlessOptions{}};
  installBackend(&backend);
  openGameDisplay();
  printLine(argv[2]);
  Image shot;
  shot.width = screenWidth();
  shot.height = screenHeight();
  shot.pixels.assign(screenPixels(), screenPixels() + shot.width * shot.height);
  const bool ok = saveBmpFile(argv[1], shot);
  installBackend(nullptr);
  return ok ? 0 : 1;
}
