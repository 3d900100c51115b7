// The SDL backend's gamepads, through SDL's game controller API: pads are
// opened as they come and closed as they go, and their buttons and sticks
// reach the display (real_display.h) as events.
#include "platform/comfort/gamepad.h"
#include "platform/sdl/internal.h"

namespace {

PadButton padButtonOf(Uint8 b) {
  // clang-format off
  switch (b) {
    case SDL_CONTROLLER_BUTTON_A: return PadButton::kA;
    case SDL_CONTROLLER_BUTTON_B: return PadButton::kB;
    case SDL_CONTROLLER_BUTTON_X: return PadButton::kX;
    case SDL_CONTROLLER_BUTTON_Y: return PadButton::kY;
    case SDL_CONTROLLER_BUTTON_BACK: return PadButton::kBack;
    case SDL_CONTROLLER_BUTTON_START: return PadButton::kStart;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return PadButton::kUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return PadButton::kDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return PadButton::kLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return PadButton::kRight;
    case SDL_CONTROLLER_BUTTON_GUIDE: return PadButton::kGuide;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return PadButton::kLB;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return PadButton::kRB;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return PadButton::kLS;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return PadButton::kRS;
    default: return PadButton::kOther;
  }
  // clang-format on
}

PadAxis padAxisOf(Uint8 a) {
  // clang-format off
  switch (a) {
    case SDL_CONTROLLER_AXIS_LEFTX: return PadAxis::kLeftX;
    case SDL_CONTROLLER_AXIS_LEFTY: return PadAxis::kLeftY;
    default: return PadAxis::kOther;
  }
  // clang-format on
}

}  // namespace

void SdlBackend::openPad(int deviceIndex) {
  if (!SDL_IsGameController(deviceIndex)) return;
  SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
  if (!pad) return;
  const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
  if (pads_.count(id)) {
    SDL_GameControllerClose(pad);  // opened already (SDL counts the opens)
    return;
  }
  pads_[id] = pad;
}

void SdlBackend::closePad(SDL_JoystickID id) {
  auto it = pads_.find(id);
  if (it == pads_.end()) return;
  SDL_GameControllerClose(it->second);
  pads_.erase(it);
}

void SdlBackend::closePads() {
  // The backend's end: what they held is let go of now, not at a next pump.
  while (!pads_.empty()) {
    padRemoved(int(pads_.begin()->first));
    closePad(pads_.begin()->first);
  }
}

void SdlBackend::translatePad(const SDL_Event& ev) {
  switch (ev.type) {
    case SDL_CONTROLLERDEVICEADDED:
      openPad(ev.cdevice.which);  // a device index here
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      post(padGoneEvent(int(ev.cdevice.which)));  // an instance id here
      closePad(ev.cdevice.which);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      post(padButtonEvent(int(ev.cbutton.which), padButtonOf(ev.cbutton.button),
                          ev.type == SDL_CONTROLLERBUTTONDOWN, ev.cbutton.button));
      break;
    case SDL_CONTROLLERAXISMOTION:
      post(padAxisEvent(int(ev.caxis.which), padAxisOf(ev.caxis.axis), ev.caxis.value));
      break;
    default:
      break;
  }
}
