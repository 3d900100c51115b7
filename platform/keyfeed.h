// A key script fed into the kit as time moves: the script's events and the
// auto-repeats of held keys, in time order. The headless backend feeds its
// script this way, and so does a replay in the window.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <vector>

#include "platform/keyscript.h"

struct KeyFeed {
  std::vector<KeyScriptEvent> keys;
  bool repeat = true;
  int repeatDelayMs = 500;
  int repeatIntervalMs = 33;  // at least 1

  // Gives the kit every event and auto-repeat due at or before `until`, in
  // time order; at the same millisecond script events come before repeats.
  void apply(int64_t until);

 private:
  size_t next_ = 0;  // next script event
  int repeating_ = 0;  // keys with an auto-repeat due
  int64_t nextDue_ = INT64_MIN;  // nothing is due before this time
  std::array<int64_t, 128> repeatAt_ = initialRepeats();  // next auto-repeat, or -1

  static std::array<int64_t, 128> initialRepeats() {
    std::array<int64_t, 128> a{};
    a.fill(-1);
    return a;
  }
};
