// XInput's pads as the real display's pad events: the state of each of the
// four slots, as XInputGetState gives it, is compared with the last one and
// what changed is posted, as the SDL backend posts its pads' events; the
// core decides what they may do (real_display.h). No Windows header here:
// xinput.cpp reads the pads and hands their states over, so the mapping can
// be checked anywhere.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "platform/comfort/real_display.h"

// XINPUT_GAMEPAD's button bits.
// clang-format off
enum XPadBit : uint16_t {
  kXPadUp = 0x0001, kXPadDown = 0x0002, kXPadLeft = 0x0004, kXPadRight = 0x0008,
  kXPadStart = 0x0010, kXPadBack = 0x0020, kXPadLeftThumb = 0x0040, kXPadRightThumb = 0x0080,
  kXPadLeftShoulder = 0x0100, kXPadRightShoulder = 0x0200,
  kXPadA = 0x1000, kXPadB = 0x2000, kXPadX = 0x4000, kXPadY = 0x8000,
};
// clang-format on

// What of XINPUT_STATE the game reads. The stick's y grows upwards, as
// XInput has it.
struct XPadState {
  uint32_t packet = 0;  // changes whenever anything on the pad did
  uint16_t buttons = 0;
  int16_t thumbLX = 0, thumbLY = 0;
};

constexpr int kXPadSlots = 4;
// An empty slot is asked again at most this often: asking is slow there
// (XInput's own advice).
constexpr int64_t kXPadProbeNs = 1000000000;

struct XPadSlot {
  bool connected = false;
  XPadState last;           // as last read, passed on or not
  int64_t nextProbeNs = 0;  // an empty slot is asked from then on
};
using XPads = std::array<XPadSlot, kXPadSlots>;

// Reads one slot: false when no pad is there.
using XPadRead = std::function<bool(int slot, XPadState& state)>;
// Takes a pad's event (the backend's post).
using XPadPost = std::function<void(const SystemEvent& event)>;

// Reads every connected slot and one empty slot that is due, and posts
// what changed (the slot is the pad): its buttons, Start among them, and
// its left stick; a pad gone, padGoneEvent. Whether the game is paused or
// the window in front is no matter here: the state is followed all the
// same.
void xpadPoll(XPads& pads, int64_t nowNs, const XPadRead& read, const XPadPost& post);
// Any pad connected (the pause then waits for Start in short steps).
bool xpadAnyConnected(const XPads& pads);
