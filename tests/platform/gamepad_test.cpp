// Gamepads through the SDL backend: SDL's virtual joysticks stand in for
// real pads, and what they do must reach the kit as keys. SDL here is the
// test's tool for making pads; the game only ever sees the kit.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/comfort/gamepad.h"
#include "platform/kit/kit.h"
#include "platform/sdl/backend.h"
#include "tests/platform/pad_keys.h"
#include "tests/support/common.h"

namespace {

class Pads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);  // the dummy window has no focus
    config_ = new TempDir;
    setenv("XDG_CONFIG_HOME", config_->path.c_str(), 1);
    backend_ = makeSdlBackend(SdlOptions{true}).release();
    ASSERT_NE(backend_, nullptr);
    installBackend(backend_);
    openGameDisplay();
  }
  static void TearDownTestSuite() {
    installBackend(nullptr);
    delete backend_;
    delete config_;
  }
  void SetUp() override {
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.name = "virtual pad";
    index_ = SDL_JoystickAttachVirtualEx(&d);
    ASSERT_GE(index_, 0) << SDL_GetError();
    stick_ = SDL_JoystickOpen(index_);
    ASSERT_NE(stick_, nullptr) << SDL_GetError();
    ASSERT_TRUE(SDL_IsGameController(index_));
    settle();
    log_.takePresses();
  }
  void TearDown() override {
    if (stick_) SDL_JoystickClose(stick_);
    if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
    settle();
  }
  // Lets SDL turn the new state into events and the backend pass them on.
  static void settle() {
    for (int i = 0; i < 3; ++i) {
      SDL_Delay(2);
      sleepUnbroken(1);  // keys from a device reach the kit inside its waits
    }
  }
  static Backend* backend_;
  static TempDir* config_;
  int index_ = -1;
  SDL_Joystick* stick_ = nullptr;
  KeyLog log_;  // what each step pressed, however long it took: a held key repeats
};
Backend* Pads::backend_ = nullptr;
TempDir* Pads::config_ = nullptr;

// A button or a stick position, then the keys held afterwards and the keys
// that entered the buffer on the way.
struct PadStep {
  const char* what;
  enum { kButton, kAxis } kind;
  int which, value;
  std::vector<int> held, buffered;
};

TEST_F(Pads, ButtonsAndTheStickGiveTheirKeys) {
  // clang-format off
  const PadStep steps[] = {
      {"A down", PadStep::kButton, SDL_CONTROLLER_BUTTON_A, 1, {kKeySpace}, {kKeySpace}},
      {"A up", PadStep::kButton, SDL_CONTROLLER_BUTTON_A, 0, {}, {}},
      {"X", PadStep::kButton, SDL_CONTROLLER_BUTTON_X, 1, {kKeyK}, {kKeyK}},
      {"X up", PadStep::kButton, SDL_CONTROLLER_BUTTON_X, 0, {}, {}},
      {"Y", PadStep::kButton, SDL_CONTROLLER_BUTTON_Y, 1, {kKeyW}, {kKeyW}},
      {"Y up", PadStep::kButton, SDL_CONTROLLER_BUTTON_Y, 0, {}, {}},
      {"B", PadStep::kButton, SDL_CONTROLLER_BUTTON_B, 1, {kKeyEsc}, {kKeyEsc}},
      {"B up", PadStep::kButton, SDL_CONTROLLER_BUTTON_B, 0, {}, {}},
      {"Back", PadStep::kButton, SDL_CONTROLLER_BUTTON_BACK, 1, {kKeyQ}, {kKeyQ}},
      {"Back up", PadStep::kButton, SDL_CONTROLLER_BUTTON_BACK, 0, {}, {}},
      {"a shoulder: any key", PadStep::kButton, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 1, {kEnter}, {kEnter}},
      {"the other shoulder too: Enter held once", PadStep::kButton, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 1, {kEnter}, {}},
      {"one shoulder up: the other still holds Enter", PadStep::kButton, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0, {kEnter}, {}},
      {"a thumb button as well", PadStep::kButton, SDL_CONTROLLER_BUTTON_LEFTSTICK, 1, {kEnter}, {}},
      {"the other shoulder up", PadStep::kButton, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0, {kEnter}, {}},
      {"the last of them up", PadStep::kButton, SDL_CONTROLLER_BUTTON_LEFTSTICK, 0, {}, {}},
      {"d-pad up", PadStep::kButton, SDL_CONTROLLER_BUTTON_DPAD_UP, 1, {kKeyUp}, {kKeyUp}},
      {"stick up as well", PadStep::kAxis, SDL_CONTROLLER_AXIS_LEFTY, -30000, {kKeyUp}, {}},
      {"d-pad let go, stick still up", PadStep::kButton, SDL_CONTROLLER_BUTTON_DPAD_UP, 0, {kKeyUp}, {}},
      {"stick back", PadStep::kAxis, SDL_CONTROLLER_AXIS_LEFTY, 0, {}, {}},
      {"d-pad left", PadStep::kButton, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1, {kKeyLeft}, {kKeyLeft}},
      {"d-pad left up", PadStep::kButton, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0, {}, {}},
      {"stick in the dead zone", PadStep::kAxis, SDL_CONTROLLER_AXIS_LEFTX, 9000, {}, {}},
      {"stick right", PadStep::kAxis, SDL_CONTROLLER_AXIS_LEFTX, 20000, {kKeyRight}, {kKeyRight}},
      {"stick eased, not yet let go", PadStep::kAxis, SDL_CONTROLLER_AXIS_LEFTX, 12000, {kKeyRight}, {}},
      {"stick into the dead zone", PadStep::kAxis, SDL_CONTROLLER_AXIS_LEFTX, 4000, {}, {}},
      {"stick left", PadStep::kAxis, SDL_CONTROLLER_AXIS_LEFTX, -32768, {kKeyLeft}, {kKeyLeft}},
      {"stick straight over to right", PadStep::kAxis, SDL_CONTROLLER_AXIS_LEFTX, 32767, {kKeyRight}, {kKeyRight}},
      {"stick down", PadStep::kAxis, SDL_CONTROLLER_AXIS_LEFTY, 25000, {kKeyDown, kKeyRight}, {kKeyDown}},
      {"the right stick is nothing", PadStep::kAxis, SDL_CONTROLLER_AXIS_RIGHTX, 30000, {kKeyDown, kKeyRight}, {}},
  };
  // clang-format on
  for (const PadStep& s : steps) {
    if (s.kind == PadStep::kButton)
      ASSERT_EQ(SDL_JoystickSetVirtualButton(stick_, s.which, Uint8(s.value)), 0) << SDL_GetError();
    else
      ASSERT_EQ(SDL_JoystickSetVirtualAxis(stick_, s.which, Sint16(s.value)), 0) << SDL_GetError();
    settle();
    EXPECT_EQ(held(), s.held) << s.what;
    EXPECT_EQ(log_.takePresses(), s.buffered) << s.what;
  }
}

// Unplugged while the stick and a button are held: the keys are let go.
TEST_F(Pads, AnUnpluggedPadLetsGoOfItsKeys) {
  ASSERT_EQ(SDL_JoystickSetVirtualAxis(stick_, SDL_CONTROLLER_AXIS_LEFTX, 30000), 0);
  ASSERT_EQ(SDL_JoystickSetVirtualButton(stick_, SDL_CONTROLLER_BUTTON_A, 1), 0);
  settle();
  EXPECT_EQ(held(), (std::vector<int>{kKeySpace, kKeyRight}));
  SDL_JoystickClose(stick_);
  stick_ = nullptr;
  ASSERT_EQ(SDL_JoystickDetachVirtual(index_), 0);
  index_ = -1;
  settle();
  EXPECT_EQ(held(), std::vector<int>{});
}

// Start is the pause, which the backend carries out: it gives no key.
TEST(PadMapping, StartAsksForThePauseAndGivesNoKey) {
  EXPECT_EQ(padButton(7, PadButton::kStart, true), PlatformKey::kPause);
  EXPECT_EQ(padButton(7, PadButton::kStart, false), PlatformKey::kNone);
  EXPECT_EQ(padButton(7, PadButton::kA, true), PlatformKey::kNone);
  padRemoved(7);
}

}  // namespace
