// The picture's size on the page (page_fit.h).
#include "platform/web/page_fit.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Device pixels of CSS pixels, the last one counted only when whole (a
// product such as 844 x 3 may come out a hair under).
long devicePixels(double css, double dpr) {
  return std::max(0L, long(std::floor(css * dpr + 1e-6)));
}

struct Fit {
  long width = 0, height = 0;
};

// The largest whole factor in aw x ah CSS pixels, never below 1.
Fit wholeFit(int w, int h, double aw, double ah, double dpr) {
  const long s = std::max(1L, std::min(devicePixels(aw, dpr) / w, devicePixels(ah, dpr) / h));
  return {s * w, s * h};
}

// The largest picture of the game's shape in whole device pixels (a
// multiple of the shape's smallest step), never below 1x.
Fit sharpFit(int w, int h, double aw, double ah, double dpr) {
  const int g = std::gcd(w, h), uw = w / g, uh = h / g;
  const long k =
      std::max(long(g), std::min(devicePixels(aw, dpr) / uw, devicePixels(ah, dpr) / uh));
  return {k * uw, k * uh};
}

}  // namespace

PagePicture pagePicture(int w, int h, const PageRoom& room, PictureScale scale) {
  PagePicture p;
  if (w <= 0 || h <= 0) return p;
  const double dpr = room.dpr > 0 ? room.dpr : 1;
  const bool landscape = room.width > room.height;
  // The two places for the bars: beside (a) or below (b).
  const double aw = room.controls ? room.width - 2 * room.side : room.width, ah = room.height;
  const double bw = room.width, bh = room.controls ? room.height - room.below : room.height;
  const auto pick = [&](Fit a, Fit b, bool& beside) {
    beside = !room.controls || a.width > b.width || (a.width == b.width && landscape);
    return beside ? a : b;
  };
  bool wholeBeside = true, sharpBeside = true;
  const Fit whole = pick(wholeFit(w, h, aw, ah, dpr), wholeFit(w, h, bw, bh, dpr), wholeBeside);
  const Fit sharp = pick(sharpFit(w, h, aw, ah, dpr), sharpFit(w, h, bw, bh, dpr), sharpBeside);
  p.sharpIsLarger = sharp.width > whole.width;
  const bool useSharp =
      p.sharpIsLarger && (scale == PictureScale::kSharp ||
                          (scale == PictureScale::kAuto && double(whole.width) * whole.height * 2 <
                                                               double(sharp.width) * sharp.height));
  const Fit f = useSharp ? sharp : whole;
  p.width = int(f.width);
  p.height = int(f.height);
  p.beside = useSharp ? sharpBeside : wholeBeside;
  p.whole = f.width % w == 0 && f.height % h == 0;
  return p;
}
