// Gamepads as keys: each pad's sources (buttons, d-pad, stick) hold set-1
// codes; the kit sees a press when the first source takes a code and a
// release when the last lets go of it.
#include "platform/comfort/gamepad.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "platform/backend.h"
#include "platform/kit/kit.h"
#include "platform/session/keyscript.h"

namespace {

constexpr int kEnterCode = 28;  // what the other buttons press: ends a wait, does nothing in play

enum Source : int { kButtons, kStick, kSources };
struct Pad {
  std::array<std::array<bool, 256>, kSources> holds{};
  uint64_t others = 0;  // the other buttons held, which hold Enter together
};
std::map<int, Pad> g_pads;

// Each code's next repeat on the backend's real clock: kNotHeld, or
// kPressedNow until padRepeats stamps the press.
constexpr int64_t kNotHeld = -1;
constexpr int64_t kPressedNow = -2;
std::array<int64_t, 256> g_repeatAt = [] {
  std::array<int64_t, 256> a{};
  a.fill(kNotHeld);
  return a;
}();

int heldBy(int code) {
  int n = 0;
  for (const auto& [id, pad] : g_pads)
    for (const auto& source : pad.holds) n += source[size_t(code)];
  return n;
}

void set(int pad, Source source, int code, bool down) {
  bool& h = g_pads[pad].holds[source][size_t(code)];
  if (h == down) return;
  const int before = heldBy(code);
  h = down;
  if (down && before == 0) {
    kitKeyDown(code, false, true);
    g_repeatAt[size_t(code)] = kPressedNow;
  }
  if (!down && before == 1) {
    kitKeyUp(code);
    g_repeatAt[size_t(code)] = kNotHeld;
  }
}

}  // namespace

int padKeyOf(PadButton b) {
  // clang-format off
  switch (b) {
    case PadButton::kA: return kKeySpace;
    case PadButton::kB: return kKeyEsc;
    case PadButton::kX: return kKeyK;
    case PadButton::kY: return kKeyW;
    case PadButton::kBack: return kKeyQ;
    case PadButton::kUp: return kKeyUp;
    case PadButton::kDown: return kKeyDown;
    case PadButton::kLeft: return kKeyLeft;
    case PadButton::kRight: return kKeyRight;
    case PadButton::kStart: return 0;
    case PadButton::kOther: return kEnterCode;
  }
  // clang-format on
  return 0;
}

namespace {

void releaseAll(int pad) {
  auto it = g_pads.find(pad);
  if (it == g_pads.end()) return;
  for (int s = 0; s < kSources; ++s)
    for (int code = 0; code < 256; ++code)
      if (it->second.holds[size_t(s)][size_t(code)]) set(pad, Source(s), code, false);
  it->second.others = 0;
}

}  // namespace

bool padButton(int pad, PadButton button, bool down, int other) {
  if (button == PadButton::kStart) return down;
  if (button == PadButton::kOther) {
    uint64_t& others = g_pads[pad].others;
    const uint64_t bit = uint64_t(1) << (unsigned(other) % 64);
    others = down ? others | bit : others & ~bit;
    down = others != 0;
  }
  set(pad, kButtons, padKeyOf(button), down);
  return false;
}

void padAxis(int pad, PadAxis axis, int value) {
  if (axis == PadAxis::kOther) return;
  const int less = axis == PadAxis::kLeftX ? kKeyLeft : kKeyUp;
  const int more = axis == PadAxis::kLeftX ? kKeyRight : kKeyDown;
  const auto& holds = g_pads[pad].holds[kStick];
  const auto toward = [&](int code, int amount) {
    const bool was = holds[size_t(code)];
    set(pad, kStick, code, was ? amount > kStickRelease : amount > kStickPress);
  };
  toward(less, -value);
  toward(more, value);
}

void padRemoved(int pad) {
  releaseAll(pad);
  g_pads.erase(pad);
}

void padReleaseAll() {
  for (auto& [id, pad] : g_pads) releaseAll(id);
}

void padRepeats(int64_t nowNs) {
  constexpr int64_t delay = int64_t(kDefaultRepeatDelayMs) * kNsPerMs;
  constexpr int64_t interval = int64_t(kDefaultRepeatIntervalMs) * kNsPerMs;
  // After a stall (the game busy, the process stopped) the repeats it missed
  // come at once, as a keyboard's queued ones do, but no more than the key
  // buffer holds.
  constexpr int64_t kMostMissed = kKeyBufferSize;
  std::vector<std::pair<int64_t, int>> due;
  for (int code = 0; code < 256; ++code) {
    int64_t& at = g_repeatAt[size_t(code)];
    if (at == kPressedNow) at = nowNs + delay;
    if (at < 0) continue;
    if (nowNs - at > kMostMissed * interval) at = nowNs - (kMostMissed - 1) * interval;
    for (; at <= nowNs; at += interval) due.emplace_back(at, code);
  }
  std::sort(due.begin(), due.end());
  for (const auto& d : due) kitKeyDown(d.second, true, true);
}

int64_t padNextRepeatNs() {
  int64_t next = -1;
  for (const int64_t at : g_repeatAt)
    if (at >= 0 && (next < 0 || at < next)) next = at;
  return next;
}
