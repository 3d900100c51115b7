#include "platform/keyfeed.h"

#include <climits>

#include "platform/backend.h"

void KeyFeed::apply(int64_t until) {
  constexpr int kCodes = 128;
  if (until < nextDue_) return;  // nothing due yet: the common case by far
  const int64_t interval = repeatIntervalMs < 1 ? 1 : repeatIntervalMs;
  for (;;) {
    const bool script = next_ < keys.size() && keys[next_].ms <= until;
    const int64_t scriptAt = script ? keys[next_].ms : INT64_MAX;
    // Repeats before the next script event (or up to `until`): only the last
    // kKeyBufferSize of each key can still be in the buffer afterwards, so a
    // long hold skips ahead instead of pressing millions of times.
    const int64_t bound = script ? scriptAt - 1 : until;
    int repeatKey = -1;
    int64_t repeatTime = INT64_MAX;
    for (int k = 0; k < kCodes && repeating_ > 0; ++k) {
      int64_t& at = repeatAt_[k];
      if (at < 0 || at > bound) continue;
      const int64_t due = (bound - at) / interval + 1;
      if (due > kKeyBufferSize) at += (due - kKeyBufferSize) * interval;
      if (at < repeatTime) {
        repeatTime = at;
        repeatKey = k;
      }
    }
    if (repeatKey >= 0) {
      kitKeyDown(repeatKey, true, true);
      repeatAt_[repeatKey] += interval;
      continue;
    }
    if (!script) break;
    const KeyScriptEvent& e = keys[next_++];
    if (e.scancode < 1 || e.scancode >= kCodes) continue;
    const bool mod = isModifierKey(e.scancode);
    int64_t& at = repeatAt_[e.scancode];
    const bool wasRepeating = at >= 0;
    if (e.repeat) {
      kitKeyDown(e.scancode, true, !mod);
    } else if (e.down) {
      at = (repeat && !mod) ? e.ms + repeatDelayMs : -1;
      kitKeyDown(e.scancode, false, !mod);
    } else {
      at = -1;
      kitKeyUp(e.scancode);
    }
    repeating_ += (at >= 0 ? 1 : 0) - (wasRepeating ? 1 : 0);
  }
  // The earliest time anything is due again.
  nextDue_ = next_ < keys.size() ? keys[next_].ms : INT64_MAX;
  for (int k = 0; k < kCodes && repeating_ > 0; ++k) {
    if (repeatAt_[k] >= 0 && repeatAt_[k] < nextDue_) nextDue_ = repeatAt_[k];
  }
}
