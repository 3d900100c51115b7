// The Win32 backend's gamepads: XInput, loaded when the window opens from
// xinput1_4.dll or, where that is missing, xinput9_1_0.dll; without either
// there are no pads. What the pads do becomes the core's events in pads.cpp.
#include <xinput.h>

#include "platform/win32/win32.h"

namespace {

using GetStateFn = DWORD(WINAPI*)(DWORD, XINPUT_STATE*);

}  // namespace

void padsOpen(Win32Pads& pads) {
  if (pads.dll) return;
  for (const wchar_t* name : {L"xinput1_4.dll", L"xinput9_1_0.dll"}) {
    HMODULE dll = LoadLibraryW(name);
    if (!dll) continue;
    if (FARPROC proc = GetProcAddress(dll, "XInputGetState")) {
      pads.dll = dll;
      pads.getState = reinterpret_cast<void (*)()>(proc);
      return;
    }
    FreeLibrary(dll);
  }
}

void padsClose(Win32Pads& pads) {
  if (!pads.dll) return;
  for (int slot = 0; slot < kXPadSlots; ++slot)
    if (pads.slots[size_t(slot)].connected) padRemoved(slot);
  pads.slots = XPads{};
  FreeLibrary(pads.dll);
  pads.dll = nullptr;
  pads.getState = nullptr;
}

void padsPoll(Win32Pads& pads, int64_t realNs, const XPadPost& post) {
  if (!pads.getState) return;
  const auto get = reinterpret_cast<GetStateFn>(pads.getState);
  const auto read = [get](int slot, XPadState& out) {
    XINPUT_STATE s{};
    if (get(DWORD(slot), &s) != ERROR_SUCCESS) return false;
    out.packet = s.dwPacketNumber;
    out.buttons = s.Gamepad.wButtons;
    out.thumbLX = s.Gamepad.sThumbLX;
    out.thumbLY = s.Gamepad.sThumbLY;
    return true;
  };
  xpadPoll(pads.slots, realNs, read, post);
}
