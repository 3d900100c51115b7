// make-assets DIR         writes the game's ten asset files into DIR
// make-assets --docs DIR  writes contact-sheet.png and intro.png for the README
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/make-assets/art.h"
#include "tools/make-assets/sound.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: make-assets DIR         write the game's pictures and sounds into DIR\n"
               "       make-assets --docs DIR  write the README pictures into DIR\n");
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

}  // namespace

int main(int argc, char** argv) {
  bool docs = false;
  const char* dir = nullptr;
  if (argc == 2 && argv[1][0] != '-') {
    dir = argv[1];
  } else if (argc == 3 && std::strcmp(argv[1], "--docs") == 0) {
    docs = true;
    dir = argv[2];
  } else {
    return usage();
  }
  SpriteSet sprites;
  if (!makeSprites(sprites)) return 1;
  bool ok = docs ? writeDocs(dir, sprites) : writeGameFiles(dir, sprites);
  return ok ? 0 : 1;
}
