// The pause menu (pause_menu.h): its moves, its clicks and its picture.
#include "platform/comfort/pause_menu.h"

#include <algorithm>

#include "platform/comfort/canvas.h"
#include "platform/kit/kit.h"
#include "platform/sound/fsound.h"

namespace {

// The menu stands in a 320 x 240 picture, centred in a larger one. Rows 170
// and below stay clear: the held picture shows there (the title's slide,
// the level bar).
constexpr int kKeyEnter = 28;  // the main Enter and the keypad's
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
      m.screen = MenuScreen::kControls;
      return MenuAsk::kRedraw;
  }
  return MenuAsk::kNothing;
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
    default: return false;
  }
  // clang-format on
}

void menuOpen(PauseMenu& m, InputDevice device, bool byFocus) {
  m = PauseMenu{};
  m.device = device;
  m.clickGoesOn = byFocus;
}

MenuAsk menuMove(PauseMenu& m, MenuMove move) {
  m.clickGoesOn = false;
  if (m.screen == MenuScreen::kControls) {
    if (move != MenuMove::kBack && move != MenuMove::kChoose) return MenuAsk::kNothing;
    m.screen = MenuScreen::kMenu;
    return MenuAsk::kRedraw;
  }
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
  }
  return MenuAsk::kNothing;
}

MenuAsk menuClick(PauseMenu& m, int x, int y, int w, int h) {
  if (x < 0 || y < 0 || m.clickGoesOn) return MenuAsk::kGoOn;
  if (m.screen == MenuScreen::kControls) return menuMove(m, MenuMove::kBack);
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

std::string menuHint(InputDevice device) {
  switch (device) {
    case InputDevice::kKeyboard:
      return "Enter: choose  P: play on";
    case InputDevice::kPad:
      return "A: choose  Start: play on";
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
  centred(c, "PAUSED", oy + kPausedY, kPausedScale, kPausedInk, true);
  const MenuRect box = menuBoxRect(w, h);
  c.box(box.x, box.y, box.x + box.w - 1, box.y + box.h - 1, kBorder);
  c.box(box.x + 1, box.y + 1, box.x + box.w - 2, box.y + box.h - 2, kBoxColour);
  if (m.screen == MenuScreen::kMenu) {
    for (int i = 0; i < kMenuEntries; ++i) drawEntry(c, m, v, i);
  }
  c.box(box.x + 8, oy + kHintY - 5, box.x + box.w - 9, oy + kHintY - 5, kBorder);
  centred(c, menuHint(m.device), oy + kHintY, 1, kHint, false);
}
