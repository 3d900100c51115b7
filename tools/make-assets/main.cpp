// make-assets DIR         writes the game's ten asset files into DIR
// make-assets --docs DIR  writes contact-sheet.png and intro.png for the README
// make-assets --icons DIR writes the desktop icons icon-SIZE.png, a web app's
//                         maskable icon icon-maskable-256.png, and the desktop
//                         icons as blueknight.ico (the Windows build's icon)
// make-assets --window-icon FILE writes the 64 px icon as a C++ header, the
//                         window's icon where a backend sets it from pixels
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/make-assets/art.h"
#include "tools/make-assets/sound.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: make-assets DIR         write the game's pictures and sounds into DIR\n"
               "       make-assets --docs DIR  write the README pictures into DIR\n"
               "       make-assets --icons DIR write the desktop icons into DIR\n"
               "       make-assets --window-icon FILE  write the window's icon as a C++ header\n");
  return 2;
}

bool writeGameFiles(const std::string& dir, const SpriteSet& sprites) {
  const std::string d = dir + "/";
  struct Out {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Out files[] = {
      {"sprite.bmp", bmpBytes(makeSheet(sprites, 0, 20))},
      {"sprite3.bmp", bmpBytes(makeSheet(sprites, 20, 6))},
      {"introlabel.bmp", bmpBytes(makeIntroLabel())},
      {"intro.bmp", bmpBytes(makeIntroPicture(sprites))},
      {"sword2.wav", wavBytes(makeSwordClash())},
      {"gun2.wav", wavBytes(makeGunShot())},
      {"animals8.wav", wavBytes(makeGrowl())},
      {"explos.wav", wavBytes(makeExplosion())},
      {"intro1.wav", wavBytes(makeFanfare())},
      {"intro2.wav", wavBytes(makeIntroLoop())},
  };
  for (const Out& f : files)
    if (!writeFile(d + f.name, f.bytes)) return false;
  return true;
}

bool writeDocs(const std::string& dir, const SpriteSet& sprites) {
  const std::string d = dir + "/";
  return writeFile(d + "contact-sheet.png", pngBytes(makeContactSheet(sprites))) &&
         writeFile(d + "intro.png", pngBytes(makeIntroPicture(sprites)));
}

bool writeIcons(const std::string& dir, const SpriteSet& sprites) {
  std::vector<Picture> all;
  for (int size : kIconSizes) {
    all.push_back(makeIcon(sprites, size));
    const std::string name = dir + "/icon-" + std::to_string(size) + ".png";
    if (!writeFile(name, pngBytes(all.back(), kSheetBackground))) return false;
  }
  return writeFile(dir + "/icon-maskable-" + std::to_string(kMaskableSize) + ".png",
                   pngBytes(makeMaskableIcon(sprites))) &&
         writeFile(dir + "/blueknight.ico", icoBytes(all, kSheetBackground));
}

// The window's icon at the sizes a desktop asks for (a title bar, a task
// bar, a switcher): 64 px for SDL, and all of them as the X property
// _NET_WM_ICON holds them (width, height, pixels, one after the other).
constexpr int kWindowIconSize = 64;
constexpr int kWindowIconSizes[] = {16, 24, 32, 48, 64, 128};

void appendPixels(std::string& text, const Picture& icon) {
  char word[16];
  for (size_t i = 0; i < icon.pixels.size(); ++i) {
    const uint32_t c = icon.pixels[i];
    std::snprintf(word, sizeof word, "0x%08X,", c == kSheetBackground ? 0u : 0xFF000000u | c);
    text += (i % 8 == 0 ? "\n    " : " ") + std::string(word);
  }
}

bool writeWindowIcon(const std::string& file, const SpriteSet& sprites) {
  const Picture icon = makeIcon(sprites, kWindowIconSize);
  // clang-format off
  std::string text =
      "// Made by make-assets --window-icon: the game's icon for its window,\n"
      "// 0xAARRGGBB row after row from the top.\n"
      "#pragma once\n\n#include <cstdint>\n\n"
      "constexpr int kWindowIconSize = " + std::to_string(kWindowIconSize) + ";\n"
      "constexpr uint32_t kWindowIcon[" + std::to_string(kWindowIconSize * kWindowIconSize) + "] = {";
  // clang-format on
  appendPixels(text, icon);
  text +=
      "\n};\n\n// Every size, each as its width, its height and its pixels.\n"
      "constexpr uint32_t kWindowIcons[] = {";
  for (int size : kWindowIconSizes) {
    text += "\n    " + std::to_string(size) + ", " + std::to_string(size) + ",";
    appendPixels(text, makeIcon(sprites, size));
  }
  text += "\n};\n";
  return writeFile(file, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace

int main(int argc, char** argv) {
  enum class What { Game, Docs, Icons, WindowIcon } what = What::Game;
  const char* dir = nullptr;
  if (argc == 2 && argv[1][0] != '-') {
    dir = argv[1];
  } else if (argc == 3 && std::strcmp(argv[1], "--docs") == 0) {
    what = What::Docs;
    dir = argv[2];
  } else if (argc == 3 && std::strcmp(argv[1], "--icons") == 0) {
    what = What::Icons;
    dir = argv[2];
  } else if (argc == 3 && std::strcmp(argv[1], "--window-icon") == 0) {
    what = What::WindowIcon;
    dir = argv[2];
  } else {
    return usage();
  }
  SpriteSet sprites;
  if (!makeSprites(sprites)) return 1;
  bool ok = what == What::Docs         ? writeDocs(dir, sprites)
            : what == What::Icons      ? writeIcons(dir, sprites)
            : what == What::WindowIcon ? writeWindowIcon(dir, sprites)
                                       : writeGameFiles(dir, sprites);
  return ok ? 0 : 1;
}
