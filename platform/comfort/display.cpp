// The presents' bookkeeping, the shown page and Alt+Enter (display.h).
#include "platform/comfort/display.h"

#include "platform/comfort/comfort.h"
#include "platform/kit/kit.h"

namespace {

// The overlay came or went, or its level bar is over.
bool overlayOutOfDate(const Presents& p, int64_t realNs) {
  return p.overlayShown != comfortOverlayShown(realNs) ||
         (p.overlayChangesAt >= 0 && realNs >= p.overlayChangesAt);
}

}  // namespace

const uint32_t* shownPage(Presents& p, int64_t realNs) {
  const uint32_t* px = screenPixels();
  p.overlayShown = comfortOverlayShown(realNs);
  p.overlayChangesAt = comfortOverlayChangesAt(realNs);
  if (!px || !p.overlayShown) return px;
  comfortCompose(px, screenWidth(), screenHeight(), realNs, p.composed);
  return p.composed.data();
}

void presented(Presents& p, int64_t beganNs, int64_t endedNs) {
  p.pending = false;
  p.lastNs = endedNs;
  p.costNs += (endedNs - beganNs - p.costNs) / 8;
}

bool presentIsDue(Presents& p, int64_t realNs, int64_t nowNs, int64_t frameNs) {
  if (kitTakeScreenDirty()) p.pending = true;
  if (overlayOutOfDate(p, realNs)) p.pending = true;
  return p.pending && nowNs - p.lastNs >= frameNs;
}

bool shownFrameStale(const Presents& p, int64_t realNs) {
  return p.pending || overlayOutOfDate(p, realNs);
}

bool presentLost(Presents& p, bool drawn, int64_t realNs) {
  constexpr int kTries = 10;
  constexpr int64_t kForNs = 1000000000;
  if (drawn) {
    p.failedInARow = 0;
    return false;
  }
  if (p.failedInARow++ == 0) p.failingSinceNs = realNs;
  return p.failedInARow >= kTries && realNs - p.failingSinceNs >= kForNs;
}

void presentsAfterPause(Presents& p) {
  p.lastNs = kLongAgoNs;
  p.pending = true;
}

bool altEnterPressed(AltEnter& a, bool repeat) {
  a.swallowRelease = true;
  return !repeat;
}

bool altEnterPlainPress(AltEnter& a, bool repeat) {
  if (repeat && a.swallowRelease) return true;
  a.swallowRelease = false;
  return false;
}

bool altEnterReleased(AltEnter& a) {
  if (!a.swallowRelease) return false;
  a.swallowRelease = false;
  return true;
}
