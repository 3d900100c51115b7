// The picture's size and place on the page, and where the touch controls
// go: the rule page.js follows, here so that it is tested with the rest
// (page_rules.cpp hands it to the page, which checks that it draws by it).
//
// The picture takes the largest whole factor that fits in device pixels,
// every pixel of the game a square of them. Where that leaves the picture
// at less than half the area the room would hold, a sharp non-whole scale
// takes its place: nearest-neighbour at a size of whole device pixels in the
// game's shape, so its edges are even. The player may choose either always.
// With the touch controls shown the picture keeps out of their way: they go
// in the bars beside it or below it, whichever leaves the larger picture (in
// landscape the bars beside it on a tie, below it in portrait).
#pragma once

enum class PictureScale { kAuto = 0, kWhole = 1, kSharp = 2 };

// The room on the page, in CSS pixels: the safe area (out of the notches),
// the device pixels to one of them, and the bars the controls take (none:
// 0 and 0).
struct PageRoom {
  double width = 0, height = 0, dpr = 1;
  bool controls = false;
  double side = 0;   // each bar's width beside the picture
  double below = 0;  // the bar's height below it
};

struct PagePicture {
  int width = 0, height = 0;   // device pixels
  bool beside = true;          // the controls' bars beside the picture, else below
  bool whole = true;           // a whole factor
  bool sharpIsLarger = false;  // the sharp scale would show the picture larger
};

// The picture of w x h game pixels in `room`, by `scale`'s choice.
PagePicture pagePicture(int w, int h, const PageRoom& room, PictureScale scale);
