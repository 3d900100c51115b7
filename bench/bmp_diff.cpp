// Differential check of the BMP reader's bit-field pictures: many generated
// variants of 16-, 24- and 32-bit files (headers of every size, BI_RGB,
// BI_BITFIELDS and BI_ALPHABITFIELDS, masks of every shape, alpha masks
// above all, offsets, palettes, truncation) read by the reader of today and
// by older readers taken from the history (bench/bmp-diff.sh builds this).
// Every picture an older reader read must be read by today's, to the same
// size and pixels; what today's reads beyond that is counted, not judged.
//
//   bmp_diff COUNT SEED
//
// Prints one line per older reader and exits 1 when a picture it read is
// refused today or read to other pixels (the first few are described).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/printable.h"
#include "platform/kit/image.h"

// The readers of the history, each in a namespace of its own (their headers
// are already included above, so their own includes add nothing here).
namespace firstbmp {
#include "first_bmp.cpp"
}
namespace lastbmp {
#include "last_bmp.cpp"
}

namespace {

struct Gen {
  std::mt19937 rng;
  uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); }
  bool chance(int percent) { return below(100) < uint32_t(percent); }
  uint32_t any32() { return uint32_t(rng()); }

  // One run of `bits` bits at `shift`.
  static uint32_t run(int shift, int bits) {
    if (bits <= 0 || shift >= 32) return 0;
    const uint64_t m = ((uint64_t(1) << bits) - 1) << shift;
    return uint32_t(m);
  }
  uint32_t someRun(int width) {
    const int bits = 1 + int(below(uint32_t(width)));
    return run(int(below(uint32_t(width - bits + 1))), bits);
  }
  // Colour masks: the plain layouts most often, then other runs, then
  // anything at all.
  void colours(int bpp, uint32_t (&m)[3]) {
    const uint32_t pick = below(100);
    if (pick < 45) {
      m[0] = 0xFF0000, m[1] = 0xFF00, m[2] = 0xFF;
      if (bpp == 16) m[0] = 0x7C00, m[1] = 0x03E0, m[2] = 0x001F;
    } else if (pick < 55) {
      m[0] = 0xF800, m[1] = 0x07E0, m[2] = 0x001F;
    } else if (pick < 80) {
      // Three runs side by side, in some order.
      const int width = bpp == 16 ? 16 : 32;
      int b[3] = {1 + int(below(10)), 1 + int(below(10)), 1 + int(below(10))};
      int shift = int(below(4));
      int order[3] = {0, 1, 2};
      std::shuffle(order, order + 3, rng);
      for (int i = 0; i < 3; ++i) {
        m[order[i]] = shift < width ? run(shift, std::min(b[i], width - shift)) : 0;
        shift += b[i];
      }
    } else if (pick < 90) {
      for (uint32_t& c : m) c = someRun(bpp == 16 ? 16 : 32);
    } else {
      for (uint32_t& c : m) c = chance(10) ? 0 : any32();
    }
  }
  uint32_t alpha(const uint32_t (&m)[3]) {
    switch (below(10)) {
      case 0:
        return 0;
      case 1:
        return 0xFF000000;
      case 2:
        return 0x01010101;  // over every colour
      case 3:
        return m[below(3)];  // as one of the colours
      case 4:
        return m[0] | 0x80000000;
      case 5:
        return 0x81000000;  // two pieces
      case 6:
        return someRun(32);
      case 7:
        return 0xFFFF0000;
      default:
        return any32();
    }
  }

  std::vector<uint8_t> file() {
    static const uint32_t kInfo[] = {40, 40, 40, 52, 56, 108, 108, 124, 124, 12, 16, 64};
    const uint32_t info = kInfo[below(sizeof kInfo / sizeof kInfo[0])];
    static const uint32_t kBpp[] = {32, 32, 32, 32, 16, 16, 24, 8};
    const uint32_t bpp = kBpp[below(sizeof kBpp / sizeof kBpp[0])];
    uint32_t compression = chance(70) ? 3 : chance(50) ? 6 : chance(70) ? 0 : below(8);
    const int32_t width = 1 + int32_t(below(9));
    int32_t height = 1 + int32_t(below(5));
    if (chance(30)) height = -height;
    uint32_t masks[4] = {};
    uint32_t colours3[3];
    colours(int(bpp), colours3);
    for (int i = 0; i < 3; ++i) masks[i] = colours3[i];
    masks[3] = alpha(colours3);
    // After a 40-byte header: three masks, or four for BI_ALPHABITFIELDS
    // (now and then the other count, as a careless writer gives).
    int after = 0;
    if (info == 40 && (compression == 3 || compression == 6)) {
      after = compression == 6 ? 4 : 3;
      if (chance(5)) after = 7 - after;
    }
    const uint32_t entries =
        bpp <= 8 ? (chance(80) ? 256 : 1 + below(256)) : (chance(10) ? below(4) : 0);
    const uint32_t clrUsed = bpp <= 8 ? (entries == 256 ? 0 : entries) : entries;
    const uint32_t entryBytes = info == 12 ? 3 : 4;
    uint64_t offset = 14 + info + uint64_t(after) * 4 + uint64_t(entries) * entryBytes;
    if (chance(8)) offset += below(16);
    if (chance(4)) offset -= std::min<uint64_t>(offset, below(24));
    const uint64_t stride = (uint64_t(width) * bpp + 31) / 32 * 4;
    const uint64_t rows = uint64_t(height < 0 ? -height : height);

    std::vector<uint8_t> out;
    auto put16 = [&](uint32_t v) {
      out.push_back(uint8_t(v));
      out.push_back(uint8_t(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
      put16(v & 0xFFFF);
      put16(v >> 16);
    };
    out.push_back('B');
    out.push_back('M');
    put32(0);
    put32(0);
    put32(uint32_t(offset));
    put32(info);
    if (info == 12) {
      put16(uint32_t(width));
      put16(uint32_t(height < 0 ? -height : height));
      put16(1);
      put16(bpp);
    } else {
      put32(uint32_t(width));
      put32(uint32_t(height));
      put16(chance(2) ? 2 : 1);
      put16(bpp);
    }
    if (info >= 40) {
      put32(compression);
      put32(uint32_t(stride * rows));
      put32(2835);
      put32(2835);
      put32(clrUsed);
      put32(0);
    } else if (info > 12) {
      compression = 0;
    }
    if (info > 40) {
      for (int i = 0; i < 4; ++i) put32(masks[i]);
    }
    out.resize(14 + info, 0);
    for (int i = 0; i < after; ++i) put32(masks[i]);
    for (uint32_t i = 0; i < entries; ++i) {
      put16(any32() & 0xFFFF);
      out.push_back(uint8_t(any32()));
      if (entryBytes == 4) out.push_back(0);
    }
    out.resize(size_t(offset), 0xEE);
    const uint64_t pixelBytes = stride * rows;
    for (uint64_t i = 0; i < pixelBytes; ++i) {
      // Palette indices mostly within a short palette.
      out.push_back(uint8_t(bpp <= 8 && entries ? below(entries + (chance(2) ? 2 : 0)) : any32()));
    }
    if (chance(5)) out.resize(out.size() - std::min<size_t>(out.size(), 1 + below(8)));
    return out;
  }
};

struct Tally {
  const char* name;
  uint64_t read = 0;         // pictures this older reader read
  uint64_t refusedNow = 0;   // ... that today's refuses
  uint64_t otherPixels = 0;  // ... that today's reads otherwise
  uint64_t readOnlyNow = 0;  // refused by this one, read today
};

void describe(const char* name, const std::vector<uint8_t>& f, const std::string& why) {
  const uint8_t* i = f.data() + 14;
  auto u32 = [](const uint8_t* p) {
    return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24;
  };
  const uint32_t info = u32(i);
  std::printf("  %s read it, today's does not (%s): header %u, bpp %u, compression %u", name,
              why.c_str(), info, info >= 16 ? uint32_t(i[14] | i[15] << 8) : 0u,
              info >= 40 ? u32(i + 16) : 0u);
  if (info > 40) {
    std::printf(", masks %08X %08X %08X %08X", u32(i + 40), u32(i + 44), u32(i + 48),
                info >= 56 ? u32(i + 52) : 0u);
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 300000;
  const uint32_t seed = argc > 2 ? uint32_t(std::strtoul(argv[2], nullptr, 10)) : 1;
  Gen gen{std::mt19937(seed)};
  Tally first{"the first reader"}, last{"the last round's reader"};
  int shown = 0;
  uint64_t readNow = 0;
  uint64_t lostLastRound = 0;  // read by the first reader, refused by the last round's
  for (uint64_t n = 0; n < count; ++n) {
    const std::vector<uint8_t> f = gen.file();
    Image now, a, b;
    std::string whyNow, whyA, whyB;
    const bool okNow = decodeBmp(f.data(), f.size(), now, &whyNow);
    const bool okA = firstbmp::decodeBmp(f.data(), f.size(), a, &whyA);
    const bool okB = lastbmp::decodeBmp(f.data(), f.size(), b, &whyB);
    readNow += okNow;
    lostLastRound += okA && !okB;
    for (auto [t, ok, img] : {std::make_tuple(&first, okA, &a), std::make_tuple(&last, okB, &b)}) {
      if (!ok) {
        t->readOnlyNow += okNow;
        continue;
      }
      ++t->read;
      if (!okNow) {
        ++t->refusedNow;
        if (t == &first && shown++ < 5) describe(t->name, f, whyNow);
      } else if (now.width != img->width || now.height != img->height ||
                 now.pixels != img->pixels) {
        ++t->otherPixels;
      }
    }
  }
  std::printf("%llu generated files (seed %u), %llu read by today's reader\n",
              static_cast<unsigned long long>(count), seed,
              static_cast<unsigned long long>(readNow));
  for (const Tally* t : {&first, &last}) {
    std::printf(
        "%s: read %llu; of those today's refuses %llu and reads %llu to other pixels; "
        "today's reads %llu it refused\n",
        t->name, static_cast<unsigned long long>(t->read),
        static_cast<unsigned long long>(t->refusedNow),
        static_cast<unsigned long long>(t->otherPixels),
        static_cast<unsigned long long>(t->readOnlyNow));
  }
  std::printf("(the last round's reader refused %llu of the pictures the first one read)\n",
              static_cast<unsigned long long>(lostLastRound));
  return first.refusedNow + first.otherPixels + last.refusedNow + last.otherPixels == 0 ? 0 : 1;
}
