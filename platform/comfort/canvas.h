// Drawing into the comforts' overlay: boxes and the kit's font over a copy
// of the picture (the overlay and the pause menu share it).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kit/font.h"

struct Canvas {
  uint32_t* px;
  int w, h;
  void put(int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * size_t(w) + size_t(x)] = c;
  }
  void box(int x0, int y0, int x1, int y1, uint32_t c) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) put(x, y, c);
  }
  void text(const char* s, int x, int y, int scale, uint32_t c) {
    for (; *s; ++s, x += kGlyphSize * scale) {
      const uint8_t* rows = fontGlyph(static_cast<unsigned char>(*s));
      for (int r = 0; r < kGlyphSize; ++r)
        for (int k = 0; k < kGlyphSize; ++k)
          if ((rows[r] >> (7 - k)) & 1)
            box(x + k * scale, y + r * scale, x + k * scale + scale - 1, y + r * scale + scale - 1,
                c);
    }
  }
};
