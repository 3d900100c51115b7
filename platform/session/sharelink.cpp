#include "platform/session/sharelink.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#ifndef __EMSCRIPTEN__
#include <zlib.h>
#endif

namespace {

// Packing never grows a recording by more than a few bytes in 16 KiB (its
// stored blocks): a link's data longer than this is refused before
// anything is unpacked (the page's bound too).
constexpr size_t kMaxData = ((kMaxLinkedBytes + (kMaxLinkedBytes >> 12) + 64) * 4 + 2) / 3;

// The reasons a link is refused, as the page words them.
constexpr const char* kNone =
    "the link holds no game (a game's link has #bk1. and the game after it)";
constexpr const char* kHead = "the link is damaged: its head is not a game's";
constexpr const char* kChars = "the link is damaged: it has a character that no game's link has";
constexpr const char* kLarge = "the link's game is too large: over 4194304 bytes";
constexpr const char* kCut = "the link is cut or damaged: its game does not unpack whole";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// 0..63 for a base64url character, -1 for any other.
int base64urlValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (isDigit(c)) return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

#ifndef __EMSCRIPTEN__
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string hex8(uint32_t v) {
  std::string s(8, '0');
  for (int i = 7; i >= 0; --i, v >>= 4) s[size_t(i)] = "0123456789abcdef"[v & 15];
  return s;
}

uint32_t crcOf(const std::string& bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // In pieces: zlib counts a length in an unsigned int.
  for (size_t at = 0; at < bytes.size(); at += 1 << 20) {
    const size_t n = std::min(bytes.size() - at, size_t(1) << 20);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + at), uInt(n));
  }
  return uint32_t(crc);
}

// Unpacks the raw deflate stream `packed` into exactly `size` bytes: false
// when it is not one whole stream of that many bytes (nothing is unpacked
// past them).
bool inflateExactly(const std::vector<unsigned char>& packed, size_t size, std::string& out) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  out.assign(size + 1, '\0');  // one more: a stream that goes on is caught
  z.next_in = const_cast<Bytef*>(packed.data());
  z.avail_in = uInt(packed.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = uInt(out.size());
  const int r = inflate(&z, Z_FINISH);
  const bool whole = r == Z_STREAM_END && z.avail_in == 0 && z.total_out == size;
  inflateEnd(&z);
  out.resize(whole ? size : 0);
  return whole;
}
#endif

}  // namespace

bool isShareLink(const std::string& value) {
  if (value.find("://") != std::string::npos || (!value.empty() && value[0] == '#')) return true;
  // bkN.SIZE. and on: a file's name (bk1.keys) has not that shape.
  if (value.compare(0, 2, "bk") != 0) return false;
  size_t i = 2;
  while (i < value.size() && isDigit(value[i])) ++i;
  if (i == 2 || i >= value.size() || value[i] != '.') return false;
  const size_t size = ++i;
  while (i < value.size() && isDigit(value[i])) ++i;
  return i > size && i < value.size() && value[i] == '.';
}

bool unpackShareLink(const std::string& link, std::string& recording, std::string& why) {
  recording.clear();
  const size_t hash = link.find('#');
  if (hash == std::string::npos && link.find("://") != std::string::npos) return why = kNone, false;
  const std::string fragment = hash == std::string::npos ? link : link.substr(hash + 1);
  size_t end = 2;
  while (end < fragment.size() && isDigit(fragment[end])) ++end;
  if (fragment.compare(0, 2, "bk") != 0 || end == 2 || end >= fragment.size() ||
      fragment[end] != '.') {
    return why = kNone, false;
  }
  const std::string version = fragment.substr(2, end - 2);
  if (version != "1") {
    why = "the link is of a newer version (bk" + version.substr(0, 9) +
          ") than this game reads (bk1)";
    return false;
  }
  // bk1.SIZE.CRC.DATA
  std::vector<std::string> parts;
  for (size_t from = 0;;) {
    const size_t dot = fragment.find('.', from);
    parts.push_back(fragment.substr(from, dot == std::string::npos ? dot : dot - from));
    if (dot == std::string::npos) break;
    from = dot + 1;
  }
  const auto sizeOk = [](const std::string& s) {
    if (s.empty() || s.size() > 10 || (s[0] == '0' && s.size() > 1)) return false;
    for (char c : s)
      if (!isDigit(c)) return false;
    return true;
  };
  const auto crcOk = [](const std::string& s) {
    if (s.size() != 8) return false;
    for (char c : s)
      if (!isDigit(c) && !(c >= 'a' && c <= 'f')) return false;
    return true;
  };
  if (parts.size() != 4 || !sizeOk(parts[1]) || !crcOk(parts[2])) return why = kHead, false;
  const uint64_t size = std::stoull(parts[1]);
  const std::string& data = parts[3];
  if (size > kMaxLinkedBytes || data.size() > kMaxData) return why = kLarge, false;
  for (char c : data)
    if (base64urlValue(c) < 0) return why = kChars, false;
  if (data.size() % 4 == 1) return why = kCut, false;
  std::vector<unsigned char> packed;
  packed.reserve(data.size() * 3 / 4);
  uint32_t bits = 0;
  int count = 0;
  for (char c : data) {
    bits = bits << 6 | uint32_t(base64urlValue(c));
    count += 6;
    if (count >= 8) {
      count -= 8;
      packed.push_back(static_cast<unsigned char>(bits >> count));
    }
  }
#ifdef __EMSCRIPTEN__
  (void)packed;
  why = "the page reads its links itself";
  return false;
#else
  std::string text;
  if (!inflateExactly(packed, size_t(size), text) || hex8(crcOf(text)) != parts[2])
    return why = kCut, false;
  recording = std::move(text);
  return true;
#endif
}

std::string packShareLink(const std::string& recording) {
#ifdef __EMSCRIPTEN__
  (void)recording;
  return "";
#else
  // As the browser packs: zlib's default level, a raw stream.
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return "";
  std::vector<unsigned char> packed(deflateBound(&z, uLong(recording.size())));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(recording.data()));
  z.avail_in = uInt(recording.size());
  z.next_out = packed.data();
  z.avail_out = uInt(packed.size());
  const int r = deflate(&z, Z_FINISH);
  packed.resize(z.total_out);
  deflateEnd(&z);
  if (r != Z_STREAM_END) return "";
  std::string out = "bk1." + std::to_string(recording.size()) + "." + hex8(crcOf(recording)) + ".";
  uint32_t bits = 0;
  int count = 0;
  for (unsigned char b : packed) {
    bits = bits << 8 | b;
    count += 8;
    while (count >= 6) {
      count -= 6;
      out += kAlphabet[(bits >> count) & 63];
    }
  }
  if (count > 0) out += kAlphabet[(bits << (6 - count)) & 63];
  return out;
#endif
}
