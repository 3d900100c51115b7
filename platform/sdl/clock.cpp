// The SDL backend's clock and waits: the POSIX monotonic clock from the
// backend's start, and waits that keep the window alive and the display up
// to date while they sleep.
#include "platform/posix_clock.h"
#include "platform/sdl/internal.h"

namespace {
// Longest single sleep inside waitUntil, so events and presents stay prompt.
constexpr int64_t kSleepSliceNs = 4 * kNsPerMs;
}  // namespace

int64_t SdlBackend::nowNs() { return posixMonotonicNs() - startRaw_; }

void SdlBackend::waitUntil(int64_t deadlineNs) {
  for (;;) {
    pumpEvents();
    // A present begun too close to the deadline would overrun it; the
    // picture then goes out early in the next sleep instead.
    const auto roomToPresent = [&](int64_t at) { return deadlineNs - at > presentCostNs_; };
    if (roomToPresent(nowNs())) presentIfDue();
    const int64_t now = nowNs();
    if (now >= deadlineNs) return;
    int64_t wake = now + kSleepSliceNs;
    if (pending_) {
      const int64_t due = lastPresentNs_ + frameNs_;
      if (due < wake && roomToPresent(due)) wake = due > now ? due : now;
    }
    if (wake > deadlineNs) wake = deadlineNs;
    posixSleepUntilNs(startRaw_ + wake);
  }
}

// Also what a sleep of 0 does here (Backend::yield).
void SdlBackend::pollInput() {
  pumpEvents();
  presentIfDue();
}

LocalTime SdlBackend::localTime() { return posixLocalTime(); }
