// Every input that ever broke one of the readers (found by the fuzz targets
// in fuzz/, or made by hand for a limit the fuzzers must respect), replayed
// through the same checks the fuzzers apply. Faults of the kind that only a
// sanitizer sees (null pointers passed to memcpy, overflows) show in the
// sanitizer build: cmake -DBK_SANITIZE=ON.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/reliability/input_checks.h"

namespace {

std::vector<uint8_t> fromHex(const char* hex) {
  std::vector<uint8_t> out;
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (const char* p = hex; p[0] && p[1]; p += 2)
    out.push_back(static_cast<uint8_t>(nibble(p[0]) << 4 | nibble(p[1])));
  return out;
}

struct Row {
  const char* what;
  const char* hex;
  bool accepted;
};

// ---- BMP ------------------------------------------------------------------

const Row kBmpRows[] = {
    // 65535 x 65535, 24 bits, no pixel data: refused without allocating.
    {"huge size, no data",
     "424d36000000000000003600000028000000ffff0000ffff0000010018000000000000000000"
     "00000000000000000000000000000000",
     false},
    // 16384 x 16384 is inside kMaxImageSide: still refused, the data is missing.
    {"largest side, no data",
     "424d360000000000000036000000280000000040000000400000010018000000000000000000"
     "00000000000000000000000000000000",
     false},
    // Height -2147483648: negating it overflows.
    {"most negative height",
     "424d3a0000000000000036000000280000000100000000000080010018000000000004000000"
     "0000000000000000000000000000000001020300",
     false},
    // Pixel data offset far beyond the file.
    {"offset past the end",
     "424d3a00000000000000ffffff7f280000000100000001000000010018000000000004000000"
     "0000000000000000000000000000000001020300",
     false},
    // 8 bits a pixel with a palette of 2^31 colours.
    {"palette count overflow",
     "424d3a0000000000000036000000280000000100000001000000010008000000000004000000"
     "0000000000000000000000800000000000000000",
     false},
    // 2 x 2 at 24 bits with one of its two rows: the pixel array is cut.
    {"truncated pixel array",
     "424d3e000000000000003600000028000000020000000200000001001800000000001000000000000000"
     "0000000000000000000000000102030405060000",
     false},
    // 1 x 1 at 8 bits, a palette of one colour, the pixel's index 5.
    {"palette index out of range",
     "424d3e000000000000003a00000028000000010000000100000001000800000000000400000000000000"
     "00000000010000000000000000000000"
     "05000000",
     false},
    // A well-formed 1 x 1 picture, so the table also shows acceptance.
    {"1x1 24-bit",
     "424d3a0000000000000036000000280000000100000001000000010018000000000004000000"
     "0000000000000000000000000000000001020300",
     true},
};

TEST(InputRegressions, BmpDecoder) {
  for (const Row& row : kBmpRows) {
    SCOPED_TRACE(row.what);
    std::vector<uint8_t> bytes = fromHex(row.hex);
    bool accepted = false;
    EXPECT_EQ(checkBmpInput(bytes.data(), bytes.size(), &accepted), "");
    EXPECT_EQ(accepted, row.accepted);
  }
}

// ---- WAV ------------------------------------------------------------------

// clang-format off
const Row kWavRows[] = {
    // Found by fuzz_wav: an empty data chunk in the output format; the copy
    // into the empty sample passed null pointers to memcpy.
    {"empty data, 44100 Hz stereo 16-bit",
     "524946462400000057415645666d7420100000000100020044ac000010b10200040010006461"
     "746100000000",
     true},
    // Found by fuzz_wav: 2 bytes, less than one frame of the output format.
    {"half a frame, 44100 Hz stereo 16-bit",
     "524946462600000057415645666d7420100000000100020044ac000010b10200040010006461"
     "7461020000000102",
     true},
    // Found by fuzz_wav: one float frame that converts to nothing.
    {"one float frame",
     "524946467c00000057415645666d74201000000003000200a0ac000020720500080020006461"
     "7461080000000000000000000000",
     true},
    // The data chunk claims 4 GiB; the file holds 4 bytes.
    {"data claims 4 GiB",
     "524946462800000057415645666d7420100000000100020044ac000010b10200040010006461"
     "7461ffffffff01020304",
     false},
    // Found by fuzz_wav: 1 Hz mono 16-bit, 116 frames. The result (20 MB) is
    // within bounds, but SDL's in-place conversion buffer would be several
    // times larger; it is held to the same 64 MiB.
    {"1 Hz rate, conversion buffer beyond 64 MiB",
     "524946463800000057415645666d742010000000010001000100000000600000020010004c49"
     "535405000000494e464f780064617461e9000000000109415645666d74201000002b01000100"
     "44ac000088580100020010001000800000aa00309b71646174611000fc0000004a6f944db1b1"
     "b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1"
     "b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1"
     "b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1ffb1b1b1b1b1b1b1b100000000000000000000"
     "0000000000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1",
     false},
    // Found by fuzz_wav: made-up codes that keep growing the step of MS
    // ADPCM, until the prediction's products overflowed 32 bits.
    {"MS ADPCM whose step grows past 32 bits",
     "52494646f200000057415645666d7420320000000200010022560000852f0000400004002000"
     "7400070000010000000200ff00000000c0004000f0000000cc0130ff880118ff64617461ab00"
     "000000140000000000001d3a577491aecbe805223f5c7996b3d0ed0a2744617e9bb8d5f20f2c"
     "496683a0bddaf714314e6b88a5c2dffc193653708daac7e4011e3b580115002c0138ff072441"
     "5e7b98b5d2ef0c294663809dbad7f4112e4b6885a2bfdcf91633506d8aa7c4e1fe1b3855728f"
     "acc9e603203d5a7794b1ceeb0825425f021600580270fe0e2b4865829fbcd9f613304d6a87a4"
     "c1defb1835526f8ca9c6e3001d3a577491aecbe80500",
     true},
    // Found by fuzz_wav: made-up codes that keep growing the step of MS
    // ADPCM, until the prediction's products overflowed 32 bits.
    {"MS ADPCM, step grows past 32 bits (stereo)",
     "524946461601000057415645666d7420320000000200020022560000cb6500004e0004002000"
     "4200070000010000000200ff00000000c0004000f0000000cc0130ff880118ff64617461d000"
     "00000000140014000000000000000000001d3a577491aecbe805223f5c7996b3d0ed0a274461"
     "7e9bb8d5f20f2c496683a0bddaf714314e6b88a5c2dffc193653708daac7e4011e3b587592af"
     "cce906230101150015002c012c0138ff38ff0724415e7b98b5d2ef0c294663809dbad7f4112e"
     "4b6885a2bfdcf91633506d8aa7c4e1fe1b3855728facc9e603203d5a7794b1ceeb0825425f7c"
     "99b6d3f00d2a0202160016005802580270fe70fe0e2b4865829fbcd9f613304d6a87a4c1defb"
     "1835526f8ca9c6e3001d3a577491aecbe805223f",
     true},
    // 1 Hz, 65536 frames: converted to 44100 Hz it would be 11 GiB.
    {"1 Hz rate, beyond 64 MiB converted",
     nullptr, false},
};
// clang-format on

std::vector<uint8_t> wavBytes(const Row& row) {
  if (row.hex) return fromHex(row.hex);
  // 1 Hz mono 8-bit with 65536 frames of silence.
  std::vector<uint8_t> b = fromHex(
      "524946462400010057415645666d7420100000000100010001000000010000000100080064617461"
      "00000100");
  b.resize(b.size() + 65536, 0x80);
  return b;
}

TEST(InputRegressions, WavLoader) {
  HeadlessBackend backend{HeadlessOptions{}};
  installBackend(&backend);
  ASSERT_TRUE(FSOUND_Init(kMixRate, kMixChannels, 0));
  for (const Row& row : kWavRows) {
    SCOPED_TRACE(row.what);
    std::vector<uint8_t> bytes = wavBytes(row);
    bool accepted = false;
    EXPECT_EQ(checkWavInput(bytes.data(), bytes.size(), &accepted), "");
    EXPECT_EQ(accepted, row.accepted);
  }
  FSOUND_Close();
  installBackend(nullptr);
}

// ---- key scripts ------------------------------------------------------------

struct ScriptRow {
  const char* what;
  std::string text;
  bool accepted;
};

TEST(InputRegressions, KeyScriptParser) {
  const ScriptRow rows[] = {
      {"time beyond 64 bits", "99999999999999999999999 down 1\n", false},
      {"negative time", "-5 down 1\n", false},
      {"scan code 0 and 128", "0 down 0\n1 down 128\n", false},
      {"NUL inside a word", std::string("0 do\0wn 1\n", 10), false},
      {"no final newline, CR LF lines", "0 down 1\r\n1 up 1", true},
      {"only comments and blanks", "#\n   # x\n\n\t\n", true},
      // A recording's repeats: the key stays held through them.
      {"repeats of a held key", "#! repeat off\n0 down 57\n40 repeat 57\n40 repeat 57\n90 up 57\n",
       true},
      {"a repeat of a key let go", "0 down 57\n5 up 57\n9 repeat 57\n", false},
  };
  for (const ScriptRow& row : rows) {
    SCOPED_TRACE(row.what);
    bool accepted = false;
    EXPECT_EQ(checkKeyScriptInput(row.text, &accepted), "");
    EXPECT_EQ(accepted, row.accepted);
  }
}

// ---- the settings file --------------------------------------------------------

struct SettingsRow {
  const char* what;
  std::string text;
  bool warned;
};

TEST(InputRegressions, SettingsFile) {
  std::string faults;
  for (int i = 0; i < 400; ++i) faults += "[keyboard]\nfire = Q" + std::to_string(i) + "\n";
  const SettingsRow rows[] = {
      {"today's, written", settingsText(Settings{}), false},
      {"a swap on both devices",
       "[keyboard]\nfire = K\nsword = Space\n[pad]\nfire = X\nsword = A\n", false},
      {"a chain of conflicts", "[keyboard]\ngun = Up\nwalk_up = Space\nfire = W\nwalk_up = Nope\n",
       true},
      {"every action on one key", "[keyboard]\nwalk_left = A\nwalk_right = A\nwalk_up = A\n", true},
      {"a key twice in a line", "[keyboard]\nfire = J, j, J\n", false},
      {"the Pause key for the game", "[keyboard]\npause = P\nfire = Pause\n", false},
      {"empty values and names", "[keyboard]\n = \n=\nfire=\n[pad]\n=A\n", true},
      {"a section not closed", "[keyboard\nfire = J\n", true},
      {"many faults", faults.substr(0, kMostSettingsBytes - 1), true},
      {"CR line ends and tabs", "[pad]\r\n\tfire\t=\tB\r\nend_game = A\r\n", false},
  };
  for (const SettingsRow& row : rows) {
    SCOPED_TRACE(row.what);
    bool warned = false;
    EXPECT_EQ(checkSettingsInput(row.text, &warned), "");
    EXPECT_EQ(warned, row.warned);
  }
}

// ---- the simulator's command line ---------------------------------------------

TEST(InputRegressions, SimCommandLine) {
  using namespace std::string_literals;
  // clang-format off
  const ScriptRow rows[] = {
      {"--until at the clock's reach", "--until\0" "9000000000000"s, true},
      {"--until past the clock's reach", "--until\0" "9000000000001"s, false},
      {"--until of a thousand years", "--until\0" "31536000000000"s, false},
      {"--snap past the clock's reach", "--snap\0" "9000000000001:a.bmp"s, false},
      {"an empty argument", "--until\0" "5\0"s, false},
      {"a CR and a byte-order mark in an option", "--\r\xEF\xBB\xBF"s, false},
      {"an escape sequence in a value", "--until\0" "\x1B[2J"s, false},
      {"an interval of 0", "--repeat\0" "5,0"s, false},
      {"nothing at all", ""s, true},
  };
  // clang-format on
  for (const ScriptRow& row : rows) {
    SCOPED_TRACE(row.what);
    bool accepted = false;
    EXPECT_EQ(checkSimArgsInput(row.text, &accepted), "");
    EXPECT_EQ(accepted, row.accepted);
  }
}

}  // namespace
