// Reading a sprite sheet: the picture is shown in the 640 x 480 window and
// read back from the screen, one 23 x 19 block per sprite, the sheet's own
// background colour turned into magenta.
#include <cstdio>
#include <memory>
#include <string>

#include "assets/assets.h"
#include "platform/base/files.h"
#include "platform/kit/kit.h"

namespace {

constexpr int kCellRows = 20;  // a separator row, then the sprite rows
constexpr int kBufferWidth = 25;
constexpr int kBufferHeight = 450;

// The holder lives only for one extraction, also when a failure ends it.
struct ImageRelease {
  void operator()(Image* img) const { freeImage(img); }
};

}  // namespace

template <int Sprites>
void extractSheet(SheetGrid<Sprites>& grid, int count, const char* fileName, bool readBack) {
  openSheetWindow();

  // The picture's holder. A file bigger than this gets an image of its own
  // size from the loader; one that cannot be read leaves the magenta fill.
  std::unique_ptr<Image, ImageRelease> sheet(createImage(kBufferWidth, kBufferHeight));
  if (!sheet) failLoading("sheet image allocation failed");

  if (!canOpenForReading(fileName)) {
    printLine("Sprite file not found");
    failLoading((std::string("Name: ") + fileName).c_str());
  }

  loadBmpFile(fileName, *sheet);  // an unreadable sheet draws as magenta
  drawImage(*sheet, 1, 1, false);
  if (!readBack) return;

  if (count > Sprites) count = Sprites;  // never past the grid
  uint32_t reference = 0;
  bool haveReference = false;
  int counter = 0;
  for (int j = 1; j <= count * kCellRows; ++j) {
    if (counter == kCellRows) counter = 0;
    if (counter != 0) {
      const int s = (j - 1) / kCellRows;
      const int r = counter - 1;
      for (int c = 0; c < kSpriteWidth; ++c) {
        const uint32_t pixel = getPixel(c + 1, j);
        if (!haveReference) {
          reference = pixel;
          haveReference = true;
        }
        grid[s][c][r] = pixel == reference ? kMagenta : pixel;
      }
    }
    ++counter;
  }
}

template void extractSheet<21>(SheetGrid<21>& grid, int count, const char* fileName, bool readBack);
template void extractSheet<7>(SheetGrid<7>& grid, int count, const char* fileName, bool readBack);
