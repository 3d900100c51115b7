// The SDL backend's clock and sleeps: the POSIX monotonic clock from the
// backend's start, less the pauses; a sleep ends early when the X server
// sends an event.
#include "platform/base/posix_clock.h"
#include "platform/comfort/paced_wait.h"
#include "platform/sdl/internal.h"

int64_t SdlBackend::nowNs() { return posixMonotonicNs() - startRaw_; }

int64_t SdlBackend::realNs() { return posixMonotonicNs(); }

void SdlBackend::sleepUntil(int64_t wakeNs) {
  if (!sleepOnX(startRaw_ + wakeNs)) posixSleepUntilNs(startRaw_ + wakeNs);
}

int64_t SdlBackend::lookEveryNs() { return pads_.empty() ? 0 : kPacedSliceNs; }

void SdlBackend::takeOutPause(int64_t beganRealNs) {
  startRaw_ += posixMonotonicNs() - beganRealNs;
}

LocalTime SdlBackend::localTime() { return posixLocalTime(); }
