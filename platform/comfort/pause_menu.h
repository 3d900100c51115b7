// The pause menu, drawn over the held picture while the game is paused: Go
// on, Sound on/off, Volume, Full screen, Controls (a screen of the actions
// and their keys and buttons, to bind anew, clear and restore; saved when it
// closes). Its state is a plain
// struct; what an input does to it is a free function that says what the
// display is to do, and its picture is a pure function of its state and
// the sound's settings, drawn with the kit's font at the picture's own
// scale into the overlay (never into the game's page). Nothing of it
// reaches the game: it has no entry that plays, and Q and Esc stay the
// game's own keys (Esc here only leaves the menu, as Go on does).
#pragma once

#include <cstdint>
#include <string>

#include "platform/comfort/bindings.h"
#include "platform/comfort/gamepad.h"

// The device the player last used: the platform's texts name its controls.
enum class InputDevice : uint8_t { kKeyboard, kPad, kMouse, kTouch };

enum class MenuEntry : uint8_t { kGoOn, kSound, kVolume, kFullscreen, kControls };
constexpr int kMenuEntries = 5;

enum class MenuScreen : uint8_t { kMenu, kControls };

// The controls screen: a row for each action (bindings.h, in its order),
// then Restore the defaults and Back; the keys' page or the pad's.
constexpr int kControlsRowDefaults = kActionCount;
constexpr int kControlsRowBack = kActionCount + 1;
constexpr int kControlsRows = kActionCount + 2;
struct ControlsScreen {
  int row = 0;
  bool padPage = false;    // the pad's buttons shown, else the keys
  bool capturing = false;  // "press a key or a button" for the row's action
  Bindings edited;         // what it shows and changes, put in force when it closes
  bool changed = false;
  Action takenFrom = Action::kCount;  // the last binding took its key from this action
};

struct PauseMenu {
  MenuScreen screen = MenuScreen::kMenu;
  int selected = 0;  // a MenuEntry
  InputDevice device = InputDevice::kKeyboard;
  // Paused by a lost focus: the click that comes back to the window goes
  // on, wherever it falls, until the menu is used.
  bool clickGoesOn = false;
  ControlsScreen controls;
};

// What the player did, in the menu's words.
enum class MenuMove : uint8_t { kUp, kDown, kLeft, kRight, kChoose, kBack, kClear };

// What the display is to do about it.
enum class MenuAsk : uint8_t {
  kNothing,       // nothing changed
  kRedraw,        // the menu changed: show it anew
  kGoOn,          // the pause is over
  kSound,         // sound on <-> off
  kVolumeDown,    // the volume a step down
  kVolumeUp,      // the volume a step up
  kFullscreen,    // full screen <-> window
  kOpenControls,  // the controls screen is to open on the bindings in force (controlsOpen)
  kSaveBindings,  // the controls screen closed with changes: put them in force and save them
};

// The menu's move for a set-1 key code: the cursor keys move, Enter and
// Space choose, Esc goes back, Delete and Backspace clear (on the controls
// screen). False for any other key.
bool menuMoveOfKey(int code, MenuMove& move);
// The menu's move for a pad's button: the d-pad moves, A chooses, B goes
// back, X clears. False for the others (Start is the pause's own).
bool menuMoveOfPad(PadButton button, MenuMove& move);

// A new pause: the menu at its first entry, speaking of `device`;
// `byFocus`: the pause of a lost focus.
void menuOpen(PauseMenu& m, InputDevice device, bool byFocus);
MenuAsk menuMove(PauseMenu& m, MenuMove move);
// The controls screen opens on `now` (the bindings in force), on the pad's
// page for a pad's player.
void controlsOpen(PauseMenu& m, const Bindings& now);
// Whether the controls screen waits for a key or a button to bind.
bool menuCapturing(const PauseMenu& m);
// While it waits: a key (a set-1 code, kPauseKeyCode for the Pause key)
// binds to the row's action; Esc cancels and Delete clears instead. A pad's
// button (or the stick's direction) binds to it. menuCancel: neither (a
// touch control's key, which is no key of the keyboard).
MenuAsk menuBindKey(PauseMenu& m, int code);
MenuAsk menuBindPad(PauseMenu& m, PadButton button);
MenuAsk menuCancel(PauseMenu& m);
// A click or a touch at (x, y) of the w x h picture (x or y < 0: not known
// where): on an entry it chooses it (on Volume's - or + it steps), outside
// the menu's box it goes on, elsewhere in the box it does nothing. Not known
// where, or the first after a lost focus: it goes on. On the controls
// screen: on a row it chooses it, a second time binds (or restores, or goes
// back); on Keys or Pad it shows that page; while it waits for a key, on
// Clear it clears, elsewhere it cancels.
MenuAsk menuClick(PauseMenu& m, int x, int y, int w, int h);

// What the menu shows of the sound.
// What the menu shows of the sound, and the names of the pause's first key
// and button under the player's bindings (empty: none), for its words.
struct MenuView {
  bool muted = false;
  int volume = 8;
  std::string pauseKey = "P", pausePad = "Start";
};
// Draws the menu over `px` (w x h, 0x00RRGGBB; the dimmed picture): PAUSED,
// the box of entries with the chosen one lit, and a line naming the
// controls of m.device.
void drawPauseMenu(const PauseMenu& m, const MenuView& v, uint32_t* px, int w, int h);

// Where things are on a w x h picture, for the clicks and the tests.
struct MenuRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool holds(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};
MenuRect menuBoxRect(int w, int h);
MenuRect menuEntryRect(int entry, int w, int h);
// The - and + of Volume's bar.
MenuRect menuVolumeStepRect(bool up, int w, int h);
// The controls screen's rows, its pages' tabs and (while it waits for a
// key) its Clear.
MenuRect controlsRowRect(int row, int w, int h);
MenuRect controlsTabRect(bool pad, int w, int h);
MenuRect controlsClearRect(int w, int h);
// The controls screen's line of keys: how to bind, clear and go back with
// `device`.
std::string controlsHint(InputDevice device);
// The line under the entries: how to choose and go on with `device`, by
// the names of the pause's key and button in `v` (Esc and B, which leave
// the menu, where the pause has none).
std::string menuHint(InputDevice device, const MenuView& v = MenuView{});
