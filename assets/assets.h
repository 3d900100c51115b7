// The image catalogue (cut from the sprite sheets, drawn, or loaded) and
// the sound bank.
#pragma once

#include <array>
#include <cstdint>

#include "platform/sound/fsound.h"
#include "platform/kit/image.h"

// Every sheet sprite is 23 x 19 pixels, and so is every actor's box.
constexpr int kSpriteWidth = 23;
constexpr int kSpriteHeight = 19;
// The game display that loadImages opens: the whole playfield.
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 240;

// Catalogue ids: 0..25 sheet images, then the special images.
enum : int { kCrossId = 50, kBulletId = 51, kIntroLabelId = 52, kIntroId = 53 };

constexpr int kSheetColumns = 26;  // declared bounds of a grid: 0..25
constexpr int kSheetRows = 26;
// grid[sprite][column][row]
template <int Sprites>
using SheetGrid = std::array<std::array<std::array<uint32_t, kSheetRows>, kSheetColumns>, Sprites>;

extern std::array<Image*, 26> spriteImages;
extern Image* crossImage;
extern Image* bulletImage;
extern Image* introLabelImage;
extern Image* introImage;

// Reads `count` sprites of the sheet into grid[0..count-1][0..22][0..18].
// `readBack` false: everything but the reading back (the sheet window
// opened, the file checked, loaded and drawn, with their messages and
// trace), the grid left as it is.
template <int Sprites>
void extractSheet(SheetGrid<Sprites>& grid, int count, const char* fileName, bool readBack = true);
void loadImages();
void freeImages();
// While on, the sprites the first game cut from the sheets are kept and
// given to every game after it, which still opens, checks, loads and draws
// the sheet files as before (the same messages, the same trace) but reads
// nothing back: for many games in one process on files that do not change,
// as keepDecodedBmpFiles. Off forgets them.
void keepCutSprites(bool on);

extern FSOUND_SAMPLE* swordSample;
extern FSOUND_SAMPLE* gunSample;
extern FSOUND_SAMPLE* animalsSample;
extern FSOUND_SAMPLE* explosionSample;
extern FSOUND_SAMPLE* intro1Sample;
extern FSOUND_SAMPLE* intro2Sample;

void initSound();

// A load failure: the message at the text cursor ending its line, a wait for
// a key, then the program ends with exit code 1.
[[noreturn]] void failLoading(const char* message);
