/* A stand-in for XInput that the Windows pad test puts beside a copy of
 * blueknight.exe, so that a game under Wine has a pad the test moves: the
 * pad in slot 0 holds what the file named by BK_TEST_PAD says, one line
 * "BUTTONS LX LY" in decimal (XINPUT_GAMEPAD's button bits, the left
 * stick), which the test replaces whole as it plays. Every change is a new
 * packet. Without the variable or the file, or in the other slots, no pad
 * is connected. */
#define WIN32_LEAN_AND_MEAN
#include <stdio.h>
#include <windows.h>

typedef struct {
  WORD wButtons;
  BYTE bLeftTrigger, bRightTrigger;
  SHORT sThumbLX, sThumbLY, sThumbRX, sThumbRY;
} Gamepad;
typedef struct {
  DWORD dwPacketNumber;
  Gamepad Gamepad;
} State;

static DWORD packet;
static int lastButtons = -1, lastX, lastY;

__declspec(dllexport) DWORD WINAPI XInputGetState(DWORD user, State* state) {
  char path[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("BK_TEST_PAD", path, sizeof path);
  FILE* f;
  int buttons = 0, x = 0, y = 0;
  if (user != 0 || n == 0 || n >= sizeof path) return ERROR_DEVICE_NOT_CONNECTED;
  f = fopen(path, "r");
  if (!f) return ERROR_DEVICE_NOT_CONNECTED;
  if (fscanf(f, "%d %d %d", &buttons, &x, &y) != 3) {
    buttons = lastButtons < 0 ? 0 : lastButtons; /* caught mid-write: as it was */
    x = lastX;
    y = lastY;
  }
  fclose(f);
  if (buttons != lastButtons || x != lastX || y != lastY) ++packet;
  lastButtons = buttons;
  lastX = x;
  lastY = y;
  ZeroMemory(state, sizeof *state);
  state->dwPacketNumber = packet;
  state->Gamepad.wButtons = (WORD)buttons;
  state->Gamepad.sThumbLX = (SHORT)x;
  state->Gamepad.sThumbLY = (SHORT)y;
  return ERROR_SUCCESS;
}
