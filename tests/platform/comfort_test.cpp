// The comforts around the game that every real backend shares: the settings
// file, the platform keys, the window's scale, and the overlay over a copy
// of the page.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/comfort/comfort.h"
#include "platform/comfort/display.h"
#include "platform/comfort/labels.h"
#include "platform/comfort/screenshot.h"
#include "platform/headless/headless.h"
#include "platform/kit/kit.h"
#include "platform/sound/fsound.h"
#include "tests/support/common.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

// Longer than the level bar shows after a change.
constexpr int64_t kNsShown = int64_t(10) * 1000 * 1000 * 1000;

bool same(const Settings& a, const Settings& b) {
  return a.muted == b.muted && a.volume == b.volume && a.fullscreen == b.fullscreen &&
         a.bindings == b.bindings;
}

TEST(SettingsFile, WhatIsWrittenIsReadBack) {
  TempDir dir;
  // The folder is made as needed, two levels of it as on a fresh account.
  const std::string path = dir.file("config/blueknight/settings.ini");
  for (const Settings& s : {Settings{}, Settings{true, 1, false}, Settings{false, 5, true},
                            Settings{true, kVolumeSteps, true}}) {
    std::string error, warning;
    ASSERT_TRUE(writeSettings(path, s, error)) << error;
    EXPECT_TRUE(same(readSettings(path, warning), s)) << settingsText(s);
    EXPECT_EQ(warning, "");
  }
  // The rename leaves no temporary file behind.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.file("config/blueknight"))) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

// Whatever is wrong with the file, the defaults and one line that names it.
TEST(SettingsFile, AnythingWrongGivesTheDefaultsAndOneLine) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string text;  // "-": no file at all
  };
  const Case cases[] = {
      {"missing", "-"},
      {"garbage", std::string("\x01\xff\xfe garbage\n", 12)},
      {"no equals sign", "mute 1\n"},
      {"unknown key", "mute = 1\ncolour = blue\n"},
      {"volume out of range", "volume = 9\n"},
      {"volume not a number", "volume = loud\n"},
      {"volume zero", "volume = 0\n"},
      {"flag not a flag", "fullscreen = maybe\n"},
      {"too large", std::string(kMostSettingsBytes + 1, '#')},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file(std::string(c.name) + ".ini");
    if (c.text != "-") {
      ASSERT_TRUE(writeFile(path, c.text));
    }
    std::string warning;
    EXPECT_TRUE(same(readSettings(path, warning), Settings{})) << c.name;
    EXPECT_NE(warning, "") << c.name;
    EXPECT_EQ(warning.find('\n'), std::string::npos) << c.name;
    EXPECT_NE(warning.find(path), std::string::npos) << c.name << ": " << warning;
  }
  // A folder or a FIFO where the file should be: refused, without blocking.
  const std::string fifo = dir.file("fifo.ini");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {dir.path, fifo}) {
    std::string warning;
    EXPECT_TRUE(same(readSettings(path, warning), Settings{})) << path;
    EXPECT_NE(warning, "") << path;
  }
  // Comments, blank lines, spaces and words for flags are fine.
  const std::string good = dir.file("good.ini");
  ASSERT_TRUE(
      writeFile(good, "; mine\n\n[blueknight]\n  mute=yes \r\nvolume = 3\nfullscreen = off"));
  std::string warning;
  EXPECT_TRUE(same(readSettings(good, warning), Settings{true, 3, false}));
  EXPECT_EQ(warning, "");
}

TEST(SettingsFile, AnUnwritablePlaceIsAnErrorNotACrash) {
  TempDir dir;
  ASSERT_TRUE(writeFile(dir.file("file"), "x"));
  std::string error;
  EXPECT_FALSE(writeSettings(dir.file("file/blueknight/settings.ini"), Settings{}, error));
  EXPECT_NE(error, "");
  EXPECT_FALSE(writeSettings("settings.ini", Settings{}, error));
}

// A relative XDG_CONFIG_HOME is passed over, as its rules say; a relative
// HOME has nothing to fall back on: no settings file that run (it was the
// game's data folder, where the game runs), and the reason in words.
TEST(SettingsFile, ItsPlaceFollowsXdgConfigHomeThenAnAbsoluteHome) {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  const std::string keepXdg = xdg ? xdg : "", keepHome = home ? home : "";
  struct Case {
    const char* xdg;  // nullptr: unset
    const char* home;
    std::string path;
    const char* why;  // for an empty path
  };
  const Case cases[] = {
      {"/x/cfg", "/h", "/x/cfg/blueknight/settings.ini", ""},
      {"relative", "/h", "/h/.config/blueknight/settings.ini", ""},
      {nullptr, "/h", "/h/.config/blueknight/settings.ini", ""},
      {nullptr, nullptr, "", "neither XDG_CONFIG_HOME nor HOME is set"},
      {nullptr, ".", "", "HOME ('.') is not an absolute path"},
      {"relative", "h", "", "HOME ('h') is not an absolute path"},
      {"/x/cfg", ".", "/x/cfg/blueknight/settings.ini", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.xdg ? c.xdg : "-") + " " + (c.home ? c.home : "-"));
    c.xdg ? setenv("XDG_CONFIG_HOME", c.xdg, 1) : unsetenv("XDG_CONFIG_HOME");
    c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
    std::string why;
    EXPECT_EQ(settingsPath(&why), c.path);
    if (c.path.empty()) {
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
      // The comforts then warn once and keep nothing: no file anywhere.
      std::string warning;
      readSettings("", warning);
      EXPECT_NE(warning.find(c.why), std::string::npos) << warning;
    }
  }
  xdg ? setenv("XDG_CONFIG_HOME", keepXdg.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
  home ? setenv("HOME", keepHome.c_str(), 1) : unsetenv("HOME");
}

// The folders come from the environment, which may hold anything: an
// escape sequence in XDG_CONFIG_HOME never reaches the terminal raw, from
// the reader's warning or from the one the comforts print at their start.
TEST(SettingsFile, ItsPlaceIsShownEscaped) {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const std::string keepXdg = xdg ? xdg : "";
  TempDir dir;
  const std::string place = dir.file(
      "\x1b[2J\x1b]0;owned\x07"
      "cfg");
  // A folder where the file should be: unreadable, so both warn.
  ASSERT_TRUE(std::filesystem::create_directories(place + "/blueknight/settings.ini"));
  setenv("XDG_CONFIG_HOME", place.c_str(), 1);
  auto raw = [](const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
      const auto b = static_cast<unsigned char>(c);
      return c != '\n' && (b < 0x20 || b == 0x7F);
    });
  };
  std::string warning;
  readSettings(settingsPath(), warning);
  EXPECT_NE(warning.find("\\x1B[2J"), std::string::npos) << warning;
  EXPECT_FALSE(raw(warning)) << warning;
  // The comforts' own warning, on standard error.
  const std::string err = dir.file("stderr.txt");
  std::fflush(stderr);
  const int saved = dup(2);
  const int file = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  dup2(file, 2);
  close(file);
  comfortStart();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  comfortStart(nullptr);  // the defaults again, for the other tests
  const std::string printed = readFile(err);
  EXPECT_NE(printed.find("\\x1B[2J"), std::string::npos) << printed;
  EXPECT_FALSE(raw(printed)) << printed;
  xdg ? setenv("XDG_CONFIG_HOME", keepXdg.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
}

// The save goes through a temporary file made under a new name: a link
// planted where a fixed temporary name would be never has its target
// written or moved in. A settings.ini that is a link is written through to
// its target and stays a link; one that leads nowhere, or to a folder, is
// left as it is with the reason.
TEST(SettingsFile, LinksAreWrittenThroughOrLeftNeverReplaced) {
  struct Case {
    const char* what;
    const char* plant;   // a link made at this name in the config folder...
    const char* target;  // ...to this file outside it ("": nothing there)
    bool targetIsFolder;
    bool saved;
    bool writtenThrough;  // the target holds the settings afterwards
  };
  const Case cases[] = {
      {"a link at the old temporary name", "settings.ini.tmp", "outside.txt", false, true, false},
      {"settings.ini a link to a file", "settings.ini", "outside.ini", false, true, true},
      {"settings.ini a link to nothing", "settings.ini", "", false, false, false},
      {"settings.ini a link to a folder", "settings.ini", "folder", true, false, false},
  };
  const Settings chosen{true, 2, false};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string config = dir.file("config/blueknight");
    std::filesystem::create_directories(config);
    const std::string target = dir.file(*c.target ? c.target : "gone");
    const std::string before = "the user's own file\n";
    if (c.targetIsFolder) {
      std::filesystem::create_directory(target);
    } else if (*c.target) {
      ASSERT_TRUE(writeFile(target, before));
    }
    const std::string link = config + "/" + c.plant;
    std::filesystem::create_symlink(target, link);
    const std::string path = config + "/settings.ini";
    std::string error;
    EXPECT_EQ(writeSettings(path, chosen, error), c.saved) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link was replaced";
    if (!c.targetIsFolder && *c.target) {
      std::string warning;
      if (c.writtenThrough) {
        EXPECT_TRUE(same(readSettings(target, warning), chosen)) << readFile(target);
      } else {
        EXPECT_EQ(readFile(target), before) << "the link's target was written";
      }
    }
    if (c.saved) {
      std::string warning;
      EXPECT_TRUE(same(readSettings(path, warning), chosen)) << warning;
      EXPECT_EQ(warning, "");
    } else {
      EXPECT_NE(error.find("left as it is"), std::string::npos) << error;
      EXPECT_FALSE(std::filesystem::exists(target) && !c.targetIsFolder) << "something was made";
    }
    // Nothing is left behind in either folder but what was there and the file.
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(config)) {
      (void)e;
      ++entries;
    }
    EXPECT_EQ(entries, std::string(c.plant) == "settings.ini" ? 1u : 2u);
  }
}

// A system without files (a browser) keeps the same text in a store of its
// own: what is chosen is saved there, and what is kept there is read back;
// a store that has nothing, or garbage, gives the defaults, saved in place.
std::string g_kept;
bool g_hasKept = false;
bool keptLoad(std::string& text, std::string& why) {
  if (!g_hasKept) return why = "nothing kept yet", false;
  text = g_kept;
  return true;
}
bool keptSave(const std::string& text, std::string&) {
  g_kept = text;
  g_hasKept = true;
  return true;
}

TEST(SettingsStore, KeepsWhatIsChosenAndSurvivesGarbage) {
  const SettingsStore store{[] { return std::string("in the test's store"); }, keptLoad, keptSave};
  struct Case {
    const char* name;
    bool has;
    std::string text;
    Settings loaded;
  };
  const Case cases[] = {
      {"empty", false, "", Settings{}},
      {"kept", true, settingsText(Settings{true, 3, false}), Settings{true, 3, false}},
      {"garbage", true, "mute = 1\nvolume = \x01\n", Settings{}},
  };
  for (const Case& c : cases) {
    g_hasKept = c.has;
    g_kept = c.text;
    comfortStart(&store);
    EXPECT_TRUE(same(comfortSettings(), c.loaded)) << c.name;
    EXPECT_EQ(fsoundMuted(), c.loaded.muted) << c.name;
    EXPECT_EQ(fsoundVolume(), c.loaded.volume) << c.name;
    // The defaults replace what could not be read.
    std::string warning;
    EXPECT_TRUE(same(parseSettings(g_kept, "kept", warning), c.loaded)) << c.name;
    EXPECT_EQ(warning, "") << c.name;
    comfortStepVolume(-1, 0);
    comfortToggleMute(0);
    EXPECT_TRUE(same(parseSettings(g_kept, "kept", warning),
                     Settings{true, std::max(1, c.loaded.volume - 1), c.loaded.fullscreen}))
        << c.name << ": " << g_kept;
  }
  g_hasKept = false;
  comfortStart(&store);  // the defaults again, for the other tests
  ASSERT_FALSE(fsoundMuted());
}

TEST(PlatformKeys, TheirCodesAndNoOthers) {
  struct Case {
    int code;
    PlatformKey key;
  };
  const Case cases[] = {{25, PlatformKey::kPause},      {50, PlatformKey::kMute},
                        {12, PlatformKey::kVolumeDown}, {74, PlatformKey::kVolumeDown},
                        {13, PlatformKey::kVolumeUp},   {78, PlatformKey::kVolumeUp},
                        {87, PlatformKey::kFullscreen}, {88, PlatformKey::kScreenshot}};
  for (const Case& c : cases) EXPECT_EQ(platformKeyOf(c.code), c.key) << c.code;
  // Every key the game reads stays the game's.
  for (int code : {1, 16, 17, 28, 37, 57, 72, 75, 77, 80, 0, 255})
    EXPECT_EQ(platformKeyOf(code), PlatformKey::kNone) << code;
}

// What each backend is left to do for a key, and what the comforts did
// themselves: a held key's repeats neither pause, nor toggle mute or full
// screen again; the volume keys step on every repeat.
TEST(PlatformKeys, WhatTheyDoAndWhatTheyLeaveToTheBackend) {
  struct Case {
    PlatformKey key;
    bool repeat;
    PlatformAsk ask;
    bool muted;
    int volume;
    bool levelShown;
  };
  const Case cases[] = {
      {PlatformKey::kPause, false, PlatformAsk::kPause, false, 8, false},
      {PlatformKey::kPause, true, PlatformAsk::kNothing, false, 8, false},
      {PlatformKey::kFullscreen, false, PlatformAsk::kFullscreen, false, 8, false},
      {PlatformKey::kFullscreen, true, PlatformAsk::kNothing, false, 8, false},
      {PlatformKey::kMute, false, PlatformAsk::kOverlay, true, 8, true},
      {PlatformKey::kMute, true, PlatformAsk::kNothing, false, 8, false},
      {PlatformKey::kVolumeDown, false, PlatformAsk::kOverlay, false, 7, true},
      {PlatformKey::kVolumeDown, true, PlatformAsk::kOverlay, false, 7, true},
      {PlatformKey::kVolumeUp, true, PlatformAsk::kOverlay, false, kVolumeSteps, true},
      {PlatformKey::kNone, false, PlatformAsk::kNothing, false, 8, false},
  };
  for (const Case& c : cases) {
    comfortStart(nullptr);
    if (c.key == PlatformKey::kVolumeUp) comfortStepVolume(-1, -kNsShown);
    const int64_t at = 10 * kNsShown;
    EXPECT_EQ(comfortPlatformKey(c.key, c.repeat, at), c.ask) << int(c.key) << " " << c.repeat;
    EXPECT_EQ(comfortSettings().muted, c.muted) << int(c.key) << " " << c.repeat;
    EXPECT_EQ(fsoundMuted(), c.muted) << int(c.key) << " " << c.repeat;
    EXPECT_EQ(comfortSettings().volume, c.volume) << int(c.key) << " " << c.repeat;
    EXPECT_EQ(comfortOverlayShown(at), c.levelShown) << int(c.key) << " " << c.repeat;
    EXPECT_FALSE(comfortPaused());  // the pause itself is the backend's
  }
  comfortStart(nullptr);  // the defaults again, for the other tests
}

// Enter around Alt+Enter, as the backends pass it on: the game sees neither
// the Alt+Enter nor anything of its Enter, but every Enter pressed anew. The
// events: A Alt+Enter, a its repeat, P Enter alone, p its repeat, U the
// release, L a release the game never hears (it came while paused). What
// became of each: F the display switches, - nowhere, d r u the game's press,
// repeat and release.
TEST(AltEnter, ItsEnterNeverReachesTheGameAndNoOtherIsLost) {
  const struct {
    const char* events;
    const char* game;
  } cases[] = {
      {"AU", "F-"},       {"AaaU", "F---"}, {"ApU", "F--"},  // Alt let go before Enter
      {"PpU", "dru"},     {"AUPU", "F-du"}, {"PUAU", "duF-"},
      {"ALPU", "F-du"},  // the release went while paused: the next Enter is whole
      {"ALPpU", "F-dru"},
  };
  for (const auto& c : cases) {
    AltEnter a;
    std::string seen;
    for (const char* e = c.events; *e; e++) {
      switch (*e) {
        case 'A':
          seen += altEnterPressed(a, false) ? 'F' : '-';
          break;
        case 'a':
          seen += altEnterPressed(a, true) ? 'F' : '-';
          break;
        case 'P':
          seen += altEnterPlainPress(a, false) ? '-' : 'd';
          break;
        case 'p':
          seen += altEnterPlainPress(a, true) ? '-' : 'r';
          break;
        case 'U':
          seen += altEnterReleased(a) ? '-' : 'u';
          break;
        case 'L':
          seen += '-';
          break;
      }
    }
    EXPECT_EQ(seen, c.game) << c.events;
  }
}

TEST(FittingWindow, TheLargestWholeScaleThatFits) {
  struct Case {
    int areaW, areaH, decoW, decoH, scale;
  };
  // clang-format off
  const Case cases[] = {
      {800, 600, 0, 0, 2},     {1920, 1080, 0, 0, 4},   {1920, 1080, 2, 30, 4},
      {1366, 768, 0, 0, 3},    {1280, 1024, 0, 0, 4},   {1280, 1024, 4, 26, 3},
      {640, 480, 0, 0, 2},     {640, 480, 0, 1, 1},     {300, 200, 0, 0, 1},
      {0, 0, 0, 0, 1},         {3840, 2160, 0, 0, 9},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(fittingScale(320, 240, c.areaW, c.areaH, c.decoW, c.decoH), c.scale)
        << c.areaW << "x" << c.areaH << " with " << c.decoW << "x" << c.decoH;
}

// Two monitors side by side (the second, larger, to the right and a little
// lower), and a third above the first.
TEST(FittingWindow, FullScreenOnTheDisplayTheWindowStandsOnAndTheWindowInItsMiddle) {
  const ScreenRect displays[] = {
      {0, 0, 1920, 1080}, {1920, 200, 2560, 1440}, {0, -1080, 1920, 1080}};
  struct Case {
    const char* what;
    ScreenRect window;
    int display;
  };
  const Case cases[] = {
      {"wholly on the first", {100, 100, 640, 480}, 0},
      {"wholly on the second", {2500, 600, 960, 720}, 1},
      {"across the edge, more on the second", {1700, 300, 640, 480}, 1},
      {"across the edge, more on the first", {1500, 300, 640, 480}, 0},
      {"half and half: the first of the tie", {1600, 300, 640, 480}, 0},
      {"on the one above", {200, -700, 640, 480}, 2},
      {"on none, nearest the second (below its bottom right)", {4600, 1700, 320, 240}, 1},
      {"on none, left of everything: the first's edge is nearest", {-900, 400, 320, 240}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(displayOfWindow(c.window, displays, 3), c.display) << c.what;
  EXPECT_EQ(displayOfWindow({0, 0, 10, 10}, displays, 0), -1);

  // Centred in the second's usable area (a panel of 40 at its top), frame and all.
  const ScreenRect usable{1920, 240, 2560, 1400};
  const ScreenRect at = centredIn(usable, 1290, 990);
  EXPECT_EQ(at.x, 1920 + 635);
  EXPECT_EQ(at.y, 240 + 205);
  EXPECT_EQ(at.w, 1290);
  EXPECT_EQ(at.h, 990);
  // Larger than the area: its top left corner at the area's.
  const ScreenRect big = centredIn(usable, 3000, 2000);
  EXPECT_EQ(big.x, 1920);
  EXPECT_EQ(big.y, 240);
}

// The overlay goes into a copy: the page is left as it was; paused, the
// picture is dimmed (never brightened) around the menu's box and the word
// PAUSED is drawn in white.
TEST(Overlay, PausedDimsACopyAndLeavesThePage) {
  std::vector<uint32_t> page(320 * 240);
  for (size_t i = 0; i < page.size(); ++i) page[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
  const std::vector<uint32_t> before = page;
  std::vector<uint32_t> out;
  EXPECT_FALSE(comfortOverlayShown(0));
  comfortSetPaused(true);
  EXPECT_TRUE(comfortOverlayShown(0));
  comfortCompose(page.data(), 320, 240, 0, out);
  comfortSetPaused(false);
  EXPECT_EQ(page, before);
  ASSERT_EQ(out.size(), page.size());
  int white = 0, brighter = 0;
  const MenuRect box = menuBoxRect(320, 240);
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == 0xFFFFFF) ++white;
    else if ((out[i] & 0xFF) > (page[i] & 0xFF) && !box.holds(int(i % 320), int(i / 320)))
      ++brighter;
  }
  EXPECT_GT(white, 200) << "no PAUSED";
  EXPECT_LT(brighter, 1200) << "more than the words and their shadows changed";
  EXPECT_FALSE(comfortOverlayShown(0));
}

// Paused, the menu's words name the pause's key and button under the
// player's bindings: P and Start by default, F1 and Back once moved there.
TEST(Overlay, ThePauseMenuNamesThePausesKeyAsBound) {
  const std::vector<uint32_t> page(320 * 240, 0x204060);
  std::vector<uint32_t> dimmed = page;
  for (uint32_t& p : dimmed) p = (p >> 2) & 0x3F3F3F;
  struct Case {
    InputDevice device;
    const char* key;
    const char* button;
    MenuView view;
  };
  const Case cases[] = {
      {InputDevice::kKeyboard, "", "", MenuView{false, 8, "P", "Start"}},
      {InputDevice::kKeyboard, "F1", "Back", MenuView{false, 8, "F1", "Back"}},
      {InputDevice::kPad, "F1", "Back", MenuView{false, 8, "F1", "Back"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    comfortStart(nullptr);
    Bindings b = defaultBindings();
    if (*c.key) {
      clearBinding(b, Action::kPause);
      bindKey(b, Action::kPause, keyOfName(c.key));
      PadButton button;
      ASSERT_TRUE(padButtonOfName(c.button, button));
      bindPadButton(b, Action::kPause, button);
    }
    std::string error;
    comfortSetBindings(b, error);
    comfortSetPaused(true);
    menuOpen(comfortMenu(), c.device, false);
    std::vector<uint32_t> out, want = dimmed;
    comfortCompose(page.data(), 320, 240, 0, out);
    comfortSetPaused(false);
    drawPauseMenu(comfortMenu(), c.view, want.data(), 320, 240);
    EXPECT_EQ(out, want);
  }
  comfortStart(nullptr);
}

// Without a sound device the sound library is not ready, and nothing plays
// on behind the picture: the overlay has nothing to say about it, before
// or after, and the frame passes through untouched.
TEST(Overlay, NoSoundDeviceLeavesTheFrameAlone) {
  comfortStart(nullptr);
  HeadlessOptions o;
  o.audio = Backend::AudioOpen::kNoDevice;
  HeadlessBackend backend(o);
  installBackend(&backend);
  const int64_t s = int64_t(1000) * 1000 * 1000, t0 = 50 * s;
  EXPECT_FALSE(comfortOverlayShown(t0));
  ASSERT_EQ(FSOUND_Init(44100, 32, 0), 0);
  std::vector<uint32_t> page(320 * 240, 0x204060), out;
  for (int64_t t : {t0 + s, t0 + 2 * s, t0 + 6 * s}) {
    EXPECT_FALSE(comfortOverlayShown(t));
    comfortCompose(page.data(), 320, 240, t, out);
    EXPECT_EQ(out, page);
  }
  FSOUND_Close();
  installBackend(nullptr);
}

}  // namespace

namespace {

// The pixels of a PNG as 0x00RRGGBB, with its size; empty when it is none.
std::vector<uint32_t> decodePng(const std::string& png, int& w, int& h) {
  int n = 0;
  unsigned char* rgb = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()),
                                             int(png.size()), &w, &h, &n, 3);
  std::vector<uint32_t> px;
  if (!rgb) return px;
  for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
    px.push_back(uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2]);
  stbi_image_free(rgb);
  return px;
}

// An environment variable set for the test's span, as it was afterwards.
struct EnvFor {
  std::string name, was;
  bool had;
  EnvFor(const char* n, const std::string& value) : name(n) {
    const char* old = std::getenv(n);
    had = old != nullptr;
    if (had) was = old;
    setenv(n, value.c_str(), 1);
  }
  ~EnvFor() {
    if (had) setenv(name.c_str(), was.c_str(), 1);
    else unsetenv(name.c_str());
  }
};

// F12: the kit's page as the game drew it (never the overlay over it), 1x,
// as blueknight-NNNN.png in blueknight/ of the pictures folder, the next
// number each time; a folder it cannot have is said on the overlay and
// nothing else happens. Never a key to the game.
TEST(Screenshot, ThePageAsDrawnInThePicturesFolderOrWhyNot) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("pics"));
  std::filesystem::create_directories(dir.file("home/Pictures"));
  std::filesystem::create_directories(dir.file("filed"));
  writeFile(dir.file("filed/blueknight"), "not a folder");
  struct Case {
    const char* what;
    std::string pictures;  // XDG_PICTURES_DIR
    std::string saved;     // the file written, or empty
    const char* why;       // else in the overlay's notice and on stderr
  };
  const Case cases[] = {
      {"its folder made in the pictures folder", dir.file("pics"),
       dir.file("pics/blueknight/blueknight-0001.png"), ""},
      {"the next number", dir.file("pics"), dir.file("pics/blueknight/blueknight-0002.png"), ""},
      {"a relative XDG_PICTURES_DIR: Pictures in the home folder", "pics",
       dir.file("home/Pictures/blueknight/blueknight-0001.png"), ""},
      {"a missing pictures folder is not made", dir.file("none"), "", "no such folder"},
      {"blueknight/ is a file", dir.file("filed"), "", "not a folder"},
      {"a folder nobody may write to", "/proc", "", "/proc/blueknight"},
  };
  EnvFor home("HOME", dir.file("home"));
  HeadlessBackend backend{HeadlessOptions{}};
  installBackend(&backend);
  openGameDisplay();
  for (int i = 0; i < 40; ++i) fillBox(i * 8, i * 6, i * 8 + 7, 239, 0x102030 * uint32_t(i + 1));
  const std::vector<uint32_t> page(screenPixels(),
                                   screenPixels() + size_t(screenWidth()) * size_t(screenHeight()));
  comfortStart(nullptr);
  comfortSetScreenshotSaver(fileScreenshotSaver());
  int64_t at = kNsShown;
  for (const Case& c : cases) {
    EnvFor pictures("XDG_PICTURES_DIR", c.pictures);
    at += kNsShown;
    EXPECT_FALSE(comfortOverlayShown(at)) << c.what;
    testing::internal::CaptureStderr();
    EXPECT_EQ(comfortPlatformKey(PlatformKey::kScreenshot, false, at), PlatformAsk::kOverlay);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(comfortOverlayShown(at + kNsShown / 10)) << c.what << ": the notice";
    EXPECT_EQ(keysBuffered(), 0) << c.what;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.what << ": " << said;
    if (c.saved.empty()) {
      EXPECT_NE(said.find(c.why), std::string::npos) << c.what << ": " << said;
      continue;
    }
    EXPECT_NE(said.find(c.saved), std::string::npos) << c.what << ": " << said;
    int w = 0, h = 0;
    EXPECT_EQ(decodePng(readFile(c.saved), w, h), page) << c.what;
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
  }
  // A held F12's repeats take no more pictures.
  EnvFor pictures("XDG_PICTURES_DIR", dir.file("pics"));
  EXPECT_EQ(comfortPlatformKey(PlatformKey::kScreenshot, true, at), PlatformAsk::kNothing);
  EXPECT_FALSE(std::filesystem::exists(dir.file("pics/blueknight/blueknight-0003.png")));
  comfortSetScreenshotSaver(nullptr);
  comfortStart(nullptr);
  installBackend(nullptr);
}

}  // namespace

namespace {

// Letter keys follow their labels, every other key its place: the place's
// code (what a US layout has there) and the layout's label for it give the
// code the game hears.
TEST(KeyLabels, LettersByTheirLabelsTheRestByTheirPlace) {
  struct Case {
    const char* what;
    int place, label, code;
  };
  const Case cases[] = {
      {"US: W is W", 17, 'w', 17},
      {"a capital label counts as its letter", 17, 'W', 17},
      {"French: the key labelled A where US has Q", 16, 'a', 30},
      {"French: Q where US has A quits at the prompt", 30, 'q', 16},
      {"French: W where US has Z draws the gun", 44, 'w', 17},
      {"French: Z where US has W does not", 17, 'z', 44},
      {"French: M where US has ; mutes", 39, 'm', 50},
      {"French: , where US has M does not mute", 50, ',', 51},
      {"German: Z where US has Y", 21, 'z', 44},
      {"German: Y where US has Z", 44, 'y', 21},
      {"a letter place with a label of no US key: its place", 37, 0xE9, 37},
      {"no label at all: its place", 25, 0, 25},
      {"a mark on a mark's place stays there", 12, ')', 12},
      {"Space by its place", 57, ' ', 57},
      {"Esc by its place", 1, 0x1B, 1},
      {"Enter by its place", 28, '\r', 28},
      {"the cursor keys by their place", 72, 0, 72},
      {"a digit's place labelled with a mark: its place", 2, '&', 2},
  };
  for (const Case& c : cases) EXPECT_EQ(labelledKeyCode(c.place, c.label), c.code) << c.what;
}

}  // namespace
