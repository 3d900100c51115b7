// The player's bindings: their names, what a controls screen does to them,
// the settings file's [keyboard] and [pad] sections written and read back,
// and a damaged file giving the defaults with a line for each fault.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/comfort/bindings.h"
#include "platform/comfort/comfort.h"
#include "tests/support/common.h"

namespace {

using P = PadButton;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The action's keys made `first` (and `second`), its pad buttons kept.
void setKeys(Bindings& b, Action a, const char* first, const char* second = "") {
  b[a].keys = {uint8_t(keyOfName(first)), uint8_t(keyOfName(second))};
}

// WASD for walking (A and Left for walking left), J, K and L for the gun,
// firing and the sword.
Bindings wasd() {
  Bindings b = defaultBindings();
  setKeys(b, Action::kWalkUp, "W");
  setKeys(b, Action::kWalkLeft, "A", "Left");
  setKeys(b, Action::kWalkDown, "S");
  setKeys(b, Action::kWalkRight, "D");
  setKeys(b, Action::kGun, "J");
  setKeys(b, Action::kFire, "K");
  setKeys(b, Action::kSword, "L");
  return b;
}

// A pad with A and B swapped, as on a Nintendo layout.
Bindings padSwapped() {
  Bindings b = defaultBindings();
  b[Action::kFire].pad = 1u << unsigned(P::kB);
  b[Action::kEndGame].pad = 1u << unsigned(P::kA);
  return b;
}

TEST(Bindings, EveryActionHasANameATitleAndTodaysKeys) {
  std::set<std::string> names;
  for (const Action a : allActions()) {
    const ActionInfo& info = actionInfo(a);
    EXPECT_TRUE(names.insert(info.name).second) << info.name;
    EXPECT_NE(std::string(info.title), "");
    // Either the game hears it, or the platform does: never both, never neither.
    EXPECT_NE(info.gameCode == 0, info.platform == PlatformKey::kNone) << info.name;
    EXPECT_NE(keysText(defaultBindings(), a), "") << info.name;
  }
  // Today's keys, and the keys the game reads by their codes.
  struct Today {
    Action action;
    const char* keys;
    const char* pad;
    int code;
  };
  const Today today[] = {
      {Action::kWalkLeft, "Left", "DPadLeft, StickLeft", 75},
      {Action::kWalkRight, "Right", "DPadRight, StickRight", 77},
      {Action::kWalkUp, "Up", "DPadUp, StickUp", 72},
      {Action::kWalkDown, "Down", "DPadDown, StickDown", 80},
      {Action::kGun, "W", "Y", 17},
      {Action::kFire, "Space", "A", 57},
      {Action::kSword, "K", "X", 37},
      {Action::kEndGame, "Esc", "B", 1},
      {Action::kQuit, "Q", "Back", 16},
      {Action::kAnyKey, "Enter", "Guide, LB, RB, LS, RS, Other", 28},
      {Action::kPause, "P, Pause", "Start", 0},
      {Action::kMute, "M", "", 0},
      {Action::kVolumeDown, "Minus, KeypadMinus", "", 0},
      {Action::kVolumeUp, "Equals, KeypadPlus", "", 0},
      {Action::kFullscreen, "F11", "", 0},
      {Action::kScreenshot, "F12", "", 0},
  };
  for (const Today& t : today) {
    EXPECT_EQ(keysText(defaultBindings(), t.action), t.keys);
    EXPECT_EQ(padText(defaultBindings(), t.action), t.pad);
    EXPECT_EQ(actionInfo(t.action).gameCode, t.code);
  }
  // By default every key gives the code it gave before there were bindings.
  for (int code = 1; code < 128; ++code) {
    const KeyRoute r = routeKey(defaultBindings(), code);
    EXPECT_EQ(r.platform, platformKeyOf(code)) << code;
    EXPECT_EQ(r.code, r.platform == PlatformKey::kNone ? code : 0) << code;
  }
  EXPECT_EQ(routeKey(defaultBindings(), kPauseKeyCode).platform, PlatformKey::kPause);
}

TEST(Bindings, NamesReadBackAsTheirKeys) {
  for (int code = 1; code <= kPauseKeyCode; ++code) {
    const std::string name = keyName(code);
    if (name.empty()) continue;
    EXPECT_EQ(keyOfName(name), code) << name;
    EXPECT_EQ(name.find_first_of(", =#;[]"), std::string::npos) << name;  // the file's own marks
  }
  for (int i = 0; i < kPadButtonCount; ++i) {
    PadButton b = P::kCount;
    EXPECT_TRUE(padButtonOfName(padButtonName(PadButton(i)), b));
    EXPECT_EQ(b, PadButton(i));
  }
  struct Other {
    const char* name;
    int code;
  };
  for (const Other& o : {Other{"escape", 1}, Other{"SPACE", 57}, Other{"a", 30}, Other{"-", 12},
                         Other{"=", 13}, Other{"return", 28}, Other{"pause", kPauseKeyCode},
                         Other{"", 0}, Other{"Lefty", 0}, Other{"F13", 0}})
    EXPECT_EQ(keyOfName(o.name), o.code) << o.name;
  PadButton b = P::kCount;
  EXPECT_TRUE(padButtonOfName("dpadleft", b));
  EXPECT_EQ(b, P::kLeft);
  EXPECT_FALSE(padButtonOfName("Z", b));
}

TEST(Bindings, AControlsScreenBindsClearsAndRestores) {
  Bindings b = defaultBindings();
  // A key of another action is taken from it.
  EXPECT_EQ(bindKey(b, Action::kFire, keyOfName("K")), Action::kSword);
  EXPECT_EQ(keysText(b, Action::kFire), "K, Space");
  EXPECT_EQ(keysText(b, Action::kSword), "");
  EXPECT_EQ(unboundActions(b), std::vector<Action>{});  // the sword keeps its X
  // A third key pushes out the second.
  EXPECT_EQ(bindKey(b, Action::kFire, keyOfName("J")), Action::kCount);
  EXPECT_EQ(keysText(b, Action::kFire), "J, K");
  // The second made the main one.
  EXPECT_EQ(bindKey(b, Action::kFire, keyOfName("K")), Action::kCount);
  EXPECT_EQ(keysText(b, Action::kFire), "K, J");
  // Of two keys, the one taken leaves the other as the main key.
  EXPECT_EQ(bindKey(b, Action::kGun, keyOfName("P")), Action::kPause);
  EXPECT_EQ(keysText(b, Action::kPause), "Pause");
  // A code of no key changes nothing.
  const Bindings before = b;
  EXPECT_EQ(bindKey(b, Action::kFire, 0), Action::kCount);
  EXPECT_EQ(bindKey(b, Action::kFire, 200), Action::kCount);
  EXPECT_EQ(b, before);
  // Pad buttons are added; one of another action is taken from it.
  EXPECT_EQ(bindPadButton(b, Action::kFire, P::kB), Action::kEndGame);
  EXPECT_EQ(padText(b, Action::kFire), "A, B");
  EXPECT_EQ(padText(b, Action::kEndGame), "");
  EXPECT_EQ(bindPadButton(b, Action::kFullscreen, P::kRB), Action::kAnyKey);
  EXPECT_EQ(padText(b, Action::kAnyKey), "Guide, LB, LS, RS, Other");
  clearBinding(b, Action::kMute);
  EXPECT_EQ(keysText(b, Action::kMute), "");
  EXPECT_EQ(unboundActions(b), std::vector<Action>{Action::kMute});
  restoreDefaults(b);
  EXPECT_EQ(b, defaultBindings());
}

TEST(Bindings, TheGameHearsItsOwnCodes) {
  const Bindings b = wasd();
  struct Route {
    const char* key;
    int code;
    PlatformKey platform;
  };
  const Route routes[] = {
      {"W", 72, PlatformKey::kNone},
      {"A", 75, PlatformKey::kNone},
      {"S", 80, PlatformKey::kNone},
      {"D", 77, PlatformKey::kNone},
      {"J", 17, PlatformKey::kNone},
      {"K", 57, PlatformKey::kNone},
      {"L", 37, PlatformKey::kNone},
      // Today's keys for them, bound to nothing now, only end the waits.
      {"Up", 28, PlatformKey::kNone},
      {"Space", 28, PlatformKey::kNone},
      {"Left", 75, PlatformKey::kNone},  // walk_left has Left as its second key
      // Keys of no action keep their own codes; the platform's stay its own.
      {"E", 18, PlatformKey::kNone},
      {"F1", 59, PlatformKey::kNone},
      {"P", 0, PlatformKey::kPause},
      {"M", 0, PlatformKey::kMute},
      {"F12", 0, PlatformKey::kScreenshot},
  };
  for (const Route& r : routes) {
    const KeyRoute got = routeKey(b, keyOfName(r.key));
    EXPECT_EQ(got.code, r.code) << r.key;
    EXPECT_EQ(got.platform, r.platform) << r.key;
  }
  const Bindings pad = padSwapped();
  EXPECT_EQ(routePadButton(pad, P::kA).code, 1);
  EXPECT_EQ(routePadButton(pad, P::kB).code, 57);
  EXPECT_EQ(routePadButton(pad, P::kStart).platform, PlatformKey::kPause);
  EXPECT_EQ(routePadButton(defaultBindings(), P::kRS).code, kAnyKeyCode);
}

TEST(SettingsBindings, WhatIsWrittenIsReadBack) {
  TempDir dir;
  Bindings cleared = defaultBindings();
  clearBinding(cleared, Action::kScreenshot);
  Bindings pauseOnly = defaultBindings();
  bindKey(pauseOnly, Action::kPause, kPauseKeyCode);
  bindPadButton(pauseOnly, Action::kMute, P::kGuide);
  bindPadButton(pauseOnly, Action::kVolumeUp, P::kStickUp);
  struct Case {
    const char* name;
    Bindings bindings;
    bool warned;  // an action with nothing to do it is said
  };
  const Case cases[] = {
      {"today's", defaultBindings(), false},
      {"WASD and J, K, L", wasd(), false},
      {"a pad with A and B swapped", padSwapped(), false},
      {"the Pause key, the Guide button and the stick for the platform", pauseOnly, false},
      {"an action with none", cleared, true},
  };
  for (const Case& c : cases) {
    Settings s;
    s.volume = 3;
    s.bindings = c.bindings;
    const std::string path = dir.file("settings.ini");
    std::string error, warning;
    ASSERT_TRUE(writeSettings(path, s, error)) << error;
    const Settings back = readSettings(path, warning);
    EXPECT_EQ(back.bindings, c.bindings) << c.name << "\n" << settingsText(s);
    EXPECT_EQ(back.volume, 3) << c.name;
    EXPECT_EQ(!warning.empty(), c.warned) << c.name << ": " << warning;
    if (c.warned) {
      EXPECT_NE(warning.find("screenshot has no key"), std::string::npos) << warning;
    }
  }
  // The file says it in words a person writes.
  Settings s;
  s.bindings = wasd();
  const std::string text = settingsText(s);
  for (const char* line : {"[keyboard]\n", "walk_left = A, Left\n", "fire = K\n", "[pad]\n",
                           "walk_left = DPadLeft, StickLeft\n", "pause = Start\n", "mute = \n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
}

// A damaged file: each fault one line, the action it concerns keeping its
// default, the rest kept; never a crash or a large allocation.
TEST(SettingsBindings, FaultsGiveTheDefaultsWithALineEach) {
  Bindings jFire = defaultBindings();
  setKeys(jFire, Action::kFire, "J");
  Bindings swapped = defaultBindings();
  setKeys(swapped, Action::kFire, "K");
  setKeys(swapped, Action::kSword, "Space");
  Bindings noMute = defaultBindings();
  clearBinding(noMute, Action::kMute);
  std::string manyLines;
  for (int i = 0; i < 10000; ++i) manyLines += "fire = K\n";
  std::string manyFaults = "[keyboard]\n";
  while (manyFaults.size() < kMostSettingsBytes - 20) manyFaults += "fire = Nothing\n";
  struct Case {
    const char* name;
    std::string text;
    Bindings expected;
    std::vector<std::string> lines;  // a piece of each warning line, in order
  };
  const Case cases[] = {
      {"an unknown key's name",
       "[keyboard]\nfire = J\nsword = Sward\n",
       jFire,
       {"line 3: sword: no key is named 'Sward': it keeps its default (K)"}},
      {"an unknown pad button's name",
       "[pad]\nfire = Z\n",
       defaultBindings(),
       {"line 2: fire: no pad button is named 'Z': it keeps its default (A)"}},
      {"an unknown action",
       "[keyboard]\njump = J\nfire = J\n",
       jFire,
       {"line 2: no action is named 'jump'"}},
      {"a key of today's for another action",
       "[keyboard]\nfire = K\n",
       defaultBindings(),
       {"line 2: fire: K is sword's too: fire keeps its default (Space)"}},
      {"one key written for two actions: the later gives way",
       "[keyboard]\nfire = J\nsword = J\n",
       jFire,
       {"line 3: sword: J is fire's too: sword keeps its default (K)"}},
      {"a swap is no conflict", "[keyboard]\nfire = K\nsword = Space\n", swapped, {}},
      {"a pad's swap is no conflict", "[pad]\nfire = B\nend_game = A\n", padSwapped(), {}},
      {"a pad button for two actions",
       "[pad]\nfire = X\n",
       defaultBindings(),
       {"line 2: fire: X is sword's too: fire keeps its default (A)"}},
      {"a conflict that follows from a default given back",
       "[keyboard]\nfire = Tab\nsword = Space\nfire = Nope\n",
       defaultBindings(),
       {"line 4: fire: no key is named 'Nope'", "line 3: sword: Space is fire's too"}},
      {"three keys",
       "[keyboard]\nwalk_left = Left, A, Z\n",
       defaultBindings(),
       {"line 2: walk_left: more than 2 keys: it keeps its default (Left)"}},
      {"an action with none",
       "[keyboard]\nmute =\n",
       noMute,
       {"mute has no key and no pad button"}},
      {"an unknown section",
       "[mouse]\nfire = Left\n[keyboard]\nfire = J\n",
       jFire,
       {"line 1: no such section"}},
      {"a line without '='", "[pad]\nfire B\n", defaultBindings(), {"line 2 is not understood"}},
      {"a name too long to show whole",
       "[keyboard]\nfire = " + std::string(5000, 'x') + "\n",
       defaultBindings(),
       {"no key is named 'xxxxxxxxxxxxxxxxxxxxxxxx...'"}},
      {"10,000 bindings", "[keyboard]\n" + manyLines, defaultBindings(), {"too large"}},
      {"a file of faults", manyFaults, defaultBindings(),
       std::vector<std::string>(12, "no key is named 'Nothing'")},
      {"a binary file",
       std::string("\x7f"
                   "ELF\x02\x01\x01\0\0\0fire = J\n",
                   20),
       defaultBindings(),
       {"not a text file: using the defaults"}},
      {"a huge file", std::string(size_t(1) << 22, ' '), defaultBindings(), {"too large"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string warning;
    const Settings s = parseSettings(c.text, "test", warning);
    EXPECT_EQ(s.bindings, c.expected) << settingsText(s);
    std::vector<std::string> lines = linesOf(warning);
    if (std::string(c.name) == "a file of faults") {
      // Only the first few, and how many more.
      ASSERT_EQ(lines.size(), 13u) << warning;
      EXPECT_NE(lines.back().find("more lines like these"), std::string::npos) << warning;
      lines.pop_back();
    }
    ASSERT_EQ(lines.size(), c.lines.size()) << warning;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_NE(lines[i].find(c.lines[i]), std::string::npos) << lines[i];
      EXPECT_EQ(lines[i].rfind("settings test", 0), 0u) << lines[i];
    }
    // The other settings are kept.
    EXPECT_EQ(s.volume, Settings{}.volume);
  }
  // A bad line of the bindings leaves the other sections alone.
  std::string warning;
  const Settings s =
      parseSettings("[blueknight]\nvolume = 2\n[keyboard]\nfire = ?\n", "test", warning);
  EXPECT_EQ(s.volume, 2);
  EXPECT_EQ(s.bindings, defaultBindings());
  EXPECT_EQ(linesOf(warning).size(), 1u);
}

// The first ini block after `after` in the source tree's `file`.
std::string iniExample(const std::string& file, const std::string& after) {
  const std::string text = readFile(std::string(BK_SOURCE_DIR) + "/" + file);
  const size_t from = text.find("```ini\n", text.find(after));
  const size_t to = from == std::string::npos ? from : text.find("```", from + 7);
  return to == std::string::npos ? "" : text.substr(from + 7, to - from - 7);
}

// The docs' examples of one's own keys, as a player copies them into
// settings.ini: no warning, and the keys they say.
TEST(SettingsBindings, TheDocsExamplesAreWhatTheySay) {
  Bindings readme = padSwapped();
  setKeys(readme, Action::kWalkLeft, "A", "Left");
  Bindings full = wasd();
  full[Action::kFire].pad = readme[Action::kFire].pad;
  full[Action::kEndGame].pad = readme[Action::kEndGame].pad;
  struct Example {
    const char* file;
    const char* after;
    Bindings bindings;
  };
  for (const Example& e : {Example{"README.md", "## Keys", readme},
                           Example{"docs/playing.md", "## Your own keys", full}}) {
    const std::string text = iniExample(e.file, e.after);
    ASSERT_NE(text, "") << e.file;
    std::string warning;
    const Settings s = parseSettings(text, e.file, warning);
    EXPECT_EQ(warning, "") << e.file;
    EXPECT_EQ(s.bindings, e.bindings) << e.file << "\n" << settingsText(s);
  }
}

// What the bindings in force are: set, saved, started again.
TEST(SettingsBindings, SetAndSavedAndThereAtTheNextStart) {
  static std::string kept;
  const SettingsStore store{
      [] { return std::string("test"); },
      [](std::string& text, std::string&) { return text = kept, true; },
      [](const std::string& text, std::string&) { return kept = text, true; }};
  kept.clear();
  comfortStart(&store);
  EXPECT_EQ(comfortBindings(), defaultBindings());
  std::string error;
  EXPECT_TRUE(comfortSetBindings(wasd(), error)) << error;
  EXPECT_EQ(comfortBindings(), wasd());
  comfortStart(&store);
  EXPECT_EQ(comfortBindings(), wasd());
  // A damaged store at the start: the defaults, and kept in its place.
  kept = "[keyboard]\nfire = Nothing\n";
  comfortStart(&store);
  EXPECT_EQ(comfortBindings(), defaultBindings());
  EXPECT_NE(kept.find("fire = Space\n"), std::string::npos) << kept;
  comfortStart(nullptr);
}

}  // namespace
