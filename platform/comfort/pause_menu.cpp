// The pause menu (pause_menu.h): its moves, its clicks and its picture.
#include "platform/comfort/pause_menu.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/comfort/canvas.h"
#include "platform/kit/kit.h"
#include "platform/sound/fsound.h"

namespace {

// The menu stands in a 320 x 240 picture, centred in a larger one. Rows 170
// and below stay clear: the held picture shows there (the title's slide,
// the level bar).
constexpr int kKeyEnter = 28;  // the main Enter and the keypad's
constexpr int kKeyDelete = 83, kKeyBackspace = 14;
constexpr int kFrameW = 320, kFrameH = 240;
constexpr int kBoxX = 48, kBoxY = 54, kBoxW = 224, kBoxH = 114;
constexpr int kEntryY = 58, kEntryH = 18, kTextX = 16;
constexpr int kPausedY = 30, kPausedScale = 2;
constexpr int kHintY = 155;
// Volume's row: its - and + halves of the bar, from the bar's left end.
constexpr int kVolumeX = 72, kVolumeMid = 124;
constexpr int kCell = 6, kCellGap = 2;

constexpr uint32_t kBoxColour = 0x101820, kBorder = 0x5060A0;
constexpr uint32_t kText = 0xC8C8D8, kLitBar = 0x284890, kLitText = 0xFFFF90;
constexpr uint32_t kHint = 0x9098B0, kPausedInk = 0xFFFFFF, kShadow = 0x000000;
constexpr uint32_t kCellOn = 0x60C0FF, kCellMuted = 0x607080, kCellOff = 0x404050;

int originX(int w) { return (w - kFrameW) / 2; }
int originY(int h) { return (h - kFrameH) / 2; }

int wrap(int i) { return (i % kMenuEntries + kMenuEntries) % kMenuEntries; }

MenuAsk choose(PauseMenu& m) {
  switch (MenuEntry(m.selected)) {
    case MenuEntry::kGoOn:
      return MenuAsk::kGoOn;
    case MenuEntry::kSound:
      return MenuAsk::kSound;
    case MenuEntry::kVolume:
      return MenuAsk::kVolumeUp;
    case MenuEntry::kFullscreen:
      return MenuAsk::kFullscreen;
    case MenuEntry::kControls:
      return MenuAsk::kOpenControls;
  }
  return MenuAsk::kNothing;
}

// ---- the controls screen -----------------------------------------------------
// A panel over the whole picture: the title and the pages' tabs, a row for
// each action (a short name, its keys or buttons), Restore the defaults and
// Back, then three lines: the chosen action's full title (or "Press a key or
// a button" and Clear), what the last change did or what is left unbound,
// and the device's keys.
constexpr int kPanelX = 4, kPanelY = 4, kPanelW = 312, kPanelH = 232;
constexpr int kRowsY = 20, kRowH = 10, kNameX = 12, kBindX = 124;
constexpr int kTitleY = 8, kTabKeysX = 216, kTabPadX = 264, kTabW = 40;
constexpr int kFootY = kRowsY + kControlsRows * kRowH + 4;
constexpr uint32_t kWarn = 0xFF9070, kPrompt = 0xFFE060;

// Short enough for the rows; the footer gives the full title.
const char* shortName(Action a) {
  constexpr const char* kNames[kActionCount] = {
      "Walk left", "Walk right", "Walk up",     "Walk down",  "Gun",   "Fire",
      "Sword",     "End game",   "Quit",        "Go on",      "Pause", "Sound",
      "Volume -",  "Volume +",   "Full screen", "Screenshot",
  };
  return int(a) < kActionCount ? kNames[int(a)] : "";
}

bool onAction(const ControlsScreen& c) { return c.row >= 0 && c.row < kActionCount; }

void clearRow(ControlsScreen& c) {
  Binding& b = c.edited[Action(c.row)];
  if (c.padPage) {
    b.pad = 0;
  } else {
    b.keys = {};
  }
  c.changed = true;
  c.takenFrom = Action::kCount;
}

MenuAsk closeControls(PauseMenu& m) {
  m.screen = MenuScreen::kMenu;
  m.selected = int(MenuEntry::kControls);
  m.controls.capturing = false;
  return m.controls.changed ? MenuAsk::kSaveBindings : MenuAsk::kRedraw;
}

MenuAsk chooseRow(PauseMenu& m) {
  ControlsScreen& c = m.controls;
  if (c.row == kControlsRowBack) return closeControls(m);
  if (c.row == kControlsRowDefaults) {
    restoreDefaults(c.edited);
    c.changed = true;
    c.takenFrom = Action::kCount;
    return MenuAsk::kRedraw;
  }
  c.capturing = true;
  return MenuAsk::kRedraw;
}

MenuAsk controlsMove(PauseMenu& m, MenuMove move) {
  ControlsScreen& c = m.controls;
  if (c.capturing) return move == MenuMove::kBack ? menuCancel(m) : MenuAsk::kNothing;
  switch (move) {
    case MenuMove::kUp:
    case MenuMove::kDown:
      c.row = ((c.row + (move == MenuMove::kUp ? -1 : 1)) % kControlsRows + kControlsRows) %
              kControlsRows;
      return MenuAsk::kRedraw;
    case MenuMove::kLeft:
    case MenuMove::kRight:
      c.padPage = !c.padPage;
      return MenuAsk::kRedraw;
    case MenuMove::kChoose:
      return chooseRow(m);
    case MenuMove::kBack:
      return closeControls(m);
    case MenuMove::kClear:
      if (!onAction(c)) return MenuAsk::kNothing;
      clearRow(c);
      return MenuAsk::kRedraw;
  }
  return MenuAsk::kNothing;
}

MenuAsk controlsClick(PauseMenu& m, int x, int y, int w, int h) {
  ControlsScreen& c = m.controls;
  if (c.capturing) {
    if (controlsClearRect(w, h).holds(x, y)) {
      c.capturing = false;
      clearRow(c);
      return MenuAsk::kRedraw;
    }
    return menuCancel(m);
  }
  for (const bool pad : {false, true}) {
    if (!controlsTabRect(pad, w, h).holds(x, y)) continue;
    c.padPage = pad;
    return MenuAsk::kRedraw;
  }
  for (int row = 0; row < kControlsRows; ++row) {
    if (!controlsRowRect(row, w, h).holds(x, y)) continue;
    // The back and the defaults at once; an action once chosen.
    if (row != c.row && row < kActionCount) {
      c.row = row;
      return MenuAsk::kRedraw;
    }
    c.row = row;
    return chooseRow(m);
  }
  return MenuAsk::kNothing;
}

void drawControls(Canvas& cv, const PauseMenu& m, int ox, int oy) {
  const ControlsScreen& c = m.controls;
  cv.box(ox + kPanelX, oy + kPanelY, ox + kPanelX + kPanelW - 1, oy + kPanelY + kPanelH - 1,
         kBorder);
  cv.box(ox + kPanelX + 1, oy + kPanelY + 1, ox + kPanelX + kPanelW - 2, oy + kPanelY + kPanelH - 2,
         kBoxColour);
  cv.text("CONTROLS", ox + kNameX, oy + kTitleY, 1, kPausedInk);
  for (const bool pad : {false, true}) {
    const MenuRect t = controlsTabRect(pad, cv.w, cv.h);
    const bool lit = c.padPage == pad;
    if (lit) cv.box(t.x, t.y, t.x + t.w - 1, t.y + t.h - 1, kLitBar);
    const char* word = pad ? "Pad" : "Keys";
    cv.text(word, t.x + (t.w - kGlyphSize * int(std::string(word).size())) / 2, t.y + 1, 1,
            lit ? kLitText : kText);
  }
  for (int row = 0; row < kControlsRows; ++row) {
    const MenuRect r = controlsRowRect(row, cv.w, cv.h);
    const bool lit = c.row == row;
    if (lit) cv.box(r.x, r.y, r.x + r.w - 1, r.y + r.h - 1, c.capturing ? 0x806020 : kLitBar);
    const uint32_t ink = lit ? kLitText : kText;
    const int ty = r.y + 1;
    if (row == kControlsRowDefaults) {
      cv.text("Restore the defaults", ox + kNameX, ty, 1, ink);
    } else if (row == kControlsRowBack) {
      cv.text("Back", ox + kNameX, ty, 1, ink);
    } else {
      const Action a = Action(row);
      cv.text(shortName(a), ox + kNameX, ty, 1, ink);
      std::string bound = c.padPage ? padText(c.edited, a) : keysText(c.edited, a);
      constexpr size_t kRoom = (kPanelX + kPanelW - kBindX - 4) / kGlyphSize;
      if (bound.size() > kRoom) bound = bound.substr(0, kRoom - 2) + "..";
      cv.text(bound.empty() ? "-" : bound.c_str(), ox + kBindX, ty, 1, bound.empty() ? kWarn : ink);
    }
  }
  // The footer.
  const int fy = oy + kFootY;
  cv.box(ox + kNameX, fy - 2, ox + kPanelX + kPanelW - 9, fy - 2, kBorder);
  if (c.capturing) {
    cv.text("Press a key or a button", ox + kNameX, fy + 1, 1, kPrompt);
    const MenuRect clear = controlsClearRect(cv.w, cv.h);
    cv.box(clear.x, clear.y, clear.x + clear.w - 1, clear.y + clear.h - 1, kLitBar);
    cv.text("Clear", clear.x + (clear.w - 5 * kGlyphSize) / 2, clear.y + 1, 1, kLitText);
  } else if (onAction(c)) {
    cv.text(actionInfo(Action(c.row)).title, ox + kNameX, fy + 1, 1, kText);
  }
  std::string note;
  uint32_t noteInk = kHint;
  if (c.takenFrom != Action::kCount) {
    note = std::string("Taken from: ") + shortName(c.takenFrom);
    noteInk = kWarn;
  } else if (const std::vector<Action> none = unboundActions(c.edited); !none.empty()) {
    note = std::string("Nothing for: ") + shortName(none.front());
    if (none.size() > 1) note += " and " + std::to_string(none.size() - 1) + " more";
    noteInk = kWarn;
  } else if (c.changed) {
    note = "Kept when you leave";
  }
  cv.text(note.c_str(), ox + kNameX, fy + 11, 1, noteInk);
  cv.text(controlsHint(m.device).c_str(), ox + kNameX, fy + 21, 1, kHint);
}

void drawEntry(Canvas& c, const PauseMenu& m, const MenuView& v, int i) {
  const MenuRect r = menuEntryRect(i, c.w, c.h);
  const bool lit = m.selected == i;
  if (lit) c.box(r.x, r.y + 1, r.x + r.w - 1, r.y + r.h - 2, kLitBar);
  const uint32_t ink = lit ? kLitText : kText;
  const int x = menuBoxRect(c.w, c.h).x + kTextX, y = r.y + (kEntryH - kGlyphSize) / 2;
  if (lit) c.text(">", x - 10, y, 1, ink);
  switch (MenuEntry(i)) {
    case MenuEntry::kGoOn:
      c.text("Go on", x, y, 1, ink);
      break;
    case MenuEntry::kSound:
      c.text(v.muted ? "Sound: off" : "Sound: on", x, y, 1, ink);
      break;
    case MenuEntry::kVolume: {
      c.text("Volume", x, y, 1, ink);
      const int bx = menuBoxRect(c.w, c.h).x;
      c.text("-", bx + kVolumeX + 8, y, 1, ink);
      const int cells = bx + kVolumeX + 20;
      for (int k = 0; k < kVolumeSteps; ++k) {
        const int cx = cells + k * (kCell + kCellGap);
        const uint32_t col = k >= v.volume ? kCellOff : v.muted ? kCellMuted : kCellOn;
        c.box(cx, y, cx + kCell - 1, y + kGlyphSize - 1, col);
      }
      c.text("+", cells + kVolumeSteps * (kCell + kCellGap) + 4, y, 1, ink);
      break;
    }
    case MenuEntry::kFullscreen:
      c.text("Full screen", x, y, 1, ink);
      break;
    case MenuEntry::kControls:
      c.text("Controls", x, y, 1, ink);
      break;
  }
}

void centred(Canvas& c, const std::string& s, int y, int scale, uint32_t ink, bool shadow) {
  const int x = (c.w - kGlyphSize * scale * int(s.size())) / 2;
  if (shadow) c.text(s.c_str(), x + scale, y + scale, scale, kShadow);
  c.text(s.c_str(), x, y, scale, ink);
}

}  // namespace

bool menuMoveOfKey(int code, MenuMove& move) {
  // clang-format off
  switch (code) {
    case kKeyUp: move = MenuMove::kUp; return true;
    case kKeyDown: move = MenuMove::kDown; return true;
    case kKeyLeft: move = MenuMove::kLeft; return true;
    case kKeyRight: move = MenuMove::kRight; return true;
    case kKeyEnter: case kKeySpace: move = MenuMove::kChoose; return true;
    case kKeyEsc: move = MenuMove::kBack; return true;
    case kKeyDelete: case kKeyBackspace: move = MenuMove::kClear; return true;
    default: return false;
  }
  // clang-format on
}

bool menuMoveOfPad(PadButton button, MenuMove& move) {
  // clang-format off
  switch (button) {
    case PadButton::kUp: move = MenuMove::kUp; return true;
    case PadButton::kDown: move = MenuMove::kDown; return true;
    case PadButton::kLeft: move = MenuMove::kLeft; return true;
    case PadButton::kRight: move = MenuMove::kRight; return true;
    case PadButton::kA: move = MenuMove::kChoose; return true;
    case PadButton::kB: move = MenuMove::kBack; return true;
    case PadButton::kX: move = MenuMove::kClear; return true;
    default: return false;
  }
  // clang-format on
}

void menuOpen(PauseMenu& m, InputDevice device, bool byFocus) {
  m = PauseMenu{};
  m.device = device;
  m.clickGoesOn = byFocus;
}

void controlsOpen(PauseMenu& m, const Bindings& now) {
  m.screen = MenuScreen::kControls;
  m.controls = ControlsScreen{};
  m.controls.edited = now;
  m.controls.padPage = m.device == InputDevice::kPad;
}

bool menuCapturing(const PauseMenu& m) {
  return m.screen == MenuScreen::kControls && m.controls.capturing;
}

MenuAsk menuBindKey(PauseMenu& m, int code) {
  ControlsScreen& c = m.controls;
  if (!menuCapturing(m)) return MenuAsk::kNothing;
  if (code == kKeyEsc) return menuCancel(m);
  c.capturing = false;
  if (code == kKeyDelete) {
    c.padPage = false;
    clearRow(c);
    return MenuAsk::kRedraw;
  }
  if (keyName(code).empty()) return MenuAsk::kRedraw;  // no key a person could name
  c.takenFrom = bindKey(c.edited, Action(c.row), code);
  c.padPage = false;
  c.changed = true;
  return MenuAsk::kRedraw;
}

MenuAsk menuBindPad(PauseMenu& m, PadButton button) {
  ControlsScreen& c = m.controls;
  if (!menuCapturing(m) || int(button) >= kPadButtonCount) return MenuAsk::kNothing;
  c.capturing = false;
  c.takenFrom = bindPadButton(c.edited, Action(c.row), button);
  c.padPage = true;
  c.changed = true;
  return MenuAsk::kRedraw;
}

MenuAsk menuCancel(PauseMenu& m) {
  if (!menuCapturing(m)) return MenuAsk::kNothing;
  m.controls.capturing = false;
  return MenuAsk::kRedraw;
}

MenuAsk menuMove(PauseMenu& m, MenuMove move) {
  m.clickGoesOn = false;
  if (m.screen == MenuScreen::kControls) return controlsMove(m, move);
  switch (move) {
    case MenuMove::kUp:
    case MenuMove::kDown:
      m.selected = wrap(m.selected + (move == MenuMove::kUp ? -1 : 1));
      return MenuAsk::kRedraw;
    case MenuMove::kLeft:
    case MenuMove::kRight:
      if (MenuEntry(m.selected) != MenuEntry::kVolume) return MenuAsk::kNothing;
      return move == MenuMove::kLeft ? MenuAsk::kVolumeDown : MenuAsk::kVolumeUp;
    case MenuMove::kChoose:
      return choose(m);
    case MenuMove::kBack:
      return MenuAsk::kGoOn;
    case MenuMove::kClear:
      return MenuAsk::kNothing;
  }
  return MenuAsk::kNothing;
}

MenuAsk menuClick(PauseMenu& m, int x, int y, int w, int h) {
  if (x < 0 || y < 0 || m.clickGoesOn) return MenuAsk::kGoOn;
  if (m.screen == MenuScreen::kControls) return controlsClick(m, x, y, w, h);
  if (!menuBoxRect(w, h).holds(x, y)) return MenuAsk::kGoOn;
  for (int i = 0; i < kMenuEntries; ++i) {
    if (!menuEntryRect(i, w, h).holds(x, y)) continue;
    m.selected = i;
    if (MenuEntry(i) == MenuEntry::kVolume) {
      if (menuVolumeStepRect(false, w, h).holds(x, y)) return MenuAsk::kVolumeDown;
      if (menuVolumeStepRect(true, w, h).holds(x, y)) return MenuAsk::kVolumeUp;
      return MenuAsk::kRedraw;
    }
    return choose(m);
  }
  return MenuAsk::kNothing;
}

MenuRect menuBoxRect(int w, int h) {
  return {originX(w) + kBoxX, originY(h) + kBoxY, kBoxW, kBoxH};
}

MenuRect menuEntryRect(int entry, int w, int h) {
  const MenuRect box = menuBoxRect(w, h);
  return {box.x + 4, originY(h) + kEntryY + entry * kEntryH, box.w - 8, kEntryH};
}

MenuRect menuVolumeStepRect(bool up, int w, int h) {
  const MenuRect row = menuEntryRect(int(MenuEntry::kVolume), w, h);
  const int bx = menuBoxRect(w, h).x;
  if (!up) return {bx + kVolumeX, row.y, kVolumeMid - kVolumeX, row.h};
  return {bx + kVolumeMid, row.y, row.x + row.w - (bx + kVolumeMid), row.h};
}

MenuRect controlsRowRect(int row, int w, int h) {
  return {originX(w) + kPanelX + 4, originY(h) + kRowsY + row * kRowH, kPanelW - 8, kRowH};
}

MenuRect controlsTabRect(bool pad, int w, int h) {
  return {originX(w) + (pad ? kTabPadX : kTabKeysX), originY(h) + kTitleY - 1, kTabW, kRowH};
}

MenuRect controlsClearRect(int w, int h) {
  return {originX(w) + kTabPadX, originY(h) + kFootY, kTabW + 4, kRowH};
}

std::string controlsHint(InputDevice device) {
  switch (device) {
    case InputDevice::kKeyboard:
      return "Enter: bind  Del: clear  Esc: back";
    case InputDevice::kPad:
      return "A: bind  X: clear  B: back";
    case InputDevice::kMouse:
      return "Click a row twice to bind";
    case InputDevice::kTouch:
      return "Tap a row twice to bind";
  }
  return {};
}

std::string menuHint(InputDevice device, const MenuView& v) {
  // Both halves where they fit in the box, else how to go on alone.
  const auto words = [](const char* choose, const std::string& goOn) {
    const std::string all = std::string(choose) + "  " + goOn + ": play on";
    constexpr size_t kRoom = (kBoxW - 8) / kGlyphSize;
    return all.size() <= kRoom ? all : (goOn + ": play on").substr(0, kRoom);
  };
  switch (device) {
    case InputDevice::kKeyboard:
      return words("Enter: choose", v.pauseKey.empty() ? "Esc" : v.pauseKey);
    case InputDevice::kPad:
      return words("A: choose", v.pausePad.empty() ? "B" : v.pausePad);
    case InputDevice::kMouse:
      return "Click an entry to choose";
    case InputDevice::kTouch:
      return "Tap an entry to choose";
  }
  return {};
}

void drawPauseMenu(const PauseMenu& m, const MenuView& v, uint32_t* px, int w, int h) {
  Canvas c{px, w, h};
  const int oy = originY(h);
  if (m.screen == MenuScreen::kControls) {
    drawControls(c, m, originX(w), oy);
    return;
  }
  centred(c, "PAUSED", oy + kPausedY, kPausedScale, kPausedInk, true);
  const MenuRect box = menuBoxRect(w, h);
  c.box(box.x, box.y, box.x + box.w - 1, box.y + box.h - 1, kBorder);
  c.box(box.x + 1, box.y + 1, box.x + box.w - 2, box.y + box.h - 2, kBoxColour);
  for (int i = 0; i < kMenuEntries; ++i) drawEntry(c, m, v, i);
  c.box(box.x + 8, oy + kHintY - 5, box.x + box.w - 9, oy + kHintY - 5, kBorder);
  centred(c, menuHint(m.device, v), oy + kHintY, 1, kHint, false);
}
