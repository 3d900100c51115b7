// A shared game's link read by the game: every form of the link gives the
// recording back, byte for byte; a link cut, changed, flipped or oversized
// is refused with the page's reason, and nothing is unpacked past what its
// head states. The links the browser packs are read too (a fixture that
// Chromium's CompressionStream made: the page's own "Share this game").
#include "platform/session/sharelink.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "tests/support/common.h"

namespace {

// A recording of some length: the header, then key events.
std::string recording(int events) {
  std::string text =
      "# Blue Knight, a recorded game: blueknight-sim --keys FILE replays it\n"
      "#! start 2027-01-04 01:02:03\n#! repeat off\n";
  for (int i = 0; i < events; ++i) {
    const int code = (i * 7) % 5 == 0 ? 57 : 72 + (i % 3) * 3;
    text += std::to_string(3300 + i * 137) + " down " + std::to_string(code) + "\n";
    text += std::to_string(3300 + i * 137 + 60) + " up " + std::to_string(code) + "\n";
  }
  return text;
}

const char kNone[] = "the link holds no game (a game's link has #bk1. and the game after it)";
const char kHead[] = "the link is damaged: its head is not a game's";
const char kChars[] = "the link is damaged: it has a character that no game's link has";
const char kLarge[] = "the link's game is too large: over 4194304 bytes";
const char kCut[] = "the link is cut or damaged: its game does not unpack whole";

// The four fields of a fragment.
std::vector<std::string> fields(const std::string& fragment) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t dot; (dot = fragment.find('.', from)) != std::string::npos; from = dot + 1)
    out.push_back(fragment.substr(from, dot - from));
  out.push_back(fragment.substr(from));
  return out;
}

std::string base64url(const std::string& bytes) {
  static const char a[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (unsigned char b : bytes) {
    bits = bits << 8 | b;
    count += 8;
    while (count >= 6) out += a[(bits >> (count -= 6)) & 63];
  }
  if (count > 0) out += a[(bits << (6 - count)) & 63];
  return out;
}

std::string rawDeflate(const std::string& text) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, uLong(text.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = uInt(text.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

TEST(ShareLink, EveryFormOfTheLinkGivesTheRecording) {
  for (int events : {0, 1, 40, 3000}) {
    const std::string text = recording(events);
    const std::string fragment = packShareLink(text);
    ASSERT_EQ(fragment.compare(0, 4, "bk1."), 0) << fragment;
    for (const std::string& link :
         {fragment, "#" + fragment, "https://games.example/blueknight/#" + fragment,
          "http://127.0.0.1:8000/?trace#" + fragment,
          "file:///home/me/site/index.html#" + fragment}) {
      SCOPED_TRACE(link.substr(0, 60));
      EXPECT_TRUE(isShareLink(link));
      std::string got, why;
      ASSERT_TRUE(unpackShareLink(link, got, why)) << why;
      EXPECT_EQ(got, text);
    }
  }
}

TEST(ShareLink, FileNamesAreNoLinks) {
  for (const char* name : {"last", "game.keys", "bk.keys", "bk1", "bk1.keys", "bk12.3",
                           "bk1.keys.txt", "bkx.keys", "-", "C:\\games\\a.keys", "./bk1.keys"})
    EXPECT_FALSE(isShareLink(name)) << name;
}

// A damaged link, whatever the damage, is refused with its reason.
TEST(ShareLink, DamagedLinksAreRefusedWithTheirReason) {
  const std::string text = recording(300);
  const std::string good = packShareLink(text);
  const std::vector<std::string> f = fields(good);
  ASSERT_EQ(f.size(), 4u);
  const std::string& data = f[3];
  // A character of the data changed to another base64url one, at several
  // places: a bit of the packed stream flipped.
  auto flipped = [&](size_t at) {
    std::string d = data;
    d[at] = d[at] == 'A' ? 'B' : 'A';
    return f[0] + "." + f[1] + "." + f[2] + "." + d;
  };
  const std::string head = f[0] + "." + f[1] + "." + f[2] + ".";
  // A header that states a small size over a stream that unpacks to far more.
  const std::string bomb = std::string(3 << 20, 'x');
  const std::string bombLink = "bk1.1000.00000000." + base64url(rawDeflate(bomb));
  struct Case {
    const char* what;
    std::string link;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"no fragment", "https://games.example/blueknight/", kNone},
      {"another fragment", "https://games.example/blueknight/#top", kNone},
      {"empty", "", kNone},
      {"a newer version", "bk2." + good.substr(4), nullptr},
      {"cut inside the head", good.substr(0, 6), kHead},
      {"cut after the head", head, kCut},
      {"cut by one", good.substr(0, good.size() - 1), kCut},
      {"cut by four", good.substr(0, good.size() - 4), kCut},
      {"cut in half", good.substr(0, head.size() + data.size() / 2), kCut},
      {"flipped at the start", flipped(0), kCut},
      {"flipped in the middle", flipped(data.size() / 2), kCut},
      {"flipped at the end", flipped(data.size() - 2), kCut},
      {"a space in it", head + data.substr(0, 10) + " " + data.substr(10), kChars},
      {"a percent escape", head + "%41" + data, kChars},
      {"a size that is not the recording's", f[0] + ".1" + f[1] + "." + f[2] + "." + data, kCut},
      {"a size with a leading zero", f[0] + ".0" + f[1] + "." + f[2] + "." + data, kHead},
      {"a checksum that is not the recording's",
       f[0] + "." + f[1] + "." + (f[2][0] == '0' ? "1" : "0") + f[2].substr(1) + "." + data, kCut},
      {"an upper-case checksum", f[0] + "." + f[1] + ".ABCDEF12." + data, kHead},
      {"one field too many", good + ".x", kHead},
      {"junk after the stream", good + base64url("junk!!"), kCut},
      {"a size over the bound", "bk1.4194305." + f[2] + "." + data, kLarge},
      {"a size of eleven digits", "bk1.99999999999." + f[2] + "." + data, kHead},
      {"data longer than the bound", head + std::string(5600000, 'A'), kLarge},
      {"a stream that unpacks past its stated size", bombLink, kCut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string got = "left alone?", why;
    EXPECT_FALSE(unpackShareLink(c.link, got, why));
    EXPECT_EQ(got, "");
    if (c.why) {
      EXPECT_EQ(why, c.why);
    } else {
      EXPECT_EQ(why, "the link is of a newer version (bk2) than this game reads (bk1)");
    }
  }
}

// The link Chromium's CompressionStream packed (the page's "Share this
// game", tests/platform/data/): zlib reads what the browser wrote.
TEST(ShareLink, ReadsTheBrowsersLinks) {
  const std::string dir = std::string(BK_LINK_DATA_DIR) + "/";
  const std::string link = readFile(dir + "chromium-link.txt");
  const std::string text = readFile(dir + "chromium-link.keys");
  ASSERT_FALSE(link.empty() || text.empty());
  std::string got, why;
  ASSERT_TRUE(unpackShareLink(link.substr(0, link.find('\n')), got, why)) << why;
  EXPECT_EQ(got, text);
}

}  // namespace
