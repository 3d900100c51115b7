// Gamepads as keys: each pad's buttons (the stick's directions among them)
// hold the set-1 codes the bindings give them; the kit sees a press when
// the first button takes a code and a release when the last lets go of it.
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

struct Pad {
  uint32_t held = 0;    // a bit for each PadButton held (the stick's directions too)
  uint64_t others = 0;  // the buttons of kOther held, by the backend's numbers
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

constexpr uint32_t bit(PadButton b) { return uint32_t(1) << unsigned(b); }

// The codes the pads hold now, through the bindings in force.
std::array<bool, 256> codesHeld() {
  std::array<bool, 256> held{};
  const Bindings& b = comfortBindings();
  for (const auto& [id, pad] : g_pads)
    for (int i = 0; i < kPadButtonCount; ++i)
      if (pad.held & bit(PadButton(i)))
        if (const int code = routePadButton(b, PadButton(i)).code; code > 0 && code < 256)
          held[size_t(code)] = true;
  return held;
}

// Sets what `pad` holds to `held`: the kit hears a press of each code the
// pads took up and a release of each they let go of, the releases first.
void hold(int pad, uint32_t held) {
  const std::array<bool, 256> before = codesHeld();
  g_pads[pad].held = held;
  const std::array<bool, 256> after = codesHeld();
  for (int code = 1; code < 256; ++code)
    if (before[size_t(code)] && !after[size_t(code)]) {
      kitKeyUp(code);
      g_repeatAt[size_t(code)] = kNotHeld;
    }
  for (int code = 1; code < 256; ++code)
    if (!before[size_t(code)] && after[size_t(code)]) {
      kitKeyDown(code, false, true);
      g_repeatAt[size_t(code)] = kPressedNow;
    }
}

// A button (or the stick's direction) goes down or up; a fresh press of
// one of the platform's gives its key.
PlatformKey set(int pad, PadButton button, bool down) {
  const uint32_t was = g_pads[pad].held;
  if (bool(was & bit(button)) == down) return PlatformKey::kNone;
  hold(pad, down ? was | bit(button) : was & ~bit(button));
  return down ? routePadButton(comfortBindings(), button).platform : PlatformKey::kNone;
}

void releaseAll(int pad) {
  auto it = g_pads.find(pad);
  if (it == g_pads.end()) return;
  hold(pad, 0);
  it->second.others = 0;
}

}  // namespace

int padKeyOf(PadButton b) { return routePadButton(comfortBindings(), b).code; }

PadButton stickButton(PadAxis axis, int value) {
  if (axis == PadAxis::kOther || (value < kStickPress && -value < kStickPress))
    return PadButton::kCount;
  if (axis == PadAxis::kLeftX) return value > 0 ? PadButton::kStickRight : PadButton::kStickLeft;
  return value > 0 ? PadButton::kStickDown : PadButton::kStickUp;
}

int stickSide(int value, int was) {
  const auto beyond = [](int amount, bool held) {
    return held ? amount > kStickRelease : amount > kStickPress;
  };
  if (beyond(value, was > 0)) return 1;
  if (beyond(-value, was < 0)) return -1;
  return 0;
}

PlatformKey padButton(int pad, PadButton button, bool down, int other) {
  if (int(button) >= kPadButtonCount) return PlatformKey::kNone;
  if (button == PadButton::kOther) {
    uint64_t& others = g_pads[pad].others;
    const uint64_t b = uint64_t(1) << (unsigned(other) % 64);
    others = down ? others | b : others & ~b;
    down = others != 0;
  }
  return set(pad, button, down);
}

PlatformKey padAxis(int pad, PadAxis axis, int value) {
  if (axis == PadAxis::kOther) return PlatformKey::kNone;
  const PadButton less = axis == PadAxis::kLeftX ? PadButton::kStickLeft : PadButton::kStickUp;
  const PadButton more = axis == PadAxis::kLeftX ? PadButton::kStickRight : PadButton::kStickDown;
  const uint64_t held = g_pads[pad].held;
  const int side = stickSide(value, held & bit(less) ? -1 : held & bit(more) ? 1 : 0);
  PlatformKey asked = PlatformKey::kNone;
  for (const auto& [b, on] : {std::pair{less, side < 0}, std::pair{more, side > 0}}) {
    if (const PlatformKey k = set(pad, b, on); k != PlatformKey::kNone) asked = k;
  }
  return asked;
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
