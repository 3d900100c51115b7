// The BMP decoder on tiny generated files, the refusals, and the writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "platform/kit/image.h"

namespace {

// A BMP file built field by field, so each test can bend one of them. The
// header sizes: 12 (core: 16-bit sides, 3-byte palette entries), 16 and 64
// (OS/2 2.x), 40, 52, 56, 108 and 124.
struct BmpFile {
  int bpp = 24;
  int32_t width = 3;
  int32_t height = 2;  // negative: rows stored top-down
  uint32_t infoSize = 40;
  uint32_t compression = 0;
  uint16_t planes = 1;
  uint32_t clrUsed = 0;           // also the entries a core header's palette has (0: all)
  std::vector<uint32_t> palette;  // colours 0xRRGGBB; written as BGRx (core: BGR)
  std::vector<uint32_t> values;   // width x |height|, top row first: indices or pixel values
  std::vector<uint8_t> body;      // when not empty, the pixel data as it stands (RLE)
  std::vector<uint32_t> masks;    // written after a 40-byte header or inside a larger one
  int64_t offsetShift = 0;        // added to the true pixel-data offset
  size_t gap = 0;                 // unused bytes between the palette and the pixels

  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out;
    auto put16 = [&](uint32_t v) {
      out.push_back(uint8_t(v));
      out.push_back(uint8_t(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
      put16(v & 0xFFFF);
      put16(v >> 16);
    };
    const bool core = infoSize == 12;
    size_t entries = bpp <= 8 ? (clrUsed ? clrUsed : 1u << bpp) : clrUsed;
    size_t entryBytes = core ? 3 : 4;
    size_t maskBytes = infoSize == 40 ? masks.size() * 4 : 0;
    size_t offset = 14 + infoSize + maskBytes + entries * entryBytes + gap;
    uint32_t rows = uint32_t(height < 0 ? -int64_t(height) : height);
    out.push_back('B');
    out.push_back('M');
    put32(0);  // file size: not looked at
    put32(0);
    put32(uint32_t(int64_t(offset) + offsetShift));
    put32(infoSize);
    if (core) {
      put16(uint32_t(width));
      put16(uint32_t(height));
      put16(planes);
      put16(uint32_t(bpp));
    } else {
      put32(uint32_t(width));
      put32(uint32_t(height));
      put16(planes);
      put16(uint32_t(bpp));
    }
    if (infoSize >= 40) {
      put32(compression);
      put32(0);
      put32(2835);
      put32(2835);
      put32(clrUsed);
      put32(0);
    }
    if (infoSize > 40) {
      for (size_t i = 0; i < 4 && infoSize != 64; ++i) put32(i < masks.size() ? masks[i] : 0);
      out.resize(14 + infoSize, 0);
    } else if (infoSize == 40) {
      for (uint32_t m : masks) put32(m);
    }
    for (size_t i = 0; i < entries; ++i) {
      uint32_t c = i < palette.size() ? palette[i] : 0;
      out.push_back(uint8_t(c));
      out.push_back(uint8_t(c >> 8));
      out.push_back(uint8_t(c >> 16));
      if (!core) out.push_back(0);
    }
    out.insert(out.end(), gap, 0xEE);
    if (!body.empty()) {
      out.insert(out.end(), body.begin(), body.end());
      return out;
    }
    size_t stride = (size_t(width) * bpp + 31) / 32 * 4;
    for (uint32_t r = 0; r < rows && !values.empty(); ++r) {
      uint32_t y = height < 0 ? r : rows - 1 - r;
      std::vector<uint8_t> row(stride, 0);
      for (int32_t x = 0; x < width; ++x) {
        uint32_t v = values[size_t(y) * width + x];
        if (bpp >= 16) {
          for (int b = 0; b < bpp / 8; ++b) row[x * (bpp / 8) + b] = uint8_t(v >> (8 * b));
        } else if (bpp > 0 && 8 % bpp == 0) {  // other depths are refused: no pixels needed
          size_t bit = size_t(x) * bpp;
          row[bit / 8] |= uint8_t(v << (8 - bpp - bit % 8));
        }
      }
      out.insert(out.end(), row.begin(), row.end());
    }
    return out;
  }
};

// RLE8 or RLE4 data for indices (width x height, top row first), written as
// an encoder would: repeats as runs, other stretches as literal runs (odd
// lengths and their padding included), stretches of index 0 of three or
// more skipped with delta codes (or the end of the row), and the end of
// the picture as soon as only index 0 is left.
std::vector<uint8_t> rleEncode(const std::vector<uint32_t>& idx, int width, int height, int bpp) {
  std::vector<uint8_t> out;
  auto at = [&](int x, int y) { return idx[size_t(y) * width + x]; };
  auto restIsZero = [&](int fromRow) {
    for (int y = fromRow; y >= 0; --y)
      for (int x = 0; x < width; ++x)
        if (at(x, y) != 0) return false;
    return true;
  };
  // How long a run from (x, y) is: one value, or for RLE4 the two values
  // there alternating.
  auto runAt = [&](int x, int y) {
    const uint32_t a = at(x, y), b = bpp == 4 && x + 1 < width ? at(x + 1, y) : a;
    int n = 0;
    while (x + n < width && n < 255 && at(x + n, y) == (n % 2 == 0 ? a : b)) ++n;
    return n;
  };
  for (int r = 0; r < height; ++r) {
    const int y = height - 1 - r;  // bottom row first
    if (restIsZero(y)) break;
    int x = 0;
    while (x < width) {
      int zeros = 0;
      while (x + zeros < width && zeros < 255 && at(x + zeros, y) == 0) ++zeros;
      if (zeros >= 3) {
        if (x + zeros == width) break;  // the end of the row skips them
        out.insert(out.end(), {0, 2, uint8_t(zeros), 0});
        x += zeros;
        continue;
      }
      const int same = runAt(x, y);
      if (same >= 3 || x + same == width) {
        uint8_t code = uint8_t(at(x, y));
        if (bpp == 4) code = uint8_t(at(x, y) << 4 | (x + 1 < width ? at(x + 1, y) : 0));
        out.insert(out.end(), {uint8_t(same), code});
        x += same;
        continue;
      }
      int lit = 0;  // literal: up to the next run of three
      while (x + lit < width && lit < 255 && !(lit >= 3 && runAt(x + lit, y) >= 3)) ++lit;
      if (lit < 3) {  // one or two: a run of one each
        for (int k = 0; k < lit; ++k)
          out.insert(out.end(), {1, uint8_t(bpp == 4 ? at(x + k, y) << 4 : at(x + k, y))});
        x += lit;
        continue;
      }
      out.insert(out.end(), {0, uint8_t(lit)});
      const size_t start = out.size();
      for (int k = 0; k < lit; ++k) {
        if (bpp == 8) out.push_back(uint8_t(at(x + k, y)));
        else if (k % 2 == 0) out.push_back(uint8_t(at(x + k, y) << 4));
        else out.back() |= uint8_t(at(x + k, y));
      }
      if ((out.size() - start) % 2) out.push_back(0);
      x += lit;
    }
    out.insert(out.end(), {0, 0});
  }
  out.insert(out.end(), {0, 1});
  return out;
}

const std::vector<uint32_t> kColours = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFFFFFF, 0x000000};
const std::vector<uint32_t> kPalette = {0x000000, 0xFFFFFF, 0xFF00FF, 0x102030, 0xA0B0C0};

BmpFile indexed(int bpp, int32_t height, std::vector<uint32_t> idx, uint32_t clrUsed = 0) {
  BmpFile f;
  f.bpp = bpp;
  f.height = height;
  f.palette = kPalette;
  f.clrUsed = clrUsed;
  f.values = std::move(idx);
  return f;
}

BmpFile direct(int bpp, int32_t height, uint32_t infoSize = 40) {
  BmpFile f;
  f.bpp = bpp;
  f.height = height;
  f.infoSize = infoSize;
  f.values = kColours;
  return f;
}

// An RLE picture of 3 x 2 with kPalette: the data of `idx` as rleEncode
// writes it, or the data given.
BmpFile rle(int bpp, std::vector<uint32_t> idx, std::vector<uint8_t> data = {}) {
  BmpFile f = indexed(bpp, 2, {}, 5);
  f.compression = bpp == 8 ? 1 : 2;
  f.body = data.empty() ? rleEncode(idx, 3, 2, bpp) : data;
  return f;
}

Image sentinel() {
  Image img;
  img.width = 1;
  img.height = 1;
  img.pixels = {0xABCDEF};
  return img;
}

TEST(Bmp, DecodesEveryDepthAndBothRowOrders) {
  struct Case {
    const char* name;
    BmpFile file;
    std::vector<uint32_t> expected;  // 3 x 2, top row first
  };
  const std::vector<uint32_t> idx1 = {1, 0, 1, 0, 0, 1};
  const std::vector<uint32_t> idx4 = {0, 1, 2, 3, 4, 1};
  auto viaPalette = [](const std::vector<uint32_t>& idx) {
    std::vector<uint32_t> out;
    for (uint32_t i : idx) out.push_back(kPalette[i]);
    return out;
  };
  BmpFile bitfields = direct(32, 2);
  bitfields.compression = 3;
  bitfields.masks = {0x00FF0000, 0x0000FF00, 0x000000FF};
  BmpFile bitfieldsV4 = direct(32, -2, 108);
  bitfieldsV4.compression = 3;
  bitfieldsV4.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  BmpFile wide = direct(24, 1);  // 5 pixels: 15 bytes of row, 1 of padding
  wide.width = 5;
  wide.values = {1, 2, 3, 4, 5};
  // clang-format off
  const Case cases[] = {
      {"1 bit bottom-up", indexed(1, 2, idx1, 2), viaPalette(idx1)},
      {"1 bit top-down", indexed(1, -2, idx1), viaPalette(idx1)},
      {"4 bit bottom-up", indexed(4, 2, idx4, 5), viaPalette(idx4)},
      {"4 bit top-down", indexed(4, -2, idx4), viaPalette(idx4)},
      {"8 bit bottom-up, full palette", indexed(8, 2, idx4), viaPalette(idx4)},
      {"8 bit top-down", indexed(8, -2, idx4, 5), viaPalette(idx4)},
      {"24 bit bottom-up", direct(24, 2), kColours},
      {"24 bit top-down", direct(24, -2), kColours},
      {"32 bit bottom-up", direct(32, 2), kColours},
      {"32 bit top-down", direct(32, -2), kColours},
      {"24 bit, 108-byte header", direct(24, 2, 108), kColours},
      {"24 bit, 124-byte header", direct(24, -2, 124), kColours},
      {"8 bit, 124-byte header", [&] { BmpFile f = indexed(8, 2, idx4, 5); f.infoSize = 124; return f; }(),
       viaPalette(idx4)},
      {"32 bit bit-fields", bitfields, kColours},
      {"32 bit bit-fields, 108-byte header", bitfieldsV4, kColours},
      {"24 bit, row padding", wide, {1, 2, 3, 4, 5}},
      {"gap before the pixels", [] { BmpFile f = direct(24, 2); f.gap = 6; return f; }(), kColours},
      {"2 bit", indexed(2, 2, {0, 1, 2, 3, 0, 1}), viaPalette({0, 1, 2, 3, 0, 1})},
      {"core header, 1 bit", [&] { BmpFile f = indexed(1, 2, idx1); f.infoSize = 12; return f; }(),
       viaPalette(idx1)},
      {"core header, 8 bit, short palette", [&] { BmpFile f = indexed(8, 2, idx4, 5); f.infoSize = 12; return f; }(),
       viaPalette(idx4)},
      {"core header, 4 bit, full palette", [&] { BmpFile f = indexed(4, 2, idx4); f.infoSize = 12; return f; }(),
       viaPalette(idx4)},
      {"core header, 24 bit", direct(24, 2, 12), kColours},
      {"OS/2 2.x 64-byte header, 8 bit", [&] { BmpFile f = indexed(8, 2, idx4, 5); f.infoSize = 64; return f; }(),
       viaPalette(idx4)},
      {"OS/2 2.x 16-byte header, 24 bit", direct(24, -2, 16), kColours},
      {"OS/2 2.x 16-byte header, 4 bit", [&] { BmpFile f = indexed(4, 2, idx4); f.infoSize = 16; return f; }(),
       viaPalette(idx4)},
      {"32 bit, 52-byte header with masks", [] {
         BmpFile f = direct(32, 2, 52);
         f.compression = 3;
         f.masks = {0x00FF0000, 0x0000FF00, 0x000000FF};
         return f;
       }(), kColours},
      {"32 bit, alpha bytes dropped", [] {
         BmpFile f = direct(32, 2);
         for (uint32_t& v : f.values) v |= 0x80000000;
         return f;
       }(), kColours},
      {"24 bit with a palette", [] { BmpFile f = direct(24, 2); f.clrUsed = 3; f.palette = kPalette; return f; }(), kColours},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> data = c.file.bytes();
    Image img = sentinel();
    std::string why;
    ASSERT_TRUE(decodeBmp(data.data(), data.size(), img, &why)) << why;
    EXPECT_EQ(img.width, c.file.width);
    EXPECT_EQ(img.height, std::abs(c.file.height));
    EXPECT_EQ(img.pixels, c.expected);
  }
}

// Each colour of 16- and 32-bit pixels with bit fields: a channel of n bits
// holding v is round(v * 255 / (2^n - 1)).
TEST(Bmp, ScalesBitFieldsOfAnyWidthToEightBits) {
  struct Case {
    const char* name;
    int bpp;
    uint32_t compression;
    uint32_t infoSize;
    std::vector<uint32_t> masks;  // empty: the default layout
    uint32_t paletteEntries = 0;  // a palette after the masks, not used
  };
  // clang-format off
  const Case cases[] = {
      {"16 bit default 5-5-5", 16, 0, 40, {}},
      {"16 bit 5-5-5 as bit fields", 16, 3, 40, {0x7C00, 0x03E0, 0x001F}},
      {"16 bit 5-6-5", 16, 3, 40, {0xF800, 0x07E0, 0x001F}},
      {"16 bit 5-6-5 with a palette", 16, 3, 40, {0xF800, 0x07E0, 0x001F}, 5},
      {"16 bit 2-3-1", 16, 3, 40, {0x0030, 0x000E, 0x0001}},
      {"16 bit 3-10-3", 16, 3, 40, {0xE000, 0x1FF8, 0x0007}},
      {"16 bit 4-4-4-4, alpha bit fields", 16, 6, 40, {0x0F00, 0x00F0, 0x000F, 0xF000}},
      {"16 bit 1-9-2-4, V5 header", 16, 3, 124, {0x0800, 0x07FC, 0x0003, 0xF000}},
      {"16 bit 5-5-5-1, 56-byte header", 16, 3, 56, {0x7C00, 0x03E0, 0x001F, 0x8000}},
      {"32 bit default", 32, 0, 40, {}},
      {"32 bit 8-8-8, blue first", 32, 3, 40, {0x000000FF, 0x00FF0000, 0xFF000000}},
      {"32 bit 11-11-10", 32, 3, 40, {0xFFE00000, 0x001FFC00, 0x000003FF}},
      {"32 bit 7-18-7", 32, 3, 108, {0xFE000000, 0x01FFFF80, 0x0000007F}},
      {"32 bit 10-10-10-2, V5 header", 32, 3, 124, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}},
      {"32 bit 6-17-5-4, alpha bit fields", 32, 6, 40, {0xFC000000, 0x03FFFE00, 0x000001F0, 0x0000000F}},
      // Alpha is never used, so its mask is not looked at: the colours are
      // read by their own masks, whatever bits the alpha mask names.
      {"32 bit 8-8-8, 108-byte header, alpha mask over every colour", 32, 3, 108, {0xFF0000, 0xFF00, 0xFF, 0x01010101}},
      {"32 bit 8-8-8, 56-byte header, alpha mask as green's", 32, 3, 56, {0xFF0000, 0xFF00, 0xFF, 0xFF00}},
      {"32 bit 8-8-8, V5 header, alpha mask in two pieces", 32, 3, 124, {0xFF0000, 0xFF00, 0xFF, 0x81000000}},
      {"32 bit 8-8-8, alpha bit fields, alpha mask overlaps red", 32, 6, 40, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF800000}},
      {"16 bit 5-6-5, 56-byte header, alpha mask beyond the pixel", 16, 3, 56, {0xF800, 0x07E0, 0x001F, 0xFFFF0000}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> masks = c.masks;
    if (masks.empty())
      masks = c.bpp == 16 ? std::vector<uint32_t>{0x7C00, 0x03E0, 0x001F}
                          : std::vector<uint32_t>{0xFF0000, 0xFF00, 0xFF};
    // Every channel at 0, its largest value, 1, and values in between; the
    // alpha bits (if any) all set, and where they fall on a colour's bits
    // that colour reads them.
    BmpFile f;
    f.bpp = c.bpp;
    f.width = 7;
    f.height = 2;
    f.infoSize = c.infoSize;
    f.compression = c.compression;
    f.clrUsed = c.paletteEntries;
    f.palette = kPalette;
    if (!c.masks.empty()) f.masks = c.masks;
    std::vector<uint32_t> expected;
    const uint32_t pixelBits = c.bpp == 16 ? 0xFFFF : 0xFFFFFFFF;
    for (int i = 0; i < 14; ++i) {
      uint32_t value = (masks.size() > 3 ? masks[3] : 0) & pixelBits;
      for (int ch = 0; ch < 3; ++ch) {
        const uint32_t m = masks[size_t(ch)];
        int shift = 0;
        while (!((m >> shift) & 1)) ++shift;
        const uint64_t most = uint64_t(m >> shift);
        const uint64_t levels[7] = {0, most, 1, most / 2, most / 3, most - 1, (most * 2) / 3};
        value |= uint32_t(levels[(i + ch * 3) % 7] << shift);
      }
      uint32_t colour = 0;
      for (int ch = 0; ch < 3; ++ch) {
        const uint32_t m = masks[size_t(ch)];
        int shift = 0;
        while (!((m >> shift) & 1)) ++shift;
        const uint64_t most = uint64_t(m >> shift), v = (value & m) >> shift;
        colour |= uint32_t(std::lround(double(v) * 255.0 / double(most))) << (16 - 8 * ch);
      }
      f.values.push_back(value);
      expected.push_back(colour);
    }
    std::vector<uint8_t> data = f.bytes();
    Image img;
    std::string why;
    ASSERT_TRUE(decodeBmp(data.data(), data.size(), img, &why)) << why;
    EXPECT_EQ(img.pixels, expected);
  }
  // The values worked out by hand: 5 bits 1, 3, 16, 31; 6 bits 1, 62.
  BmpFile f = direct(16, 1);
  f.width = 4;
  f.compression = 3;
  f.masks = {0xF800, 0x07E0, 0x001F};
  f.values = {1u << 11 | 1u << 5 | 3, 3u << 11 | 62u << 5 | 16, 16u << 11 | 31,
              31u << 11 | 63u << 5 | 31};
  std::vector<uint8_t> data = f.bytes();
  Image img;
  ASSERT_TRUE(decodeBmp(data.data(), data.size(), img, nullptr));
  EXPECT_EQ(img.pixels, (std::vector<uint32_t>{0x080419, 0x19FB84, 0x8400FF, 0xFFFFFF}));
}

// RLE8 and RLE4: a picture of runs, literal stretches of every length
// parity, skipped stretches and rows left early, decoded pixel for pixel;
// what the data skips is palette entry 0.
TEST(Bmp, DecodesRleEightAndFour) {
  std::vector<uint32_t> pal;
  for (uint32_t i = 0; i < 256; ++i) pal.push_back(i * 0x010101 ^ 0x00FF00 ^ (i % 7) << 16);
  for (int bpp : {8, 4}) {
    for (int width : {37, 38, 300}) {
      SCOPED_TRACE(std::to_string(bpp) + " bit, width " + std::to_string(width));
      const int height = 9;
      const uint32_t colours = bpp == 8 ? 200 : 16;
      std::vector<uint32_t> idx;
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          uint32_t v = uint32_t(x * 7 + y * 13) % colours;    // all different
          if (x % 17 > 9) v = uint32_t(y + 1) % colours;      // a run
          if (bpp == 4 && x % 23 > 18) v = x % 2 ? 5 : 9;     // two alternating
          if ((x + y) % 29 > 24 || y == 0 || x > 250) v = 0;  // skipped
          idx.push_back(v);
        }
      }
      BmpFile f;
      f.bpp = bpp;
      f.width = width;
      f.height = height;
      f.compression = bpp == 8 ? 1 : 2;
      f.palette = pal;
      f.clrUsed = colours;
      f.body = rleEncode(idx, width, height, bpp);
      std::vector<uint8_t> data = f.bytes();
      Image img = sentinel();
      std::string why;
      ASSERT_TRUE(decodeBmp(data.data(), data.size(), img, &why)) << why;
      ASSERT_EQ(img.width, width);
      ASSERT_EQ(img.height, height);
      std::vector<uint32_t> expected;
      for (uint32_t i : idx) expected.push_back(pal[i]);
      EXPECT_EQ(img.pixels, expected);
    }
  }
  // By hand, 3 x 3 with kPalette (the data bottom row first): deltas, ends
  // of the picture before the top row, literals with and without padding,
  // and data that ends with the last row's end instead of the picture's.
  struct Case {
    const char* name;
    int bpp;
    std::vector<uint8_t> data;
    std::vector<uint32_t> expected;  // indices, top row first
  };
  // clang-format off
  const Case cases[] = {
      {"RLE8 delta, early end", 8, {1, 4, 0, 2, 1, 1, 1, 3, 0, 1}, {0, 0, 0, 0, 0, 3, 4, 0, 0}},
      {"RLE8 literal and runs", 8, {0, 3, 1, 2, 3, 0, 0, 0, 1, 0, 2, 2, 0, 0, 2, 4, 1, 3, 0, 1}, {4, 4, 3, 0, 2, 2, 1, 2, 3}},
      {"RLE4 literal of three, run of one", 4, {0, 3, 0x12, 0x30, 0, 0, 1, 0x40, 0, 1}, {0, 0, 0, 4, 0, 0, 1, 2, 3}},
      {"RLE8 runs into the row's padding, dropped", 8, {4, 1, 0, 0, 0, 4, 2, 3, 4, 1, 0, 0, 4, 4, 0, 1},
       {4, 4, 4, 2, 3, 4, 1, 1, 1}},
      {"RLE4 run into the row's padding, dropped", 4, {8, 0x21, 0, 0, 0, 2, 3, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 2, 1, 2}},
      {"RLE4 run alternating, end without a code", 4, {3, 0x12, 0, 0, 3, 0x43, 0, 0, 2, 0x11, 0, 0}, {1, 1, 0, 4, 3, 4, 1, 2, 1}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpFile f = indexed(c.bpp, 3, {}, 5);
    f.width = 3;
    f.compression = c.bpp == 8 ? 1 : 2;
    f.body = c.data;
    std::vector<uint8_t> data = f.bytes();
    Image img;
    std::string why;
    ASSERT_TRUE(decodeBmp(data.data(), data.size(), img, &why)) << why;
    std::vector<uint32_t> expected;
    for (uint32_t i : c.expected) expected.push_back(kPalette[i]);
    EXPECT_EQ(img.pixels, expected);
  }
}

TEST(Bmp, RefusesBadFilesAndLeavesTheImageAlone) {
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    const char* reason = nullptr;  // the reason given, where it is worth pinning
  };
  auto with = [](BmpFile f, auto change) {
    change(f);
    return f.bytes();
  };
  std::vector<uint8_t> good = direct(24, 2).bytes();
  std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
  std::vector<uint8_t> noMagic = good;
  noMagic[0] = 'X';
  std::vector<uint8_t> badInfo = good;
  badInfo[14] = 41;
  // clang-format off
  const Case cases[] = {
      {"empty", {}},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
      {"truncated pixel data", truncated},
      {"not BM", noMagic},
      {"unknown header size", badInfo},
      {"offset past the end", with(direct(24, 2), [](BmpFile& f) { f.offsetShift = 1000; })},
      {"offset far past the end", with(direct(24, 2), [](BmpFile& f) { f.offsetShift = 0xFFFFFF00; })},
      {"offset inside the header", with(direct(24, 2), [](BmpFile& f) { f.offsetShift = -10; })},
      {"offset inside the palette", with(indexed(8, 2, {0, 1, 2, 3, 4, 1}, 5), [](BmpFile& f) { f.offsetShift = -4; })},
      {"zero width", with(direct(24, 2), [](BmpFile& f) { f.width = 0; f.values.clear(); })},
      {"negative width", with(direct(24, 2), [](BmpFile& f) { f.width = -3; f.values.clear(); })},
      {"zero height", with(direct(24, 2), [](BmpFile& f) { f.height = 0; })},
      {"width over 16384", with(direct(24, 2), [](BmpFile& f) { f.width = 16385; f.values.clear(); })},
      {"height over 16384", with(direct(24, 2), [](BmpFile& f) { f.height = -16385; f.values.clear(); })},
      {"most negative height", with(direct(24, 2), [](BmpFile& f) { f.height = INT32_MIN; f.values.clear(); })},
      {"16384 x 16384", with(direct(32, 2), [](BmpFile& f) { f.width = f.height = 16384; f.values.clear(); })},
      {"JPEG inside", with(direct(24, 2), [](BmpFile& f) { f.compression = 4; }), "a JPEG inside a BMP is not read"},
      {"JPEG inside, 0 bits per pixel", with(direct(24, 2), [](BmpFile& f) { f.bpp = 0; f.compression = 4; f.values.clear(); f.body.assign(16, 0xFF); }), "a JPEG inside a BMP is not read"},
      {"PNG inside, 0 bits per pixel, V5 header", with(direct(24, 2, 124), [](BmpFile& f) { f.bpp = 0; f.compression = 5; f.values.clear(); f.body = {0x89, 'P', 'N', 'G', 13, 10, 26, 10}; }), "a PNG inside a BMP is not read"},
      {"compression of an unknown kind", with(direct(24, 2), [](BmpFile& f) { f.compression = 9; }), "compressed BMP of an unknown kind is not read"},
      {"OS/2 2.x, compression 5", with(direct(24, 2, 64), [](BmpFile& f) { f.compression = 5; }), "compressed BMP of an unknown kind is not read"},
      {"bit-fields on 24 bit", with(direct(24, 2), [](BmpFile& f) {
         f.compression = 3;
         f.masks = {0x00FF0000, 0x0000FF00, 0x000000FF};
       })},
      {"16 bit, no blue mask", with(direct(16, 2), [](BmpFile& f) {
         f.compression = 3;
         f.masks = {0xFF00, 0x00FF, 0};
       })},
      {"16 bit, mask beyond 16 bits", with(direct(16, 2), [](BmpFile& f) {
         f.compression = 3;
         f.masks = {0x1F0000, 0x07E0, 0x001F};
       })},
      {"masks overlap", with(direct(32, 2), [](BmpFile& f) {
         f.compression = 3;
         f.masks = {0x00FF0000, 0x0001FF00, 0x000000FF};
       })},
      {"mask in two pieces", with(direct(32, 2), [](BmpFile& f) {
         f.compression = 3;
         f.masks = {0x00F0F000, 0x00000F00, 0x000000FF};
       })},
      {"masks overlap, V4 header with an alpha mask", with(direct(32, 2, 108), [](BmpFile& f) {
         f.compression = 3;
         f.masks = {0x00FF0000, 0x0000FF00, 0x000001FF, 0xFF000000};
       }), "bit-field masks overlap"},
      {"red mask in two pieces, alpha mask fine", with(direct(32, 2, 56), [](BmpFile& f) {
         f.compression = 3;
         f.masks = {0x00F0F000, 0x00000F00, 0x000000FF, 0xFF000000};
       }), "bit-field mask is not one run of bits"},
      {"no green mask, alpha mask where green would be", with(direct(32, 2, 124), [](BmpFile& f) {
         f.compression = 3;
         f.masks = {0x00FF0000, 0, 0x000000FF, 0x0000FF00};
       }), "a colour's bit-field mask is empty"},
      {"masks cut off", [] { BmpFile f = direct(32, 2); f.compression = 3; f.values.clear(); auto b = f.bytes(); b.resize(60); return b; }()},
      {"OS/2 2.x Huffman", with(direct(24, 2, 64), [](BmpFile& f) { f.bpp = 1; f.compression = 3; f.values.assign(6, 0); })},
      {"OS/2 2.x RLE24", with(direct(24, 2, 64), [](BmpFile& f) { f.compression = 4; })},
      {"core header, 3 bits", with(direct(24, 2, 12), [](BmpFile& f) { f.bpp = 3; })},
      {"RLE8 on 4 bit", with(rle(8, {0, 3, 1, 0, 0, 1}), [](BmpFile& f) { f.bpp = 4; })},
      {"RLE4 on 8 bit", with(rle(4, {0, 3, 1, 0, 0, 1}), [](BmpFile& f) { f.bpp = 8; })},
      {"RLE stored top-down", with(rle(8, {0, 3, 1, 0, 0, 1}), [](BmpFile& f) { f.height = -2; })},
      {"RLE without its end", rle(8, {}, {3, 1, 0, 0, 2, 2}).bytes()},
      {"RLE cut in a run of values", rle(8, {}, {0, 3, 1, 2}).bytes()},
      {"RLE cut in a delta", rle(8, {}, {0, 2, 1}).bytes()},
      {"RLE run past the row's padding", rle(8, {}, {5, 1, 0, 1}).bytes()},
      {"RLE values past the row's padding", rle(8, {}, {2, 1, 0, 3, 1, 2, 3, 0, 0, 1}).bytes()},
      {"RLE4 run past the row's padding", rle(4, {}, {9, 0x12, 0, 1}).bytes()},
      {"RLE delta past the row's padding", rle(8, {}, {0, 2, 5, 0, 0, 1}).bytes()},
      {"RLE delta past the last row", rle(8, {}, {0, 2, 0, 2, 0, 1}).bytes()},
      {"RLE rows past the last", rle(8, {}, {0, 0, 0, 0, 1, 1, 0, 1}).bytes()},
      {"RLE end of row past the last", rle(8, {}, {0, 0, 0, 0, 0, 0, 0, 1}).bytes()},
      {"RLE index out of range", rle(8, {}, {2, 7, 0, 1}).bytes()},
      {"RLE4 index out of range", rle(4, {}, {0, 3, 0x17, 0x20, 0, 1}).bytes()},
      {"two planes", with(direct(24, 2), [](BmpFile& f) { f.planes = 2; })},
      {"palette index out of range", indexed(4, 2, {0, 1, 3, 0, 1, 0}, 2).bytes()},
      {"palette larger than the depth", indexed(1, 2, {0, 1, 0, 1, 0, 1}, 3).bytes()},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image img = sentinel();
    std::string why;
    EXPECT_FALSE(decodeBmp(c.data.data(), c.data.size(), img, &why));
    EXPECT_FALSE(why.empty());
    if (c.reason) {
      EXPECT_EQ(why, c.reason);
    }
    EXPECT_EQ(img.width, 1);
    EXPECT_EQ(img.height, 1);
    EXPECT_EQ(img.pixels, sentinel().pixels);
  }
}

TEST(Bmp, WritesTwentyFourBitBottomUpAndReadsItBack) {
  Image img;
  img.width = 5;
  img.height = 3;
  for (uint32_t i = 0; i < 15; ++i) img.pixels.push_back(i * 0x010203);
  std::vector<uint8_t> data = encodeBmp(img);
  ASSERT_EQ(data.size(), 14u + 40 + 3 * 16);
  EXPECT_EQ(data[14], 40);  // header size
  EXPECT_EQ(data[28], 24);  // bits per pixel
  EXPECT_EQ(data[22], 3);   // positive height: bottom-up
  // The first stored row is the bottom one: pixel (0, 2), blue byte first.
  EXPECT_EQ(data[54], uint8_t(10 * 0x03));
  Image back;
  ASSERT_TRUE(decodeBmp(data.data(), data.size(), back, nullptr));
  EXPECT_EQ(back.pixels, img.pixels);
  EXPECT_TRUE(encodeBmp(Image{}).empty());
}

TEST(Bmp, FileErrorsGiveOneLineNamingTheFile) {
  std::string dir = testing::TempDir();
  std::string cut = dir + "cut.bmp";
  std::vector<uint8_t> good = direct(24, 2).bytes();
  {
    std::ofstream out(cut, std::ios::binary);
    out.write(reinterpret_cast<const char*>(good.data()), std::streamsize(good.size() - 3));
  }
  for (const std::string& path : {cut, dir + "missing.bmp"}) {
    Image img = sentinel();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(loadBmpFile(path, img));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(path), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.back(), '\n');
    EXPECT_EQ(img.pixels, sentinel().pixels);
  }
  std::string ok = dir + "ok.bmp";
  Image img;
  img.width = 2;
  img.height = 2;
  img.pixels = {1, 2, 3, 4};
  ASSERT_TRUE(saveBmpFile(ok, img));
  Image back;
  ASSERT_TRUE(loadBmpFile(ok, back));
  EXPECT_EQ(back.pixels, img.pixels);
}

}  // namespace
