// The picture's size on the page (platform/web/page_fit.h): the rule the
// page follows, on the screens players have (the browser test holds the
// page to it).
#include <gtest/gtest.h>

#include <string>

#include "platform/web/page_fit.h"

namespace {

// The touch controls' bars at their middle size on a phone (touch.js):
// 192 CSS px beside the picture, 172 below.
constexpr double kSide = 192, kBelow = 172;

// Two rows show how kAuto chooses. At 640 x 360 the whole 640 x 480 covers about 69% of the sharp
// 768 x 576 and is kept; at 568 x 320 the whole 320 x 240 covers about 29% of the sharp 592 x 444,
// so the sharp size wins.
TEST(PagePicture, WholeFactorsWhereTheyFillTheRoomASharpScaleWhereTheyLeaveAStamp) {
  struct Case {
    const char* what;
    // In order: width and height in CSS pixels, device pixels to one CSS pixel, whether touch
    // controls show, and the room their bars take beside and below.
    PageRoom room;
    PictureScale scale;
    int width, height;  // device pixels
    // beside is expected true as well where no controls show, and where both places give the same
    // factor.
    bool beside, whole, sharpIsLarger;
  };
  // The odd ratio worked through: 600 - 2 x 192 leaves 216 CSS px, which is 567 device pixels at
  // 2.625. The largest 4:3 size in whole pixels within that is 564 x 423, 4 x 141 by 3 x 141.
  const Case cases[] = {
      {"a desktop's window: 2x",
       {800, 600, 1, false, 0, 0},
       PictureScale::kAuto,
       640,
       480,
       true,
       true,
       true},
      {"a window smaller than the picture: still 1x, whole or sharp",
       {200, 100, 1, false, 0, 0},
       PictureScale::kSharp,
       320,
       240,
       true,
       true,
       false},
      {"a phone upright: 3x below, close enough to the sharp scale",
       {390, 844, 3, true, kSide, kBelow},
       PictureScale::kAuto,
       960,
       720,
       false,
       true,
       true},
      {"a phone sideways: 4x beside",
       {844, 390, 3, true, kSide, kBelow},
       PictureScale::kAuto,
       1280,
       960,
       true,
       true,
       true},
      {"a tablet: 4x below (device pixels 2)",
       {1024, 768, 2, true, 248 + 16 + 16, 228 + 16},
       PictureScale::kAuto,
       1280,
       960,
       false,
       true,
       true},
      {"640 x 360: 2x (213 x 160 CSS px) fills over half the sharp scale's picture",
       {640, 360, 3, true, kSide, kBelow},
       PictureScale::kAuto,
       640,
       480,
       true,
       true,
       true},
      {"640 x 360, sharp chosen: 256 x 192 CSS px beside",
       {640, 360, 3, true, kSide, kBelow},
       PictureScale::kSharp,
       768,
       576,
       true,
       false,
       true},
      {"568 x 320: 1x would be 107 x 80 CSS px; the sharp scale, 197 x 148 below",
       {568, 320, 3, true, kSide, kBelow},
       PictureScale::kAuto,
       592,
       444,
       false,
       false,
       true},
      {"568 x 320, whole chosen: 1x",
       {568, 320, 3, true, kSide, kBelow},
       PictureScale::kWhole,
       320,
       240,
       true,
       true,
       true},
      {"a ratio of 2.625 (an odd phone): the sharp size still in whole device pixels",
       {600, 330, 2.625, true, kSide, kBelow},
       PictureScale::kSharp,
       564,
       423,
       true,
       false,
       true},
      {"no controls, a room of exactly 3x: the sharp scale is the whole one",
       {960, 720, 1, false, 0, 0},
       PictureScale::kSharp,
       960,
       720,
       true,
       true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PagePicture p = pagePicture(320, 240, c.room, c.scale);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    EXPECT_EQ(p.beside, c.beside);
    EXPECT_EQ(p.whole, c.whole);
    EXPECT_EQ(p.sharpIsLarger, c.sharpIsLarger);
    // Always the game's shape, inside the room (unless 1x is too large for it).
    EXPECT_EQ(p.width * 3, p.height * 4);
    if (p.width > 320) {
      // The side bar counts twice, once for each edge, the lower bar once. For the phone sideways
      // 844 - 2 x 192 = 460 CSS px, 1380 device pixels, which holds 1280.
      const double roomW = c.room.width - (p.beside && c.room.controls ? 2 * c.room.side : 0);
      const double roomH = c.room.height - (!p.beside && c.room.controls ? c.room.below : 0);
      // The small slack keeps rounding in the double products from failing a picture that fills
      // its room exactly.
      EXPECT_LE(p.width, roomW * c.room.dpr + 1e-6);
      EXPECT_LE(p.height, roomH * c.room.dpr + 1e-6);
    }
  }
}

TEST(PagePicture, ABadRoomGivesThePictureAt1x) {
  // An empty room, one with a negative width and no pixel ratio, and one with a negative ratio
  // whose bars are far larger than the room itself.
  for (const PageRoom& room : {PageRoom{0, 0, 1, false, 0, 0}, PageRoom{-5, 100, 0, true, 400, 400},
                               PageRoom{100, 100, -2, true, 1e9, 1e9}}) {
    for (const PictureScale s : {PictureScale::kAuto, PictureScale::kWhole, PictureScale::kSharp}) {
      const PagePicture p = pagePicture(320, 240, room, s);
      EXPECT_EQ(p.width, 320);
      EXPECT_EQ(p.height, 240);
    }
  }
  // A picture without a width comes back with width 0 and is not raised to 1x. The room's last
  // three members keep their defaults here.
  EXPECT_EQ(pagePicture(0, 240, PageRoom{800, 600, 1}, PictureScale::kAuto).width, 0);
}

}  // namespace
