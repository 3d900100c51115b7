// What every real display does around the kit's page, written once: the
// bookkeeping of its presents (what the paced wait reads), the page it
// shows (the kit's own, or a copy with the comforts' overlay over it), and
// Alt+Enter, whose Enter the game never sees.
#pragma once

#include <climits>
#include <cstdint>
#include <vector>

#include "platform/comfort/paced_wait.h"

// Long enough ago that a frame is due at once.
constexpr int64_t kLongAgoNs = INT64_MIN / 2;

struct Presents {
  bool pending = false;            // drawn or exposed since the last present
  int64_t lastNs = kLongAgoNs;     // when the last present was made (the game's clock)
  int64_t costNs = 0;              // running mean of what a present takes
  bool overlayShown = false;       // the last page shown carried the overlay
  int64_t overlayChangesAt = -1;   // when that overlay changes by itself (real time; -1: never)
  std::vector<uint32_t> composed;  // the page with the overlay over it
  int failedInARow = 0;            // presents that failed since the last that did not
  int64_t failingSinceNs = 0;      // real time of the first of them
};

// What the paced wait reads of them, with the display's refresh interval.
inline PacedDisplay pacedView(const Presents& p, const int64_t& frameNs) {
  return {p.pending, p.lastNs, frameNs, p.costNs};
}

// The page to show at real time `realNs` (screenWidth() x screenHeight(),
// nullptr without one): the kit's page, or a copy of it with the overlay
// over it, so that the kit's page stays as the game drew it.
const uint32_t* shownPage(Presents& p, int64_t realNs);
// A present went out between `beganNs` and `endedNs` on the game's clock.
void presented(Presents& p, int64_t beganNs, int64_t endedNs);
// Notes what asks for a present (the game drew, the overlay came or went
// at real time `realNs`); true when one is pending and a frame of `frameNs`
// has passed since the last at `nowNs` on the game's clock.
bool presentIsDue(Presents& p, int64_t realNs, int64_t nowNs, int64_t frameNs);
// Whether the shown frame is out of date at real time `realNs`, as the
// pause looks at it: exposed or drawn over, or the overlay came or went or
// its level bar is over (while paused the overlay itself stays).
bool shownFrameStale(const Presents& p, int64_t realNs);
// Whether a present went out (`drawn`) at real time `realNs`: true when
// presents have failed without a break for a second and ten tries, and the
// display counts as lost; a failure now and then is let pass.
bool presentLost(Presents& p, bool drawn, int64_t realNs);
// After a pause: the presents made while paused were stamped on the clock
// just taken back; left as they are, they would hold the next present off
// for as long as the pause lasted. The next frame goes out at once.
void presentsAfterPause(Presents& p);

// Alt+Enter switches between full screen and a window; the game sees
// neither this Enter nor its release.
struct AltEnter {
  bool swallowRelease = false;
};
// An Enter press with Alt held: true when the display is to switch (not
// for the system's auto-repeat).
bool altEnterPressed(AltEnter& a, bool repeat);
// An Enter press without Alt: true when it goes nowhere, being the system's
// repeat of an Alt+Enter whose Alt was let go first. A new press ends the
// Alt+Enter, so a release lost on the way (while paused) swallows nothing.
bool altEnterPlainPress(AltEnter& a, bool repeat);
// An Enter release: true when it belongs to an Alt+Enter and goes nowhere.
bool altEnterReleased(AltEnter& a);
