// The image catalogue: the 26 sheet images, the crosshair and the bullet
// drawn here, and the two intro pictures. Built once at start, released at
// the end; sprites only refer to these images.
#include <cstdio>
#include <memory>
#include <vector>

#include "assets/assets.h"
#include "platform/base/files.h"
#include "platform/kit/kit.h"

std::array<Image*, 26> spriteImages{};
Image* crossImage = nullptr;
Image* bulletImage = nullptr;
Image* introLabelImage = nullptr;
Image* introImage = nullptr;

namespace {

constexpr int kFirstSheetSprites = 20;
constexpr int kSecondSheetSprites = 6;

bool fileExists(const char* name) { return canOpenForReading(name); }

// The sprites cut by the first game while they are kept (keepCutSprites).
bool g_keepSprites = false;
std::vector<Image> g_cutSprites;

// A new w x h image for a picture drawn here; ends the program if it cannot
// be made.
Image* makeDrawnImage(int w, int h, const char* failure) {
  Image* img = createImage(w, h);
  if (img == nullptr) failLoading(failure);
  return img;
}

void loadIntroPicture(Image*& target, int w, int h, const char* allocFailure, const char* fileName,
                      const char* missing) {
  target = createImage(w, h);
  if (target == nullptr) failLoading(allocFailure);
  if (!fileExists(fileName)) failLoading(missing);
  // The image takes the picture's size; a picture that cannot be read
  // leaves the magenta fill, which draws as nothing.
  loadBmpFile(fileName, *target);
}

}  // namespace

void keepCutSprites(bool on) {
  g_keepSprites = on;
  g_cutSprites.clear();
  g_cutSprites.shrink_to_fit();
}

void loadImages() {
  constexpr int kSprites = kFirstSheetSprites + kSecondSheetSprites;
  // Zero-filled grids, on the heap: about 56 KB each.
  auto first = std::make_unique<SheetGrid<kFirstSheetSprites + 1>>();
  auto second = std::make_unique<SheetGrid<kSecondSheetSprites + 1>>();

  // Cut before in this process: the same files, loaded the same way, give
  // the same sprites (the screen each one is drawn on is cleared below
  // before anything shows it).
  const bool cut = g_keepSprites && g_cutSprites.size() == size_t(kSprites);
  extractSheet<kFirstSheetSprites + 1>(*first, kFirstSheetSprites, "sprite.bmp", !cut);
  extractSheet<kSecondSheetSprites + 1>(*second, kSecondSheetSprites, "sprite3.bmp", !cut);

  openGameDisplay();

  for (int s = 0; s < kSprites; ++s) {
    for (int c = 0; c < kSpriteWidth && !cut; ++c) {
      for (int r = 0; r < kSpriteHeight; ++r) {
        const uint32_t colour =
            s < kFirstSheetSprites ? (*first)[s][c][r] : (*second)[s - kFirstSheetSprites][c][r];
        putPixel(c, r, colour);
      }
    }
    spriteImages[s] = createImage(kSpriteWidth, kSpriteHeight);
    if (spriteImages[s] == nullptr) failLoading("sprite allocation failed");
    if (cut) {
      *spriteImages[s] = g_cutSprites[size_t(s)];
    } else {
      captureRect(0, 0, kSpriteWidth - 1, kSpriteHeight - 1, *spriteImages[s]);
    }
  }
  if (g_keepSprites && !cut) {
    for (int s = 0; s < kSprites; ++s) g_cutSprites.push_back(*spriteImages[s]);
  }
  clearScreen();

  crossImage = makeDrawnImage(11, 11, "cross image allocation failed");
  fillBox(0, 0, 10, 10, kMagenta);
  drawLine(0, 5, 10, 5, kWhite);
  drawLine(5, 0, 5, 10, kWhite);
  captureRect(0, 0, 10, 10, *crossImage);

  bulletImage = makeDrawnImage(4, 4, "bullet image allocation failed");
  fillBox(30, 30, 33, 33, kWhite);
  captureRect(30, 30, 33, 33, *bulletImage);
  clearScreen();

  loadIntroPicture(introLabelImage, 220, 70, "introlabel image allocation failed", "introlabel.bmp",
                   "Sprite introlabel not found");
  loadIntroPicture(introImage, 240, 170, "intro image allocation failed", "intro.bmp",
                   "Sprite intro.bmp not found");
}

void freeImages() {
  for (Image*& img : spriteImages) freeImage(img);
  freeImage(crossImage);
  freeImage(bulletImage);
  freeImage(introLabelImage);
  freeImage(introImage);
}
