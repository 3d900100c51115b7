#include "platform/win32/pads.h"

#include <algorithm>
#include <iterator>

namespace {

struct BitButton {
  uint16_t bit;
  PadButton button;
};
// clang-format off
constexpr BitButton kButtons[] = {
    {kXPadUp, PadButton::kUp},         {kXPadDown, PadButton::kDown},
    {kXPadLeft, PadButton::kLeft},     {kXPadRight, PadButton::kRight},
    {kXPadBack, PadButton::kBack},
    {kXPadA, PadButton::kA},           {kXPadB, PadButton::kB},
    {kXPadX, PadButton::kX},           {kXPadY, PadButton::kY},
    {kXPadLeftThumb, PadButton::kLS},        {kXPadRightThumb, PadButton::kRS},
    {kXPadLeftShoulder, PadButton::kLB},     {kXPadRightShoulder, PadButton::kRB},
    {kXPadStart, PadButton::kStart},
};
// clang-format on

// Within one poll the releases go first: buttons that give the same key,
// one let go and another pressed, leave that key pressed anew.
void pass(int slot, const XPadState& was, const XPadState& now, const XPadPost& post) {
  const uint16_t changed = was.buttons ^ now.buttons;
  for (const bool down : {false, true})
    for (size_t i = 0; i < std::size(kButtons); ++i) {
      const BitButton& b = kButtons[i];
      if ((changed & b.bit) && bool(now.buttons & b.bit) == down)
        post(padButtonEvent(slot, b.button, down, int(i)));
    }
  if (now.thumbLX != was.thumbLX) post(padAxisEvent(slot, PadAxis::kLeftX, now.thumbLX));
  // Down is the larger value for the kit's stick.
  if (now.thumbLY != was.thumbLY)
    post(padAxisEvent(slot, PadAxis::kLeftY, std::min(32767, -int(now.thumbLY))));
}

}  // namespace

void xpadPoll(XPads& pads, int64_t nowNs, const XPadRead& read, const XPadPost& post) {
  bool probed = false;
  for (int slot = 0; slot < kXPadSlots; ++slot) {
    XPadSlot& s = pads[size_t(slot)];
    // One empty slot a poll at most, so that the probes' delays spread out.
    if (!s.connected && (probed || nowNs < s.nextProbeNs)) continue;
    probed = probed || !s.connected;
    XPadState now;
    if (!read(slot, now)) {
      if (s.connected) post(padGoneEvent(slot));
      s = XPadSlot{};
      s.nextProbeNs = nowNs + kXPadProbeNs;
      continue;
    }
    // A pad new in its slot starts from rest: what it holds counts now.
    const XPadState was = s.connected ? s.last : XPadState{};
    if (s.connected && now.packet == was.packet) continue;
    s.connected = true;
    s.last = now;
    pass(slot, was, now, post);
  }
}

bool xpadAnyConnected(const XPads& pads) {
  return std::any_of(pads.begin(), pads.end(), [](const XPadSlot& s) { return s.connected; });
}
