// The wait of a backend with a real display: until a deadline on the game's
// clock it takes the system's events and shows what was drawn at most once
// a frame, sleeping between until the deadline, the next present, an event
// of the system or what else is due, whichever comes first. A present is
// begun only when it can end before the deadline, so the game's waits keep
// their time; a picture that could not go out then goes out early in the
// next wait.
#pragma once

#include <cstdint>

#include "platform/backend.h"

// A display's refresh interval until it tells its own: 60 Hz.
constexpr int64_t kDefaultFrameNs = 1000000000 / 60;

// The longest single sleep where something must be looked at that sends no
// event (a gamepad on some systems).
constexpr int64_t kPacedSliceNs = 4 * kNsPerMs;

// What the wait reads of its backend, afresh at every turn (events and
// presents change it). Times are on the game's clock.
struct PacedDisplay {
  const bool& pending;           // drawn or exposed since the last present
  const int64_t& lastPresentNs;  // when the last present was made
  const int64_t& frameNs;        // the display's refresh interval
  const int64_t& presentCostNs;  // how long a present takes
};

// Waits until now() >= deadlineNs. `pump` takes the system's events,
// `presentIfDue` shows a pending picture when a frame has passed since the
// last, `sleepUntil(ns)` sleeps until the game's clock reads ns or an event
// of the system comes, `lookBy(at)` gives the time by which the wait must
// look again at what sends no event (the overlay's level bar, such a pad),
// at the latest, when it is `at` now.
template <class Pump, class Now, class PresentIfDue, class SleepUntil, class LookBy>
void pacedWaitUntil(int64_t deadlineNs, const PacedDisplay& d, Pump pump, Now now,
                    PresentIfDue presentIfDue, SleepUntil sleepUntil, LookBy lookBy) {
  for (;;) {
    pump();
    const auto roomToPresent = [&](int64_t at) { return deadlineNs - at > d.presentCostNs; };
    if (roomToPresent(now())) presentIfDue();
    const int64_t at = now();
    if (at >= deadlineNs) return;
    int64_t wake = lookBy(at);
    if (wake > deadlineNs) wake = deadlineNs;
    if (d.pending) {
      // A frame not due yet goes out when it is, if it still fits.
      const int64_t due = d.lastPresentNs + d.frameNs;
      if (due > at && due < wake && roomToPresent(due)) wake = due;
    }
    sleepUntil(wake < at ? at : wake);
  }
}
