// The pause menu on its own: what each move and click does to it and asks
// of the display, and its picture: PAUSED above the box, the chosen entry
// lit, the sound's state, the words of the device last used, and the held
// picture left as it was around the box.
#include "platform/comfort/pause_menu.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/sound/fsound.h"

namespace {

// The game's own picture size. The helpers below index their pixels by it, so they fit pictures of
// this size alone.
constexpr int kW = 320, kH = 240;
using Ask = MenuAsk;
using Move = MenuMove;

struct Centre {
  int x, y;
};
// Halving rounds down, so the point lies inside any rectangle at least one pixel wide and high,
// which a click test needs.
Centre centre(const MenuRect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

// Feeds moves to a freshly opened menu and compares the whole list of answers, not just the last.
// The menu changes its own selection, while sound, volume, full screen and going on are handed
// back as requests for the caller to carry out.
TEST(PauseMenu, MovesChooseTheEntriesAndSayWhatTheDisplayIsToDo) {
  struct Case {
    const char* what;
    std::vector<Move> moves;
    std::vector<Ask> asks;  // one for each move
    int selected;
    // Stays kMenu even after kOpenControls: the menu only asks for that screen, and the caller
    // opens it with controlsOpen, as the controls tests do.
    MenuScreen screen;
  };
  const Case cases[] = {
      {"Enter on the first entry goes on", {Move::kChoose}, {Ask::kGoOn}, 0, MenuScreen::kMenu},
      {"down to Sound, chosen twice",
       {Move::kDown, Move::kChoose, Move::kChoose},
       {Ask::kRedraw, Ask::kSound, Ask::kSound},
       1,
       MenuScreen::kMenu},
      {"Volume: left and right step it, choosing steps it up",
       {Move::kDown, Move::kDown, Move::kLeft, Move::kRight, Move::kChoose},
       {Ask::kRedraw, Ask::kRedraw, Ask::kVolumeDown, Ask::kVolumeUp, Ask::kVolumeUp},
       2,
       MenuScreen::kMenu},
      {"left and right elsewhere do nothing",
       {Move::kLeft, Move::kRight},
       {Ask::kNothing, Ask::kNothing},
       0,
       MenuScreen::kMenu},
      {"up from the first wraps to Controls, which asks for its screen",
       {Move::kUp, Move::kChoose},
       {Ask::kRedraw, Ask::kOpenControls},
       4,
       MenuScreen::kMenu},
      {"down from the last wraps to Go on",
       {Move::kUp, Move::kDown},
       {Ask::kRedraw, Ask::kRedraw},
       0,
       MenuScreen::kMenu},
      {"Full screen",
       {Move::kUp, Move::kUp, Move::kChoose},
       {Ask::kRedraw, Ask::kRedraw, Ask::kFullscreen},
       3,
       MenuScreen::kMenu},
      {"back from the menu goes on",
       {Move::kDown, Move::kBack},
       {Ask::kRedraw, Ask::kGoOn},
       1,
       MenuScreen::kMenu},
      {"clear does nothing in the menu", {Move::kClear}, {Ask::kNothing}, 0, MenuScreen::kMenu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PauseMenu m;
    // The last argument tells whether a lost focus opened the menu. It is false here, so the first
    // entry starts out chosen and nothing holds back a click.
    menuOpen(m, InputDevice::kKeyboard, false);
    std::vector<Ask> asks;
    // The same menu takes the moves in turn, so an answer depends on those before it: up, up from
    // entry 0 goes to 4 and then 3, and choosing there asks for full screen.
    for (Move move : c.moves) asks.push_back(menuMove(m, move));
    EXPECT_EQ(asks, c.asks);
    EXPECT_EQ(m.selected, c.selected);
    EXPECT_EQ(m.screen, c.screen);
  }
}

// Both translators return whether the input belongs to the menu and write the move through a
// reference. The move is compared only where they return true, so the kUp in the refused rows is a
// filler.
TEST(PauseMenu, KeysAndPadButtonsOfTheMenu) {
  struct Case {
    int code;
    bool ours;
    Move move;
  };
  // Codes are keyboard scan codes. Enter (28) and Space (57) both choose, Delete (83) and
  // Backspace (14) both clear; the letters at the end have no meaning as a menu move.
  const Case keys[] = {
      {72, true, Move::kUp},    {80, true, Move::kDown},   {75, true, Move::kLeft},
      {77, true, Move::kRight}, {28, true, Move::kChoose}, {57, true, Move::kChoose},
      {1, true, Move::kBack},   {83, true, Move::kClear},  {14, true, Move::kClear},
      {16, false, Move::kUp},   {17, false, Move::kUp},    {25, false, Move::kUp}};
  for (const Case& c : keys) {
    // Starts at a definite value, so a translator that returned true without writing would fail in
    // the rows that expect another move.
    Move move = Move::kUp;
    EXPECT_EQ(menuMoveOfKey(c.code, move), c.ours) << c.code;
    if (c.ours) {
      EXPECT_EQ(move, c.move) << c.code;
    }
  }
  struct PadCase {
    PadButton button;
    bool ours;
    Move move;
  };
  // The pad's Back button is not Move::kBack: B goes back, while Start and Back are refused here
  // and left to the caller.
  const PadCase pads[] = {
      {PadButton::kUp, true, Move::kUp},     {PadButton::kDown, true, Move::kDown},
      {PadButton::kLeft, true, Move::kLeft}, {PadButton::kRight, true, Move::kRight},
      {PadButton::kA, true, Move::kChoose},  {PadButton::kB, true, Move::kBack},
      {PadButton::kStart, false, Move::kUp}, {PadButton::kBack, false, Move::kUp},
      {PadButton::kX, true, Move::kClear},   {PadButton::kOther, false, Move::kUp}};
  for (const PadCase& c : pads) {
    Move move = Move::kUp;
    EXPECT_EQ(menuMoveOfPad(c.button, move), c.ours) << int(c.button);
    if (c.ours) {
      EXPECT_EQ(move, c.move) << int(c.button);
    }
  }
}

// Clicks are aimed through the same rectangle functions the menu offers, so the table holds if the
// layout moves, provided the hit test and the layout agree.
TEST(PauseMenu, AClickChoosesWhatItFallsOn) {
  const MenuRect box = menuBoxRect(kW, kH);
  const Centre minus = centre(menuVolumeStepRect(false, kW, kH));
  const Centre plus = centre(menuVolumeStepRect(true, kW, kH));
  // Taken whole because two of its parts act differently: the - and + cells step the volume, the
  // rest of the row only chooses it.
  const MenuRect volume = menuEntryRect(int(MenuEntry::kVolume), kW, kH);
  struct Case {
    const char* what;
    int x, y;
    // True opens the menu as a lost focus does. The first click then means coming back to the
    // window, so it goes on whatever entry lies under it.
    bool byFocus;
    Ask ask;
    int selected;
    // A default, so the rows can leave it out: no click in this table changes the screen, not even
    // the one on Controls, which only asks for it.
    MenuScreen screen = MenuScreen::kMenu;
  };
  const Case cases[] = {
      {"Go on", centre(menuEntryRect(0, kW, kH)).x, centre(menuEntryRect(0, kW, kH)).y, false,
       Ask::kGoOn, 0},
      {"Sound", centre(menuEntryRect(1, kW, kH)).x, centre(menuEntryRect(1, kW, kH)).y, false,
       Ask::kSound, 1},
      {"Volume's -", minus.x, minus.y, false, Ask::kVolumeDown, 2},
      {"Volume's +", plus.x, plus.y, false, Ask::kVolumeUp, 2},
      {"Volume's word only chooses the entry", volume.x + 2, volume.y + 2, false, Ask::kRedraw, 2},
      {"Full screen", centre(menuEntryRect(3, kW, kH)).x, centre(menuEntryRect(3, kW, kH)).y, false,
       Ask::kFullscreen, 3},
      {"Controls", centre(menuEntryRect(4, kW, kH)).x, centre(menuEntryRect(4, kW, kH)).y, false,
       Ask::kOpenControls, 4},
      {"the box's edge, under no entry", box.x + 1, box.y + box.h - 2, false, Ask::kNothing, 0},
      {"outside the box goes on", 5, 5, false, Ask::kGoOn, 0},
      {"under the box goes on", kW / 2, box.y + box.h + 2, false, Ask::kGoOn, 0},
      {"not known where: goes on", -1, -1, false, Ask::kGoOn, 0},
      {"the click back after a lost focus goes on, on an entry too",
       centre(menuEntryRect(3, kW, kH)).x, centre(menuEntryRect(3, kW, kH)).y, true, Ask::kGoOn, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PauseMenu m;
    menuOpen(m, InputDevice::kMouse, c.byFocus);
    // The picture's size goes with the click because the menu's place follows from it. A click at
    // -1, -1 stands for one whose place is not known.
    EXPECT_EQ(menuClick(m, c.x, c.y, kW, kH), c.ask);
    EXPECT_EQ(m.selected, c.selected);
    EXPECT_EQ(m.screen, c.screen);
  }
  // After a lost focus, once the menu is used a click chooses again.
  PauseMenu m;
  menuOpen(m, InputDevice::kKeyboard, true);
  // One move is enough to end the special meaning of the first click, so the click on entry 3
  // below asks for full screen instead of going on.
  menuMove(m, Move::kDown);
  const Centre full = centre(menuEntryRect(3, kW, kH));
  EXPECT_EQ(menuClick(m, full.x, full.y, kW, kH), Ask::kFullscreen);
  // On a larger picture the menu stands in its middle.
  const MenuRect big = menuEntryRect(1, 640, 480), small = menuEntryRect(1, kW, kH);
  // The offsets are half of what the picture gained: (640 - 320) / 2 = 160 across and (480 - 240)
  // / 2 = 120 down.
  EXPECT_EQ(big.x - small.x, 160);
  EXPECT_EQ(big.y - small.y, 120);
}

// ---- the picture ---------------------------------------------------------------

constexpr uint32_t kBackground = 0x123456;

std::vector<uint32_t> drawn(const PauseMenu& m, const MenuView& v) {
  // Filled beforehand with a colour of its own, so a pixel the menu left alone can be told from
  // one it drew.
  std::vector<uint32_t> px(size_t(kW) * kH, kBackground);
  drawPauseMenu(m, v, px.data(), kW, kH);
  return px;
}

// Counts the pixels of one exact colour in the rectangle. There is no clipping, so the rectangle
// must lie within the kW x kH picture.
int count(const std::vector<uint32_t>& px, const MenuRect& r, uint32_t colour) {
  int n = 0;
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) n += px[size_t(y) * kW + size_t(x)] == colour;
  return n;
}

// Compares the two pictures pixel by pixel inside the rectangle and stops at the first difference.
// Like count, it needs a rectangle that lies within both pictures.
bool sameIn(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const MenuRect& r) {
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x)
      if (a[size_t(y) * kW + size_t(x)] != b[size_t(y) * kW + size_t(x)]) return false;
  return true;
}

// ---- the controls screen ---------------------------------------------------------

// What a step does on the controls screen: a move, a key or a pad's button
// while it waits for one, a click at a row, a tab or Clear.
struct Step {
  // The first four kinds call the menu directly; the three click kinds are turned into a point and
  // go through menuClick, so they test the hit areas as well.
  enum Kind { kMove, kKey, kPad, kCancel, kClickRow, kClickTab, kClickClear } kind;
  // One int carries whichever enum or number the kind needs, and take casts it back. kCancel and
  // kClickClear leave it unused.
  int value = 0;  // the move, the key, the button, the row, the tab (1: Pad)
};
Step mv(Move m) { return {Step::kMove, int(m)}; }
Step key(int code) { return {Step::kKey, code}; }
Step pad(PadButton b) { return {Step::kPad, int(b)}; }
Step clickRow(int row) { return {Step::kClickRow, row}; }
// From the first row, n moves down reach row n. Action rows are numbered by the enum's value, so
// downs(kFire) stops on Fire.
std::vector<Step> downs(int n) { return std::vector<Step>(size_t(n), mv(Move::kDown)); }
// Lets a table row be written as a run of downs followed by the steps that matter. The left list
// is taken by value and extended.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Carries out one step and returns what the menu asks for. Direct steps return from the switch;
// click steps only set the point there and share the one menuClick at the end.
Ask take(PauseMenu& m, const Step& s) {
  Centre c{0, 0};
  switch (s.kind) {
    case Step::kMove:
      return menuMove(m, Move(s.value));
    case Step::kKey:
      return menuBindKey(m, s.value);
    case Step::kPad:
      return menuBindPad(m, PadButton(s.value));
    case Step::kCancel:
      return menuCancel(m);
    case Step::kClickRow:
      c = centre(controlsRowRect(s.value, kW, kH));
      break;
    case Step::kClickTab:
      // Any value but 0 picks the Pad tab, 0 the keyboard's.
      c = centre(controlsTabRect(s.value != 0, kW, kH));
      break;
    case Step::kClickClear:
      c = centre(controlsClearRect(kW, kH));
      break;
  }
  return menuClick(m, c.x, c.y, kW, kH);
}

// Plays a list of steps on the controls screen, then checks the last request, the screen shown and
// the texts of three actions in the edited bindings. Watching all of them shows that a change to
// one action or page leaves the others alone, apart from a key that is taken over.
TEST(ControlsScreen, BindClearRestoreAndLeaveByEveryDevice) {
  // The enum values double as row numbers on the screen, which is why clickRow and downs can take
  // them as they are.
  constexpr int kFire = int(Action::kFire), kLeft = int(Action::kWalkLeft);
  constexpr int kJ = 36, kK = 37, kEsc = 1, kDelete = 83, kP = 25;
  const std::string kPadLeft = "DPadLeft, StickLeft";
  struct Case {
    const char* what;
    InputDevice device;
    std::vector<Step> steps;
    // Tells a leave with changes from one without: kSaveBindings in the first case, kRedraw after
    // a cancelled wait.
    Ask last;  // what the last step asks
    // The texts list the bindings in the order shown: binding J to Fire gives "J, Space", the new
    // key first. An action left without any gives an empty text.
    std::string fireKeys, firePad, leftKeys, leftPad, swordKeys;
    MenuScreen screen;
  };
  // Up from the first row wraps to Back, and once more up is Restore; the restoring case relies on
  // that order. It still ends in a save, though the bindings equal the defaults again, because
  // they were changed on the way.
  const Case cases[] = {
      {"keys: down to Fire, Enter waits, J binds (Space its second), Esc leaves and saves",
       InputDevice::kKeyboard,
       downs(kFire) + std::vector<Step>{mv(Move::kChoose), key(kJ), mv(Move::kBack)},
       Ask::kSaveBindings, "J, Space", "A", "Left", kPadLeft, "K", MenuScreen::kMenu},
      {"a key another action has is taken from it", InputDevice::kKeyboard,
       downs(kFire) + std::vector<Step>{mv(Move::kChoose), key(kK)}, Ask::kRedraw, "K, Space", "A",
       "Left", kPadLeft, "", MenuScreen::kControls},
      {"the platform's keys bind too: P is Fire's now", InputDevice::kKeyboard,
       downs(kFire) + std::vector<Step>{mv(Move::kChoose), key(kP)}, Ask::kRedraw, "P, Space", "A",
       "Left", kPadLeft, "K", MenuScreen::kControls},
      {"Esc while it waits cancels: nothing changed, leaving saves nothing",
       InputDevice::kKeyboard,
       {mv(Move::kChoose), key(kEsc), mv(Move::kBack)},
       Ask::kRedraw,
       "Space",
       "A",
       "Left",
       kPadLeft,
       "K",
       MenuScreen::kMenu},
      {"Delete clears the keys of the page shown, the pad's stay",
       InputDevice::kKeyboard,
       {mv(Move::kClear)},
       Ask::kRedraw,
       "Space",
       "A",
       "",
       kPadLeft,
       "K",
       MenuScreen::kControls},
      {"Delete while it waits clears too",
       InputDevice::kKeyboard,
       {mv(Move::kChoose), key(kDelete)},
       Ask::kRedraw,
       "Space",
       "A",
       "",
       kPadLeft,
       "K",
       MenuScreen::kControls},
      {"a pad: the pad's page, A waits, LB binds, X clears another's, B leaves and saves",
       InputDevice::kPad,
       {mv(Move::kChoose), pad(PadButton::kLB), mv(Move::kDown), mv(Move::kClear), mv(Move::kBack)},
       Ask::kSaveBindings,
       "Space",
       "A",
       "Left",
       "DPadLeft, LB, StickLeft",
       "K",
       MenuScreen::kMenu},
      {"the stick's direction binds as a button", InputDevice::kPad,
       downs(kFire) + std::vector<Step>{mv(Move::kChoose), pad(PadButton::kStickUp)}, Ask::kRedraw,
       "Space", "A, StickUp", "Left", kPadLeft, "K", MenuScreen::kControls},
      {"Left and Right show the other page: Delete there clears the pad's",
       InputDevice::kKeyboard,
       {mv(Move::kRight), mv(Move::kClear)},
       Ask::kRedraw,
       "Space",
       "A",
       "Left",
       "",
       "K",
       MenuScreen::kControls},
      {"Restore the defaults after a change, then Back: saved as they were",
       InputDevice::kKeyboard,
       {mv(Move::kClear), mv(Move::kUp), mv(Move::kUp), mv(Move::kChoose), mv(Move::kDown),
        mv(Move::kChoose)},
       Ask::kSaveBindings,
       "Space",
       "A",
       "Left",
       kPadLeft,
       "K",
       MenuScreen::kMenu},
      {"touch: a row once chooses it, twice waits; Clear clears",
       InputDevice::kTouch,
       {clickRow(kFire), clickRow(kFire), {Step::kClickClear}},
       Ask::kRedraw,
       "",
       "A",
       "Left",
       kPadLeft,
       "K",
       MenuScreen::kControls},
      {"touch: a tap elsewhere while it waits cancels; the Pad tab; Back at once",
       InputDevice::kTouch,
       {clickRow(kLeft),
        clickRow(kLeft),
        clickRow(kFire),
        {Step::kClickTab, 1},
        clickRow(kControlsRowBack)},
       Ask::kRedraw,
       "Space",
       "A",
       "Left",
       kPadLeft,
       "K",
       MenuScreen::kMenu},
      {"a touch control's key cancels, and a key after binds nothing",
       InputDevice::kTouch,
       {mv(Move::kChoose), {Step::kCancel}, key(kJ)},
       Ask::kNothing,
       "Space",
       "A",
       "Left",
       kPadLeft,
       "K",
       MenuScreen::kControls},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PauseMenu m;
    // Must come before controlsOpen: the device given here decides which page the controls screen
    // opens on, the pad's for a pad and the keyboard's for the rest.
    menuOpen(m, c.device, false);
    controlsOpen(m, defaultBindings());
    EXPECT_EQ(m.controls.padPage, c.device == InputDevice::kPad);
    Ask last = Ask::kNothing;
    // Only the last answer is kept, the ones before it being steps on the way. Should a row have
    // no steps, kNothing would remain.
    for (const Step& s : c.steps) last = take(m, s);
    EXPECT_EQ(last, c.last);
    EXPECT_EQ(m.screen, c.screen);
    const Bindings& b = m.controls.edited;
    EXPECT_EQ(keysText(b, Action::kFire), c.fireKeys);
    EXPECT_EQ(padText(b, Action::kFire), c.firePad);
    EXPECT_EQ(keysText(b, Action::kWalkLeft), c.leftKeys);
    EXPECT_EQ(padText(b, Action::kWalkLeft), c.leftPad);
    // Sword holds K by default, so this text shows K being taken away when Fire is given it, and
    // staying put in the other cases.
    EXPECT_EQ(keysText(b, Action::kSword), c.swordKeys);
  }
}

// The screen's picture: the rows lit as chosen, the prompt while it waits,
// a binding taken or an action left with nothing said in words.
TEST(ControlsScreen, ThePictureShowsTheChosenRowThePromptAndWhatWasTaken) {
  // The colours the drawing uses for the chosen row, the row that waits and a warning. They are
  // matched exactly, so a change to the drawing's palette needs the same change here.
  constexpr uint32_t kLitBar = 0x284890, kWaiting = 0x806020, kWarn = 0xFF9070;
  PauseMenu m;
  menuOpen(m, InputDevice::kKeyboard, false);
  controlsOpen(m, defaultBindings());
  // Set directly instead of by three moves down, since this test is about the picture. The row is
  // neither the first, which loses its key below, nor its neighbour 4, which must stay unlit.
  m.controls.row = 3;
  const std::vector<uint32_t> plain = drawn(m, MenuView{});
  // Letters cover part of the bar, so a lower bound is asked for, not the row's full area.
  EXPECT_GT(count(plain, controlsRowRect(3, kW, kH), kLitBar), 1000);
  EXPECT_EQ(count(plain, controlsRowRect(4, kW, kH), kLitBar), 0);
  EXPECT_EQ(count(plain, {0, 0, kW, kH}, kWarn), 0) << "nothing to warn of";
  menuMove(m, Move::kChoose);
  const std::vector<uint32_t> waiting = drawn(m, MenuView{});
  EXPECT_GT(count(waiting, controlsRowRect(3, kW, kH), kWaiting), 1000);
  EXPECT_GT(count(waiting, controlsClearRect(kW, kH), kLitBar), 100) << "Clear shows";
  // Walk left has the Left key alone by default, so giving it to row 3 leaves Walk left with
  // nothing. That brings up both warnings: the words about the taken key and the - in row 0.
  menuBindKey(m, 75);  // Left: Walk left's
  const std::vector<uint32_t> taken = drawn(m, MenuView{});
  EXPECT_GT(count(taken, {0, 0, kW, kH}, kWarn), 50) << "Taken from, and Walk left's -";
  EXPECT_FALSE(sameIn(plain, taken, controlsRowRect(0, kW, kH)));
}

TEST(PauseMenuPicture, PausedAboveTheBoxAndThePictureLeftAroundIt) {
  PauseMenu m;
  menuOpen(m, InputDevice::kKeyboard, false);
  const std::vector<uint32_t> px = drawn(m, MenuView{});
  // PAUSED in white where the real-window tests look for it, and nowhere
  // else (the entries are not pure white).
  const MenuRect word{104, 26, 112, 24};
  const int white = count(px, word, 0xFFFFFF);
  EXPECT_GT(white, 300);
  // The whole picture holds as many white pixels as the word's place, so there can be none outside
  // it.
  EXPECT_EQ(count(px, {0, 0, kW, kH}, 0xFFFFFF), white);
  // Everything drawn lies in the word's place or in the box: the picture
  // shows elsewhere, the rows of the title's slide (170 on) among them.
  const MenuRect box = menuBoxRect(kW, kH);
  // Rows from 170 on must stay free for the title's slide, so the box has to end above them.
  EXPECT_LT(box.y + box.h, 170);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (!word.holds(x, y) && !box.holds(x, y)) {
        // An ASSERT, so the test stops at the first stray pixel instead of reporting thousands of
        // them.
        ASSERT_EQ(px[size_t(y) * kW + size_t(x)], kBackground) << x << "," << y;
      }
}

TEST(PauseMenuPicture, TheChosenEntryIsLitAndTheSoundShowsAsItIs) {
  constexpr uint32_t kLitBar = 0x284890;
  // The lit bar stands behind the chosen entry and no other.
  for (int chosen = 0; chosen < kMenuEntries; ++chosen) {
    PauseMenu m;
    menuOpen(m, InputDevice::kKeyboard, false);
    // Set directly to reach each entry without depending on the moves.
    m.selected = chosen;
    const std::vector<uint32_t> px = drawn(m, MenuView{});
    for (int i = 0; i < kMenuEntries; ++i) {
      const int lit = count(px, menuEntryRect(i, kW, kH), kLitBar);
      // The bar must fill most of the chosen row and be wholly missing from the others, so a bar
      // that spills into a neighbour's row fails too.
      if (i == chosen) EXPECT_GT(lit, 1000) << "entry " << i;
      else EXPECT_EQ(lit, 0) << "entry " << i << " with " << chosen << " chosen";
    }
  }
  // Sound on or off, and the volume's cells: lit up to the volume, in grey
  // while muted.
  PauseMenu m;
  menuOpen(m, InputDevice::kKeyboard, false);
  const MenuRect sound = menuEntryRect(int(MenuEntry::kSound), kW, kH);
  const MenuRect volume = menuEntryRect(int(MenuEntry::kVolume), kW, kH);
  // The view holds the muted state first, then the volume. Both pictures share a volume of 5, so
  // the sound's state is the one difference between them.
  const std::vector<uint32_t> on = drawn(m, MenuView{false, 5}), off = drawn(m, MenuView{true, 5});
  EXPECT_FALSE(sameIn(on, off, sound));
  constexpr uint32_t kCellOn = 0x60C0FF, kCellMuted = 0x607080, kCellOff = 0x404050;
  // One cell has 48 pixels, so a volume of 5 gives exactly 240 in the lit colour. Exact counts
  // hold because nothing is drawn over the cells.
  const int cell = 6 * 8;  // 6 x 8 pixels
  EXPECT_EQ(count(on, volume, kCellOn), 5 * cell);
  EXPECT_EQ(count(on, volume, kCellOff), (kVolumeSteps - 5) * cell);
  // Muting swaps the colour of the lit cells but keeps their number, so the player still sees the
  // volume that will come back.
  EXPECT_EQ(count(off, volume, kCellOn), 0);
  EXPECT_EQ(count(off, volume, kCellMuted), 5 * cell);
  EXPECT_EQ(count(drawn(m, MenuView{false, kVolumeSteps}), volume, kCellOn), kVolumeSteps * cell);
}

TEST(PauseMenuPicture, TheHintNamesTheControlsOfTheDeviceLastUsed) {
  struct Case {
    InputDevice device;
    const char* words;
  };
  const Case cases[] = {
      {InputDevice::kKeyboard, "Enter: choose  P: play on"},
      {InputDevice::kPad, "A: choose  Start: play on"},
      {InputDevice::kMouse, "Click an entry to choose"},
      {InputDevice::kTouch, "Tap an entry to choose"},
  };
  const MenuRect box = menuBoxRect(kW, kH);
  // The hint's row: under the last entry, in the box.
  const MenuRect last = menuEntryRect(kMenuEntries - 1, kW, kH);
  // Reaches from the last entry's lower edge to the box's own, so it holds the hint and no entry.
  const MenuRect row{box.x, last.y + last.h, box.w, box.y + box.h - (last.y + last.h)};
  std::set<std::vector<uint32_t>> pictures;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    EXPECT_EQ(menuHint(c.device), c.words);
    // A character is 8 pixels wide. The longest of these, "Enter: choose  P: play on", has 25 and
    // takes 200 pixels, so the box must be at least 208 wide.
    EXPECT_LE(8 * int(menuHint(c.device).size()), box.w - 8) << "the words fit in the box";
    PauseMenu m;
    menuOpen(m, c.device, false);
    const std::vector<uint32_t> px = drawn(m, MenuView{});
    std::vector<uint32_t> hint;
    for (int y = row.y; y < row.y + row.h; ++y)
      hint.insert(hint.end(), px.begin() + y * kW + row.x, px.begin() + y * kW + row.x + row.w);
    // A set keeps one copy of equal pictures, so two devices drawn with the same hint would leave
    // fewer than four at the end.
    pictures.insert(hint);
    // Only the hint's row tells the devices apart.
    PauseMenu k;
    menuOpen(k, InputDevice::kKeyboard, false);
    const std::vector<uint32_t> keyboard = drawn(k, MenuView{});
    // Covers the full width from the top down to the hint's row, so a difference in the word above
    // the box would be found too.
    EXPECT_TRUE(sameIn(px, keyboard, {0, 0, kW, row.y}));
  }
  EXPECT_EQ(pictures.size(), 4u) << "each device its own words";
  // The pause moved: its new key or button is named; with none, the key
  // and button that leave the menu; a long name alone.
  struct Moved {
    InputDevice device;
    // The last two members name the key and the button that pause. Keyboard hints read the first
    // and pad hints the second; an empty name falls back to Esc or B. The touch hint uses neither.
    MenuView view;
    const char* words;
  };
  // With "Enter: choose" in front, the KeypadMinus hint would come to 35 characters, 280 pixels,
  // so that part is dropped and the way out of the pause is kept.
  const Moved moved[] = {
      {InputDevice::kKeyboard, {false, 8, "F1", "Start"}, "Enter: choose  F1: play on"},
      {InputDevice::kKeyboard, {false, 8, "", "Start"}, "Enter: choose  Esc: play on"},
      {InputDevice::kKeyboard, {false, 8, "KeypadMinus", ""}, "KeypadMinus: play on"},
      {InputDevice::kPad, {false, 8, "P", "Back"}, "A: choose  Back: play on"},
      {InputDevice::kPad, {false, 8, "P", ""}, "A: choose  B: play on"},
      {InputDevice::kTouch, {false, 8, "", ""}, "Tap an entry to choose"},
  };
  for (const Moved& c : moved) EXPECT_EQ(menuHint(c.device, c.view), c.words);
}

}  // namespace
