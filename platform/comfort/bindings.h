// The player's own keys and pad buttons for every action, the same for every
// real backend. A binding is a translation before the kit: a key or a
// button bound to one of the game's actions gives that action's own set-1
// code (the code of today's key for it), so the game, its trace and a
// recording hear only their own codes, and a recording made with any
// bindings replays without them. A key or button bound to one of the
// platform's actions (pause, mute, ...) never reaches the game.
//
// A key bound to nothing keeps its own code, unless that code is one of
// the game's actions: then it gives the code of the key for the waits, so
// that it still ends a wait and does nothing in play. A pad button bound to
// nothing does nothing.
//
// The bindings live in settings.ini, one section per device:
//   [keyboard]
//   walk_left = Left, A
//   [pad]
//   fire = B
// A key is named by the key of the US layout in its place, except the
// letters, which follow the labels of the player's layout (labels.h); the
// keypad's keys share names with the keys they stand beside (its 8 is Up).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// ---- the actions, in the order a controls screen shows them ----------------
enum class Action : uint8_t {
  kWalkLeft,
  kWalkRight,
  kWalkUp,  // and the crosshair up with the gun drawn
  kWalkDown,
  kGun,  // draw or put away the gun
  kFire,
  kSword,
  kEndGame,  // Esc: the game ends
  kQuit,     // Q: no more games, at "Play once more?"
  kAnyKey,   // a key for the waits (any key does there; this one does nothing else)
  kPause,
  kMute,
  kVolumeDown,
  kVolumeUp,
  kFullscreen,
  kScreenshot,
  kCount
};
constexpr int kActionCount = int(Action::kCount);

// The platform's keys: they never reach the game (comfort.h).
enum class PlatformKey { kNone, kPause, kMute, kVolumeDown, kVolumeUp, kFullscreen, kScreenshot };

struct ActionInfo {
  const char* name;   // in settings.ini: walk_left
  const char* title;  // on the controls screen: "Walk left"
  int gameCode;       // the set-1 code the game hears for it; 0 for the platform's actions
  PlatformKey platform;
};
const ActionInfo& actionInfo(Action a);
// Every action, in the order above (for a range-for).
const std::array<Action, kActionCount>& allActions();

// ---- keys and pad buttons --------------------------------------------------
// Keys are set-1 codes (1..127) as the backends give them after the labels
// rule, and kPauseKeyCode for the Pause key, which has no code of one byte.
constexpr int kPauseKeyCode = 128;
constexpr int kMostKeysPerAction = 2;
// The code the game hears for the key for the waits (Enter).
constexpr int kAnyKeyCode = 28;

// A pad's inputs. The stick's four directions count as buttons (pressed
// beyond the dead zone, gamepad.h); kOther is every button the others do not
// name (the triggers on some systems, a button without a standard place).
// clang-format off
enum class PadButton : uint8_t {
  kA, kB, kX, kY, kBack, kStart, kUp, kDown, kLeft, kRight,
  kGuide, kLB, kRB, kLS, kRS,
  kStickUp, kStickDown, kStickLeft, kStickRight,
  kOther, kCount
};
// clang-format on
constexpr int kPadButtonCount = int(PadButton::kCount);

// The names a person reads and writes: "Left", "A", "F12", "Pause";
// "DPadLeft", "StickLeft", "LB". Empty for a code with no key.
std::string keyName(int code);
std::string padButtonName(PadButton b);
// A name back to its key (any case; a few others too: "Escape",
// "Return", "-", "=", single letters and digits): 0 for none.
int keyOfName(const std::string& name);
// False for a name of no pad button.
bool padButtonOfName(const std::string& name, PadButton& b);

// ---- the bindings ----------------------------------------------------------
struct Binding {
  std::array<uint8_t, kMostKeysPerAction> keys{};  // 0: none; the first is the main one
  uint32_t pad = 0;                                // a bit for each PadButton
};
struct Bindings {
  std::array<Binding, kActionCount> of{};
  Binding& operator[](Action a) { return of[size_t(a)]; }
  const Binding& operator[](Action a) const { return of[size_t(a)]; }
};
bool operator==(const Bindings& a, const Bindings& b);
inline bool operator!=(const Bindings& a, const Bindings& b) { return !(a == b); }

// Today's keys and pad table: the cursor keys, W, Space, K, Esc, Q, Enter;
// P (and Pause), M, - and = (and the keypad's - and +), F11, F12; on a pad
// the d-pad and the stick walk, A fires, X swings the sword, Y draws the
// gun, B ends the game, Back quits, Start pauses, the other buttons serve
// the waits.
const Bindings& defaultBindings();

// An action's bindings as a person reads them: "Left, A" (empty for none);
// "DPadLeft, StickLeft".
std::string keysText(const Bindings& b, Action a);
std::string padText(const Bindings& b, Action a);

// The action a key or a pad button is bound to, or Action::kCount.
Action actionOfKey(const Bindings& b, int code);
Action actionOfPadButton(const Bindings& b, PadButton button);

// ---- changing them (a controls screen) -----------------------------------
// The key becomes the action's main key (its former main key the second,
// the second let go); a key another action had is taken from it. Returns
// the action it was taken from, or Action::kCount. A code of no key changes
// nothing.
Action bindKey(Bindings& b, Action a, int code);
// The button is added to the action's; taken from another as bindKey does.
Action bindPadButton(Bindings& b, Action a, PadButton button);
// The action's keys and buttons let go of.
void clearBinding(Bindings& b, Action a);
// Every action back to today's keys.
void restoreDefaults(Bindings& b);
// The actions with no key and no button at all.
std::vector<Action> unboundActions(const Bindings& b);

// ---- the bindings in force (comfort.cpp) ---------------------------------
// What settings.ini gave at the start, or what was set since.
const Bindings& comfortBindings();
// Puts `b` in force and saves the settings with it (false with `error` when
// they cannot be kept; they are in force all the same). A pad's held
// buttons are let go of first.
bool comfortSetBindings(const Bindings& b, std::string& error);

// ---- what a key or a button does under the bindings in force -------------
// For a key (kPauseKeyCode for the Pause key): the code the game hears
// (0: none) or the platform's key it is.
struct KeyRoute {
  int code = 0;
  PlatformKey platform = PlatformKey::kNone;
};
KeyRoute routeKey(const Bindings& b, int code);
KeyRoute routePadButton(const Bindings& b, PadButton button);

// ---- the settings file's sections ------------------------------------------
// One line of a [keyboard] or [pad] section: `name = value`.
struct BindingLine {
  bool pad = false;  // the [pad] section, else [keyboard]
  std::string name, value;
  size_t lineNo = 0;
};
// The bindings that `lines` (in the file's order) give over the defaults.
// Each unknown action, unknown key name, too many keys and each key given
// to two actions is one line in `warnings` ("settings WHERE: line N: ..."),
// the action concerned keeping its default and the rest kept; so is an
// action left with no key or button at all.
Bindings bindingsOfLines(const std::vector<BindingLine>& lines, const std::string& where,
                         std::vector<std::string>& warnings);
// The [keyboard] and [pad] sections for `b`, every action named (an action
// with none: `name =`); bindingsOfLines reads them back as `b`.
std::string bindingsText(const Bindings& b);
