// Windows and OS/2 BMP: our own strict decoder and a 24-bit writer.
//
// Read: the 12-byte core header (OS/2 1.x, Windows 2.x), the OS/2 2.x
// header (16 or 64 bytes) and the Windows headers of 40, 52, 56, 108 and 124
// bytes; 1, 2, 4 and 8 bits per pixel with a palette (as short as the file
// gives it), uncompressed or as RLE8 and RLE4; 16 and 32 bits with the
// default layouts (5-5-5, 8-8-8) or any bit fields (BI_BITFIELDS,
// BI_ALPHABITFIELDS), each colour scaled from its width to 8 bits; 24 bits.
// Alpha is read and dropped. Refused with a reason: everything else, and
// any file that does not hold the whole picture it describes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/base/files.h"
#include "platform/kit/image.h"
#include "platform/base/printable.h"

namespace {

constexpr size_t kFileHeader = 14;
// Pixels a loaded picture may have (64 MiB of pixels); the game's own are tiny.
constexpr uint64_t kMaxPixels = 16u * 1024 * 1024;
// The largest file an allowed picture needs: headers, a palette or masks, the
// pixel rows at 32 bits, and some room for a gap before the pixel data.
constexpr uint64_t kMaxFileBytes = kFileHeader + 124 + 16 + 256 * 4 + kMaxPixels * 4 + 65536;

// The compression codes of the information header; an OS/2 2.x header gives
// 3 and 4 other meanings (Huffman 1D, RLE24), neither of them read here.
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kJpeg = 4, kPng = 5,
                   kAlphaBitFields = 6;

uint32_t u16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t u32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
int32_t s32(const uint8_t* p) {
  uint32_t v = u32(p);
  int32_t r;
  std::memcpy(&r, &v, sizeof r);
  return r;
}

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// One colour of a pixel with bit fields: where its bits are and how many.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
};

Channel channelOf(uint32_t mask) {
  Channel c;
  c.mask = mask;
  if (mask == 0) return c;
  while (!((mask >> c.shift) & 1)) ++c.shift;
  while (c.shift + c.bits < 32 && ((mask >> (c.shift + c.bits)) & 1)) ++c.bits;
  return c;
}

// The channel's value in the pixel, scaled to 0..255 with rounding: the
// largest value of any width is 255, and 8 bits stay as they are.
uint32_t scaled(const Channel& c, uint32_t pixel) {
  const uint64_t v = (pixel & c.mask) >> c.shift;
  if (c.bits == 8) return static_cast<uint32_t>(v);
  const uint64_t most = (uint64_t(1) << c.bits) - 1;
  return static_cast<uint32_t>((v * 255 + most / 2) / most);
}

// Red, green and blue must each have bits, every mask one run of bits
// inside the pixel, and no two masks share a bit. The alpha mask is not
// looked at: alpha is never used, and a picture whose alpha mask is odd (not
// one run, or over the colours' bits) is read by its colours all the same.
const char* checkMasks(const uint32_t (&masks)[4], uint32_t bpp) {
  uint32_t taken = 0;
  for (int i = 0; i < 3; ++i) {
    const uint32_t m = masks[i];
    if (m == 0) return "a colour's bit-field mask is empty";
    if (bpp == 16 && m > 0xFFFF) return "bit-field mask beyond the pixel's 16 bits";
    const Channel c = channelOf(m);
    if (c.shift + c.bits < 32 && (m >> (c.shift + c.bits)) != 0)
      return "bit-field mask is not one run of bits";
    if (taken & m) return "bit-field masks overlap";
    taken |= m;
  }
  return nullptr;
}

// Walks RLE8 or RLE4 data (`bpp` 8 or 4) from the bottom row up. With `out`
// null it only checks the data and returns what is wrong with it; else it
// writes every pixel the data gives into `out` (top row first), which holds
// palette entry 0 wherever the data skips. Nothing is ever written outside
// the picture. A row may be filled as far as it would be stored without
// compression, padding included (some encoders fill the padding too): what
// falls there is dropped. A run or a delta beyond that, or a row beyond the
// picture, is a refusal.
const char* walkRle(const uint8_t* p, size_t n, uint32_t bpp, uint64_t cols, uint64_t rows,
                    const std::vector<uint32_t>& palette, uint32_t* out) {
  const uint64_t room = (cols * bpp + 31) / 32 * 32 / bpp;  // pixels a stored row holds
  uint64_t x = 0, y = 0;
  size_t i = 0;
  for (;;) {
    if (n - i < 2) return y >= rows ? nullptr : "truncated RLE data (no end-of-picture code)";
    const uint32_t count = p[i], code = p[i + 1];
    i += 2;
    if (count == 0 && code == 0) {  // end of a row
      if (y >= rows) return "RLE data past the last row";
      x = 0;
      ++y;
      continue;
    }
    if (count == 0 && code == 1) return nullptr;  // end of the picture
    if (count == 0 && code == 2) {                // a move right and up
      if (n - i < 2) return "truncated RLE data (in a delta code)";
      const uint32_t dx = p[i], dy = p[i + 1];
      i += 2;
      if (dx > room - x) return "RLE delta moves past the end of a row";
      if (y + dy >= rows) return "RLE delta moves past the last row";
      x += dx;
      y += dy;
      continue;
    }
    // A run of one value (RLE4: two alternating), or of `code` values given
    // one by one and padded to an even number of bytes.
    const bool literal = count == 0;
    const uint32_t length = literal ? code : count;
    const uint8_t* values = p + i;
    if (literal) {
      const size_t bytes = bpp == 8 ? length : (length + 1) / 2;
      const size_t padded = bytes + (bytes & 1);
      if (n - i < padded) return "truncated RLE data (in a run of values)";
      i += padded;
    }
    if (y >= rows) return "RLE data past the last row";
    if (length > room - x) return "RLE run past the end of a row";
    for (uint32_t k = 0; k < length; ++k, ++x) {
      uint32_t index;
      if (bpp == 8) {
        index = literal ? values[k] : code;
      } else {
        const uint32_t byte = literal ? values[k / 2] : code;
        index = k % 2 == 0 ? byte >> 4 : byte & 15;
      }
      if (index >= palette.size()) return "palette index out of range";
      if (out && x < cols) out[(rows - 1 - y) * cols + x] = palette[index];
    }
  }
}

}  // namespace

// What decode made of the bytes.
enum class Decoded { kAccepted, kRefused, kNeedsAll };

// The decoder. `size` is the file's size; `data` holds its first `have`
// bytes. Every check is made in the order of the whole file's, those of the
// headers and sizes on what is there; when an answer needs more (a longer
// header, the palette, the pixel data), kNeedsAll: call again with the
// whole file. Without `keep` an accepted picture gets its size and no
// pixels (paletted and RLE ones have every index checked all the same).
constexpr size_t kHeadBytes = 4096;

Decoded decode(const uint8_t* data, size_t have, size_t size, Image& img, std::string* why,
               bool keep) {
  const auto refuse = [why](const char* reason) {
    if (why) *why = reason;
    return Decoded::kRefused;
  };
  if (!data || size < kFileHeader + 4) return refuse("file too short for a BMP header");
  if (have < kFileHeader + 4) return Decoded::kNeedsAll;
  if (data[0] != 'B' || data[1] != 'M') return refuse("not a BMP file (no \"BM\" signature)");
  uint64_t offBits = u32(data + 10);
  uint64_t infoSize = u32(data + kFileHeader);
  // 12: the core header of OS/2 1.x and Windows 2.x; 16 and 64: OS/2 2.x;
  // 40, 52, 56, 108 and 124: Windows 3 to 5.
  const bool core = infoSize == 12;
  const bool os2 = infoSize == 16 || infoSize == 64;
  if (!core && !os2 && infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 &&
      infoSize != 124)
    return refuse("unsupported BMP information header size");
  if (size < kFileHeader + infoSize) return refuse("truncated BMP information header");
  if (have < kFileHeader + infoSize) return Decoded::kNeedsAll;
  const uint8_t* info = data + kFileHeader;
  int64_t width, height;
  uint32_t planes, bpp, compression = kRgb;
  uint64_t clrUsed = 0;
  if (core) {
    width = u16(info + 4);
    height = u16(info + 6);
    planes = u16(info + 8);
    bpp = u16(info + 10);
  } else {
    width = s32(info + 4);
    height = s32(info + 8);
    planes = u16(info + 12);
    bpp = u16(info + 14);
    if (infoSize >= 40) {
      compression = u32(info + 16);
      clrUsed = u32(info + 32);
    }
  }

  if (width < 1) return refuse("width is zero or negative");
  if (height == 0) return refuse("height is zero");
  bool topDown = height < 0;
  uint64_t rows = static_cast<uint64_t>(topDown ? -height : height);
  uint64_t cols = static_cast<uint64_t>(width);
  if (cols > static_cast<uint64_t>(kMaxImageSide) || rows > static_cast<uint64_t>(kMaxImageSide))
    return refuse("picture side larger than 16384 pixels");
  if (cols * rows > kMaxPixels) return refuse("picture has too many pixels");
  if (planes != 1) return refuse("plane count is not 1");
  // A JPEG or PNG stored whole in a BMP (BI_JPEG, BI_PNG: made for printers)
  // gives 0 bits per pixel; it is named for what it is.
  if (!os2 && compression == kJpeg) return refuse("a JPEG inside a BMP is not read");
  if (!os2 && compression == kPng) return refuse("a PNG inside a BMP is not read");
  if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return refuse("unsupported bits per pixel (1, 2, 4, 8, 16, 24 and 32 are read)");

  uint64_t headersEnd = kFileHeader + infoSize;
  const bool rle = compression == kRle8 || compression == kRle4;
  // Masks of red, green, blue and alpha; alpha is read past and not used
  // (the game's pictures mark transparency with magenta).
  uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
  if (bpp == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  }
  if (os2 && (compression == 3 || compression == 4)) {
    return refuse("OS/2 Huffman or RLE24 compression is not read");
  } else if (rle) {
    if (bpp != (compression == kRle8 ? 8u : 4u))
      return refuse("RLE8 needs 8 bits per pixel and RLE4 needs 4");
    if (topDown) return refuse("an RLE picture cannot be stored top-down");
  } else if (compression == kBitFields || compression == kAlphaBitFields) {
    if (bpp != 16 && bpp != 32)
      return refuse("bit-field masks are read only for 16 and 32 bits per pixel");
    const int count = compression == kAlphaBitFields ? 4 : 3;
    const uint8_t* m = info + 40;
    int inHeader = infoSize >= 56 ? 4 : infoSize >= 52 ? 3 : 0;
    if (inHeader == 0) {
      if (size < headersEnd + 4 * count) return refuse("truncated bit-field masks");
      if (have < headersEnd + 4 * count) return Decoded::kNeedsAll;
      m = data + headersEnd;
      headersEnd += 4 * count;
      inHeader = count;
    }
    for (int i = 0; i < 4; ++i) masks[i] = i < inHeader ? u32(m + 4 * i) : 0;
    if (const char* bad = checkMasks(masks, bpp)) return refuse(bad);
  } else if (compression != kRgb) {
    return refuse("compressed BMP of an unknown kind is not read");
  }

  std::vector<uint32_t> palette;
  if (bpp <= 8) {
    uint64_t most = 1u << bpp;
    const uint64_t entryBytes = core ? 3 : 4;
    uint64_t entries = clrUsed == 0 ? most : clrUsed;
    // A core header has no count: the palette fills the room before the
    // pixels, at most what the depth allows.
    if (core && offBits > headersEnd) entries = std::min(most, (offBits - headersEnd) / entryBytes);
    if (entries == 0) return refuse("no palette");
    if (entries > most) return refuse("palette larger than the bit depth allows");
    if (headersEnd + entries * entryBytes > size) return refuse("truncated palette");
    if (offBits < headersEnd + entries * entryBytes)
      return refuse("pixel data offset inside the palette");
    if (have < headersEnd + entries * entryBytes) return Decoded::kNeedsAll;
    const uint8_t* p = data + headersEnd;
    for (uint64_t i = 0; i < entries; ++i, p += entryBytes)
      palette.push_back((static_cast<uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0]);
  } else if (offBits < headersEnd) {
    return refuse("pixel data offset inside the headers");
  }
  if (offBits > size) return refuse("truncated pixel data");
  const size_t pixelBytes = size - size_t(offBits);

  uint64_t stride = (cols * bpp + 31) / 32 * 4;
  if (!rle && stride * rows > pixelBytes) return refuse("truncated pixel data");
  if (!keep && !rle && bpp > 8) {  // the size is all that is wanted
    img.pixels.clear();
    img.width = static_cast<int>(cols);
    img.height = static_cast<int>(rows);
    return Decoded::kAccepted;
  }
  if (have < size) return Decoded::kNeedsAll;
  const uint8_t* pixels = data + offBits;

  auto paletteIndex = [&](const uint8_t* src, uint64_t x) {
    uint64_t bit = x * bpp;
    uint32_t byte = src[bit / 8];
    return (byte >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
  };
  // Every check before the image is touched: then the pixels go straight
  // into its own store when that holds them, else into a new one.
  if (rle) {
    if (const char* bad = walkRle(pixels, pixelBytes, bpp, cols, rows, palette, nullptr))
      return refuse(bad);
  } else if (bpp <= 8) {
    for (uint64_t r = 0; r < rows; ++r) {
      const uint8_t* src = pixels + r * stride;
      for (uint64_t x = 0; x < cols; ++x)
        if (paletteIndex(src, x) >= palette.size()) return refuse("palette index out of range");
    }
  }
  if (!keep) {
    img.pixels.clear();
    img.width = static_cast<int>(cols);
    img.height = static_cast<int>(rows);
    return Decoded::kAccepted;
  }
  if (img.pixels.capacity() < cols * rows) {
    std::vector<uint32_t> fresh;
    try {
      fresh.reserve(cols * rows);
    } catch (const std::bad_alloc&) {
      return refuse("out of memory for the picture");
    }
    img.pixels.swap(fresh);
  }
  img.width = static_cast<int>(cols);
  img.height = static_cast<int>(rows);
  if (rle) {
    img.pixels.assign(cols * rows, palette[0]);
    walkRle(pixels, pixelBytes, bpp, cols, rows, palette, img.pixels.data());
    return Decoded::kAccepted;
  }
  img.pixels.resize(cols * rows);
  const Channel red = channelOf(masks[0]), green = channelOf(masks[1]), blue = channelOf(masks[2]);
  for (uint64_t r = 0; r < rows; ++r) {
    const uint8_t* src = pixels + r * stride;
    uint64_t y = topDown ? r : rows - 1 - r;
    uint32_t* dst = &img.pixels[y * cols];
    if (bpp == 24) {
      for (uint64_t x = 0; x < cols; ++x) {
        const uint8_t* p = src + x * 3;
        dst[x] = (static_cast<uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0];
      }
    } else if (bpp == 16 || bpp == 32) {
      for (uint64_t x = 0; x < cols; ++x) {
        const uint32_t v = bpp == 16 ? u16(src + x * 2) : u32(src + x * 4);
        dst[x] = (scaled(red, v) << 16) | (scaled(green, v) << 8) | scaled(blue, v);
      }
    } else {
      for (uint64_t x = 0; x < cols; ++x) dst[x] = palette[paletteIndex(src, x)];
    }
  }
  return Decoded::kAccepted;
}

namespace {

// Decodes a regular file within the cap; false with the reason. Without
// pixels a picture is most often read only as far as its headers.
bool decodeFile(InputFile& file, Image& img, std::string& why) {
  const bool keep = kitPixels();
  const size_t size = size_t(file.size);
  if (!keep && size > kHeadBytes) {
    uint8_t head[kHeadBytes];
    if (readFileAt(file, 0, head, kHeadBytes) != kHeadBytes) return (why = "read error", false);
    const Decoded d = decode(head, kHeadBytes, size, img, &why, false);
    if (d != Decoded::kNeedsAll) return d == Decoded::kAccepted;
  }
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]);
  if (!bytes) return (why = "read error", false);
  if (readFileAt(file, 0, bytes.get(), size) != size) return (why = "read error", false);
  return decode(bytes.get(), size, size, img, &why, keep) == Decoded::kAccepted;
}

// Loads the file at `path`; false with the reason.
bool loadFile(const std::string& path, Image& img, std::string& why) {
  // A regular file within the cap is read in one piece, into memory of its
  // size; anything else takes the way below, which says what is wrong.
  InputFile file;
  if (openInputFile(path, kMaxFileBytes, file)) return decodeFile(file, img, why);
  std::string cannotOpen;
  FILE* f = fopenRegularFile(path.c_str(), &cannotOpen);
  if (!f) return (why = "cannot open the file: " + cannotOpen, false);
  // Read in pieces up to one byte past the cap, so that neither a huge file
  // nor one whose size cannot be asked (a pipe) is taken in whole.
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  bool tooLarge = false, readError = false;
  for (;;) {
    size_t n = std::fread(chunk, 1, sizeof chunk, f);
    if (n > 0) {
      if (bytes.size() + n > kMaxFileBytes) {
        tooLarge = true;
        break;
      }
      try {
        bytes.insert(bytes.end(), chunk, chunk + n);
      } catch (const std::bad_alloc&) {
        readError = true;
        break;
      }
    }
    if (n < sizeof chunk) {
      readError = readError || std::ferror(f);
      break;
    }
  }
  std::fclose(f);
  if (tooLarge) return (why = "file larger than any picture that is read", false);
  if (readError) return (why = "read error", false);
  return decode(bytes.data(), bytes.size(), bytes.size(), img, &why, kitPixels()) ==
         Decoded::kAccepted;
}

// What loadBmpFile made of a path, while they are kept.
struct Kept {
  std::string path;
  bool pixels;
  bool ok;
  std::string why;  // refused: the reason
  Image img;        // accepted: the picture
};
bool g_keepDecoded = false;
std::vector<Kept> g_kept;

}  // namespace

bool decodeBmp(const uint8_t* data, size_t size, Image& img, std::string* why) {
  return decode(data, size, size, img, why, kitPixels()) == Decoded::kAccepted;
}

bool decodeBmpFromHead(const uint8_t* data, size_t size, size_t head, Image& img,
                       std::string* why) {
  const Decoded d = decode(data, std::min(head, size), size, img, why, false);
  if (d != Decoded::kNeedsAll) return d == Decoded::kAccepted;
  return decode(data, size, size, img, why, false) == Decoded::kAccepted;
}

void keepDecodedBmpFiles(bool on) {
  g_keepDecoded = on;
  if (!on) g_kept.clear();
}

bool loadBmpFile(const std::string& path, Image& img) {
  const Kept* known = nullptr;
  for (const Kept& k : g_kept) {
    if (k.path == path && k.pixels == kitPixels()) known = &k;
  }
  bool ok = false;
  std::string why;
  if (known != nullptr) {
    ok = known->ok;
    why = known->why;
    if (ok) img = known->img;
  } else if (g_keepDecoded) {
    Kept k{path, kitPixels(), false, "", Image{}};
    k.ok = ok = loadFile(path, k.img, k.why);
    why = k.why;
    if (ok) img = k.img;
    g_kept.push_back(std::move(k));
  } else {
    ok = loadFile(path, img, why);
  }
  if (!ok) {
    std::fprintf(stderr, "cannot load BMP file \"%s\": %s\n", printable(path).c_str(), why.c_str());
  }
  return ok;
}

std::vector<uint8_t> encodeBmp(const Image& img) {
  if (img.width < 1 || img.height < 1 || img.width > kMaxImageSide || img.height > kMaxImageSide)
    return {};
  size_t w = static_cast<size_t>(img.width), h = static_cast<size_t>(img.height);
  if (img.pixels.size() < w * h) return {};
  size_t stride = (w * 3 + 3) / 4 * 4;
  size_t dataSize = stride * h;
  size_t offset = kFileHeader + 40;
  std::vector<uint8_t> out;
  out.reserve(offset + dataSize);
  out.push_back('B');
  out.push_back('M');
  put32(out, static_cast<uint32_t>(offset + dataSize));
  put32(out, 0);
  put32(out, static_cast<uint32_t>(offset));
  put32(out, 40);
  put32(out, static_cast<uint32_t>(w));
  put32(out, static_cast<uint32_t>(h));  // positive: bottom-up rows
  put16(out, 1);
  put16(out, 24);
  put32(out, 0);  // BI_RGB
  put32(out, static_cast<uint32_t>(dataSize));
  put32(out, 2835);  // 72 dpi
  put32(out, 2835);
  put32(out, 0);
  put32(out, 0);
  for (size_t r = 0; r < h; ++r) {
    const uint32_t* row = &img.pixels[(h - 1 - r) * w];
    for (size_t x = 0; x < w; ++x) {
      out.push_back(static_cast<uint8_t>(row[x]));
      out.push_back(static_cast<uint8_t>(row[x] >> 8));
      out.push_back(static_cast<uint8_t>(row[x] >> 16));
    }
    for (size_t pad = w * 3; pad < stride; ++pad) out.push_back(0);
  }
  return out;
}

bool saveBmpFile(const std::string& path, const Image& img) {
  std::vector<uint8_t> bytes = encodeBmp(img);
  if (bytes.empty()) return false;
  FILE* f = openFile(path, "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}
