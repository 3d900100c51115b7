// The player's keys and pad buttons for each action (bindings.h): their
// names, today's defaults, the changes a controls screen makes and the
// settings file's [keyboard] and [pad] sections.
#include "platform/comfort/bindings.h"

#include <algorithm>
#include <cctype>

namespace {

// clang-format off
constexpr ActionInfo kActions[kActionCount] = {
    {"walk_left", "Walk left", 75, PlatformKey::kNone},
    {"walk_right", "Walk right", 77, PlatformKey::kNone},
    {"walk_up", "Walk up / aim up", 72, PlatformKey::kNone},
    {"walk_down", "Walk down / aim down", 80, PlatformKey::kNone},
    {"gun", "Draw or put away the gun", 17, PlatformKey::kNone},
    {"fire", "Fire the gun", 57, PlatformKey::kNone},
    {"sword", "Swing the sword", 37, PlatformKey::kNone},
    {"end_game", "End the game", 1, PlatformKey::kNone},
    {"quit", "Quit (at Play once more?)", 16, PlatformKey::kNone},
    {"any_key", "Go on (at the waits)", kAnyKeyCode, PlatformKey::kNone},
    {"pause", "Pause", 0, PlatformKey::kPause},
    {"mute", "Sound on or off", 0, PlatformKey::kMute},
    {"volume_down", "Volume down", 0, PlatformKey::kVolumeDown},
    {"volume_up", "Volume up", 0, PlatformKey::kVolumeUp},
    {"fullscreen", "Full screen", 0, PlatformKey::kFullscreen},
    {"screenshot", "Screenshot", 0, PlatformKey::kScreenshot},
};

// The keys by their set-1 codes (the Pause key by its own).
struct KeyNamed {
  int code;
  const char* name;
};
constexpr KeyNamed kKeys[] = {
    {1, "Esc"}, {2, "1"}, {3, "2"}, {4, "3"}, {5, "4"}, {6, "5"}, {7, "6"}, {8, "7"}, {9, "8"}, {10, "9"}, {11, "0"}, {12, "Minus"}, {13, "Equals"}, {14, "Backspace"}, {15, "Tab"}, {16, "Q"}, {17, "W"}, {18, "E"}, {19, "R"}, {20, "T"}, {21, "Y"}, {22, "U"}, {23, "I"}, {24, "O"}, {25, "P"}, {26, "LeftBracket"}, {27, "RightBracket"}, {28, "Enter"}, {29, "Ctrl"}, {30, "A"}, {31, "S"}, {32, "D"}, {33, "F"}, {34, "G"}, {35, "H"}, {36, "J"}, {37, "K"}, {38, "L"}, {39, "Semicolon"}, {40, "Apostrophe"}, {41, "Grave"}, {42, "LeftShift"}, {43, "Backslash"}, {44, "Z"}, {45, "X"}, {46, "C"}, {47, "V"}, {48, "B"}, {49, "N"}, {50, "M"}, {51, "Comma"}, {52, "Period"}, {53, "Slash"}, {54, "RightShift"}, {55, "KeypadStar"}, {56, "Alt"}, {57, "Space"}, {58, "CapsLock"}, {59, "F1"}, {60, "F2"}, {61, "F3"}, {62, "F4"}, {63, "F5"}, {64, "F6"}, {65, "F7"}, {66, "F8"}, {67, "F9"}, {68, "F10"}, {69, "NumLock"}, {70, "ScrollLock"}, {71, "Home"}, {72, "Up"}, {73, "PageUp"}, {74, "KeypadMinus"}, {75, "Left"}, {76, "Keypad5"}, {77, "Right"}, {78, "KeypadPlus"}, {79, "End"}, {80, "Down"}, {81, "PageDown"}, {82, "Insert"}, {83, "Delete"}, {86, "NonUSBackslash"}, {87, "F11"}, {88, "F12"}, {91, "LeftSuper"}, {92, "RightSuper"}, {93, "Menu"}, {128, "Pause"},
};

// Other names a person may write for a key.
struct Alias {
  const char* name;
  int code;
};
constexpr Alias kAliases[] = {
    {"Escape", 1}, {"Return", 28}, {"-", 12}, {"=", 13}, {"Control", 29}, {"LeftCtrl", 29},
    {"RightCtrl", 29}, {"LeftAlt", 56}, {"RightAlt", 56}, {"Shift", 42}, {"Spacebar", 57},
    {"ArrowLeft", 75}, {"ArrowRight", 77}, {"ArrowUp", 72}, {"ArrowDown", 80},
    {"Keypad-", 74}, {"Keypad+", 78}, {"KeypadEnter", 28}, {"PrintScreen", 55},
    {"[", 26}, {"]", 27}, {";", 39}, {"'", 40}, {"`", 41}, {"\\", 43}, {".", 52}, {"/", 53},
};

const char* const kPadNames[kPadButtonCount] = {
    "A", "B", "X", "Y", "Back", "Start", "DPadUp", "DPadDown", "DPadLeft", "DPadRight",
    "Guide", "LB", "RB", "LS", "RS",
    "StickUp", "StickDown", "StickLeft", "StickRight",
    "Other",
};
// clang-format on

constexpr uint32_t bit(PadButton b) { return uint32_t(1) << unsigned(b); }

Bindings makeDefaults() {
  Bindings d;
  const auto keys = [&](Action a, int k1, int k2 = 0) { d[a].keys = {uint8_t(k1), uint8_t(k2)}; };
  keys(Action::kWalkLeft, 75);
  keys(Action::kWalkRight, 77);
  keys(Action::kWalkUp, 72);
  keys(Action::kWalkDown, 80);
  keys(Action::kGun, 17);
  keys(Action::kFire, 57);
  keys(Action::kSword, 37);
  keys(Action::kEndGame, 1);
  keys(Action::kQuit, 16);
  keys(Action::kAnyKey, kAnyKeyCode);
  keys(Action::kPause, 25, kPauseKeyCode);
  keys(Action::kMute, 50);
  keys(Action::kVolumeDown, 12, 74);
  keys(Action::kVolumeUp, 13, 78);
  keys(Action::kFullscreen, 87);
  keys(Action::kScreenshot, 88);
  using P = PadButton;
  d[Action::kWalkLeft].pad = bit(P::kLeft) | bit(P::kStickLeft);
  d[Action::kWalkRight].pad = bit(P::kRight) | bit(P::kStickRight);
  d[Action::kWalkUp].pad = bit(P::kUp) | bit(P::kStickUp);
  d[Action::kWalkDown].pad = bit(P::kDown) | bit(P::kStickDown);
  d[Action::kGun].pad = bit(P::kY);
  d[Action::kFire].pad = bit(P::kA);
  d[Action::kSword].pad = bit(P::kX);
  d[Action::kEndGame].pad = bit(P::kB);
  d[Action::kQuit].pad = bit(P::kBack);
  d[Action::kAnyKey].pad =
      bit(P::kGuide) | bit(P::kLB) | bit(P::kRB) | bit(P::kLS) | bit(P::kRS) | bit(P::kOther);
  d[Action::kPause].pad = bit(P::kStart);
  return d;
}

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  const size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

bool isGameCode(int code) {
  for (const ActionInfo& a : kActions)
    if (a.gameCode != 0 && a.gameCode == code) return true;
  return false;
}

// A name as a warning shows it: printable and short, whatever the file held.
std::string shown(const std::string& s) {
  std::string out;
  for (const char c : s.substr(0, 24)) out += (c >= 32 && c < 127) ? c : '?';
  return s.size() > 24 ? out + "..." : out;
}

KeyRoute routeOf(Action a) {
  if (a == Action::kCount) return {};
  const ActionInfo& info = actionInfo(a);
  return {info.gameCode, info.platform};
}

}  // namespace

const ActionInfo& actionInfo(Action a) { return kActions[size_t(a) % kActionCount]; }

const std::array<Action, kActionCount>& allActions() {
  static const std::array<Action, kActionCount> all = [] {
    std::array<Action, kActionCount> a{};
    for (int i = 0; i < kActionCount; ++i) a[size_t(i)] = Action(i);
    return a;
  }();
  return all;
}

std::string keyName(int code) {
  for (const KeyNamed& k : kKeys)
    if (k.code == code) return k.name;
  return "";
}

std::string padButtonName(PadButton b) {
  return int(b) < kPadButtonCount ? kPadNames[size_t(b)] : "";
}

int keyOfName(const std::string& name) {
  if (name.empty()) return 0;
  const std::string n = lower(name);
  for (const KeyNamed& k : kKeys)
    if (lower(k.name) == n) return k.code;
  for (const Alias& a : kAliases)
    if (lower(a.name) == n) return a.code;
  return 0;
}

bool padButtonOfName(const std::string& name, PadButton& b) {
  const std::string n = lower(name);
  for (int i = 0; i < kPadButtonCount; ++i)
    if (lower(kPadNames[i]) == n) return b = PadButton(i), true;
  return false;
}

bool operator==(const Bindings& a, const Bindings& b) {
  for (int i = 0; i < kActionCount; ++i)
    if (a.of[size_t(i)].keys != b.of[size_t(i)].keys || a.of[size_t(i)].pad != b.of[size_t(i)].pad)
      return false;
  return true;
}

const Bindings& defaultBindings() {
  static const Bindings d = makeDefaults();
  return d;
}

std::string keysText(const Bindings& b, Action a) {
  std::string s;
  for (const uint8_t k : b[a].keys)
    if (k) s += (s.empty() ? "" : ", ") + keyName(k);
  return s;
}

std::string padText(const Bindings& b, Action a) {
  std::string s;
  for (int i = 0; i < kPadButtonCount; ++i)
    if (b[a].pad & bit(PadButton(i))) s += (s.empty() ? "" : ", ") + padButtonName(PadButton(i));
  return s;
}

Action actionOfKey(const Bindings& b, int code) {
  if (code <= 0) return Action::kCount;
  for (const Action a : allActions())
    for (const uint8_t k : b[a].keys)
      if (k == code) return a;
  return Action::kCount;
}

Action actionOfPadButton(const Bindings& b, PadButton button) {
  if (int(button) >= kPadButtonCount) return Action::kCount;
  for (const Action a : allActions())
    if (b[a].pad & bit(button)) return a;
  return Action::kCount;
}

Action bindKey(Bindings& b, Action a, int code) {
  if (a == Action::kCount || keyName(code).empty()) return Action::kCount;
  auto& keys = b[a].keys;
  if (keys[0] == code) return Action::kCount;
  const Action from = actionOfKey(b, code);
  if (from != Action::kCount && from != a) {
    auto& theirs = b[from].keys;
    std::replace(theirs.begin(), theirs.end(), uint8_t(code), uint8_t(0));
    if (theirs[0] == 0) std::swap(theirs[0], theirs[1]);
  }
  keys[1] = keys[0];
  keys[0] = uint8_t(code);
  return from == a ? Action::kCount : from;
}

Action bindPadButton(Bindings& b, Action a, PadButton button) {
  if (a == Action::kCount || int(button) >= kPadButtonCount) return Action::kCount;
  const Action from = actionOfPadButton(b, button);
  if (from != Action::kCount) b[from].pad &= ~bit(button);
  b[a].pad |= bit(button);
  return from == a ? Action::kCount : from;
}

void clearBinding(Bindings& b, Action a) {
  if (a != Action::kCount) b[a] = Binding{};
}

void restoreDefaults(Bindings& b) { b = defaultBindings(); }

std::vector<Action> unboundActions(const Bindings& b) {
  std::vector<Action> none;
  for (const Action a : allActions())
    if (b[a].keys[0] == 0 && b[a].keys[1] == 0 && b[a].pad == 0) none.push_back(a);
  return none;
}

KeyRoute routeKey(const Bindings& b, int code) {
  const Action a = actionOfKey(b, code);
  if (a != Action::kCount) return routeOf(a);
  if (code <= 0 || code >= kPauseKeyCode) return {};
  // A key of none of the actions ends a wait, and in play does nothing.
  return {isGameCode(code) ? kAnyKeyCode : code, PlatformKey::kNone};
}

KeyRoute routePadButton(const Bindings& b, PadButton button) {
  return routeOf(actionOfPadButton(b, button));
}

// ---- the settings file's sections ----------------------------------------------

namespace {

std::vector<std::string> splitList(const std::string& value) {
  std::vector<std::string> items;
  for (size_t at = 0; at <= value.size();) {
    size_t end = value.find(',', at);
    if (end == std::string::npos) end = value.size();
    const std::string item = trim(value.substr(at, end - at));
    if (!item.empty()) items.push_back(item);
    at = end + 1;
  }
  return items;
}

int actionOfName(const std::string& name) {
  const std::string n = lower(name);
  for (int i = 0; i < kActionCount; ++i)
    if (n == kActions[i].name) return i;
  return -1;
}

// What a line gave one action on one device, over its default.
struct Given {
  bool given = false;
  size_t line = 0;  // the index of the line in `lines`
  Binding binding;  // only the device's half
};

std::string defaultsText(bool pad, Action a) {
  const std::string t = pad ? padText(defaultBindings(), a) : keysText(defaultBindings(), a);
  return t.empty() ? "none" : t;
}

}  // namespace

Bindings bindingsOfLines(const std::vector<BindingLine>& lines, const std::string& where,
                         std::vector<std::string>& warnings) {
  std::array<std::array<Given, kActionCount>, 2> given{};  // [pad][action]
  const auto warn = [&](const BindingLine& l, const std::string& what) {
    warnings.push_back("settings " + where + ": line " + std::to_string(l.lineNo) + ": " + what);
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const BindingLine& l = lines[i];
    const int ai = actionOfName(l.name);
    if (ai < 0) {
      warn(l, "no action is named '" + shown(l.name) + "': the line is passed over");
      continue;
    }
    const Action a = Action(ai);
    Given& g = given[l.pad][size_t(ai)];
    const auto keepDefault = [&](const std::string& why) {
      warn(l, std::string(kActions[ai].name) + ": " + why + ": it keeps its default (" +
                  defaultsText(l.pad, a) + ")");
      g = Given{};
    };
    Binding b;
    std::string bad;
    int keys = 0;
    for (const std::string& item : splitList(l.value)) {
      if (l.pad) {
        PadButton button;
        if (!padButtonOfName(item, button)) {
          bad = "no pad button is named '" + shown(item) + "'";
          break;
        }
        b.pad |= bit(button);
        continue;
      }
      const int code = keyOfName(item);
      if (code == 0) {
        bad = "no key is named '" + shown(item) + "'";
        break;
      }
      if (std::find(b.keys.begin(), b.keys.end(), code) != b.keys.end()) continue;
      if (keys == kMostKeysPerAction) {
        bad = "more than " + std::to_string(kMostKeysPerAction) + " keys";
        break;
      }
      b.keys[size_t(keys++)] = uint8_t(code);
    }
    if (!bad.empty()) {
      keepDefault(bad);
      continue;
    }
    g = Given{true, i, b};
  }

  // One key for two actions: the later line gives way, its action keeping
  // its default, until none is left (the defaults never share a key).
  for (int pad = 0; pad < 2; ++pad) {
    for (;;) {
      Bindings now = defaultBindings();
      for (int ai = 0; ai < kActionCount; ++ai) {
        const Given& g = given[size_t(pad)][size_t(ai)];
        if (!g.given) continue;
        if (pad) now.of[size_t(ai)].pad = g.binding.pad;
        else now.of[size_t(ai)].keys = g.binding.keys;
      }
      int loser = -1, other = -1;
      std::string shared;
      for (int ai = 0; ai < kActionCount && loser < 0; ++ai)
        for (int bi = ai + 1; bi < kActionCount && loser < 0; ++bi) {
          const Binding& x = now.of[size_t(ai)];
          const Binding& y = now.of[size_t(bi)];
          if (pad) {
            const uint32_t both = x.pad & y.pad;
            if (!both) continue;
            for (int k = 0; k < kPadButtonCount; ++k)
              if (both & bit(PadButton(k))) {
                shared = padButtonName(PadButton(k));
                break;
              }
          } else {
            int code = 0;
            for (const uint8_t k : x.keys)
              if (k && std::find(y.keys.begin(), y.keys.end(), k) != y.keys.end()) code = k;
            if (!code) continue;
            shared = keyName(code);
          }
          const Given& gx = given[size_t(pad)][size_t(ai)];
          const Given& gy = given[size_t(pad)][size_t(bi)];
          const bool xLoses = gx.given && (!gy.given || gx.line > gy.line);
          loser = xLoses ? ai : bi;
          other = xLoses ? bi : ai;
        }
      if (loser < 0) break;
      Given& g = given[size_t(pad)][size_t(loser)];
      warn(lines[g.line], std::string(kActions[loser].name) + ": " + shared + " is " +
                              kActions[other].name + "'s too: " + kActions[loser].name +
                              " keeps its default (" + defaultsText(pad != 0, Action(loser)) + ")");
      g = Given{};
    }
  }

  Bindings out = defaultBindings();
  for (int ai = 0; ai < kActionCount; ++ai) {
    if (given[0][size_t(ai)].given) out.of[size_t(ai)].keys = given[0][size_t(ai)].binding.keys;
    if (given[1][size_t(ai)].given) out.of[size_t(ai)].pad = given[1][size_t(ai)].binding.pad;
  }
  for (const Action a : unboundActions(out))
    warnings.push_back("settings " + where + ": " + actionInfo(a).name +
                       " has no key and no pad button: nothing does it");
  return out;
}

std::string bindingsText(const Bindings& b) {
  std::string s = "[keyboard]\n";
  for (const Action a : allActions())
    s += std::string(actionInfo(a).name) + " = " + keysText(b, a) + "\n";
  s += "[pad]\n";
  for (const Action a : allActions())
    s += std::string(actionInfo(a).name) + " = " + padText(b, a) + "\n";
  return s;
}
