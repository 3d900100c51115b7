// The real display's core on a system of our own: what each event means
// (the game's keys, Alt+Enter, the platform keys, nothing while paused),
// when a lost focus pauses, and the sound device resting while nothing
// plays. The system's events come at times of its clock, during the
// game's sleeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "platform/comfort/comfort.h"
#include "platform/comfort/real_display.h"
#include "platform/kit/hooks.h"
#include "platform/kit/kit.h"

namespace {

// Scan codes, the same numbers the kit receives and KitLog writes down: Left held reads "d75".
constexpr int kLeft = 75, kEnter = 28, kP = 25, kMinus = 12;

// A display whose clock moves only when something sleeps or waits, so every time in the logs is
// exact and a run takes no real time. Events come from a script and the calls the core makes on
// its system are written to a log, which the tests compare as a whole.
class FakeSystem : public RealDisplay {
 public:
  // The sound takes 30 ms to fade before the device is held, and a wait during a pause lasts at
  // most 250 ms. The display is marked as up because no mode is ever set here.
  FakeSystem() : RealDisplay({30 * kNsPerMs, 250, 0}) { displayUp_ = true; }
  int64_t now = 0;
  // Entries due at the same moment are posted in the order they stand in, so tests should list
  // them by time.
  std::vector<std::pair<int64_t, SystemEvent>> script;  // each posted once its time has come
  std::vector<std::string> log;  // "fullscreen", "hold", "give back", "paused@MS", "resumed@MS"
  bool focused = true;           // as the system sees it
  // Below zero means no click is planned. It is set back to -1 once the click is posted, so it
  // ends one pause only.
  int64_t resumeAt = -1;         // a click then ends a pause

  // Begins and ends a change of mode at one instant of the clock, so the time the focus gets to
  // settle counts from that instant.
  void modeChange() {
    beginModeChange();
    endModeChange();
  }

  bool setMode(int, int, int, bool) override { return false; }
  int64_t nowNs() override { return now; }
  LocalTime localTime() override { return kDefaultStartTime; }
  AudioOpen openAudio(int, AudioCallback, void*) override { return AudioOpen::kNoDevice; }
  void closeAudio() override {}

 protected:
  void pumpSystem() override {
    // Posts what has come due and removes it, so nothing is delivered twice. Entries still ahead
    // are stepped over, not taken as the end of the list; erase hands back the next position.
    for (auto it = script.begin(); it != script.end();) {
      if (it->first > now) {
        ++it;
        continue;
      }
      post(it->second);
      it = script.erase(it);
    }
  }
  // The real and the game's clock are the same here, which makes the times in the script and in
  // the log directly comparable.
  int64_t realNs() override { return now; }
  // May return before wakeNs: it stops at the next scripted event so that the event is seen at its
  // own time. The caller has to pump and sleep again for the rest.
  void sleepUntil(int64_t wakeNs) override {
    // The next event ends the sleep.
    for (const auto& [at, ev] : script)
      if (at > now) wakeNs = std::min(wakeNs, at);
    // The clock is never moved back, even when the wake time has already passed.
    now = std::max(now, wakeNs);
  }
  void waitForEvents(int ms) override {
    // Until the timeout, the next event or the click, whichever is first.
    int64_t end = ms == kNoTimeout ? INT64_MAX : now + ms * kNsPerMs;
    for (const auto& [at, ev] : script)
      if (at > now) end = std::min(end, at);
    // A click time that passed before the pause began counts as now, so the wait ends at once
    // instead of setting the clock back.
    if (resumeAt >= 0) end = std::min(end, std::max(now, resumeAt));
    now = std::max(now, end);
    if (resumeAt >= 0 && now >= resumeAt) {
      post(clickEvent());
      resumeAt = -1;
    }
    // Delivers what came due as the wait ended, after the planned click if both fall on the same
    // moment.
    pumpSystem();
  }
  bool showPage(const uint32_t*) override {
    // A paused frame is logged unless the entry before it is one already, so redraws in a row give
    // one line. After another entry, such as "hold", a redraw logs "paused@" again; the menu test
    // filters those out.
    if (comfortPaused() && (log.empty() || log.back().rfind("paused", 0) != 0))
      log.push_back("paused@" + std::to_string(now / kNsPerMs));
    return true;
  }
  void toggleFullscreen() override { log.push_back("fullscreen"); }
  void holdAudio(bool hold) override { log.push_back(hold ? "hold" : "give back"); }
  void lockDevice() override {}
  void unlockDevice() override {}
  void takeOutPause(int64_t) override {
    // Marks the end of a pause in the log, with the clock's time at that moment. It comes after
    // "give back" wherever the device was held.
    log.push_back("resumed@" + std::to_string(now / kNsPerMs));
  }
  // Separate from the focus events: this is the answer when the core asks the system itself, which
  // the test of a change of mode relies on.
  bool systemHasFocus() override { return focused; }
  bool restsWhenIdle() override { return rests; }
  bool fullscreenNow() override { return fullscreen; }
  void showPointer(bool shown) override {
    log.push_back((shown ? "pointer shown@" : "pointer hidden@") + std::to_string(now / kNsPerMs));
  }

 public:
  bool rests = false;       // the device rests while nothing plays
  bool fullscreen = false;  // the picture fills the screen
};

// What reached the kit: "dCODE" down, "rCODE" a repeat, "uCODE" up.
struct KitLog final : KitHooks {
  std::vector<std::string> keys;
  void poll(int64_t) override {}
  void segment(int64_t) override {}
  // Claims the keyboard, so the keys the display lets through arrive in keyDown and keyUp below.
  bool takesKeyboard() override { return true; }
  // wasHeld marks a repeat. Holding Left therefore reads "d75", "r75" and then "u75" on release.
  void keyDown(int64_t, int code, bool wasHeld, bool) override {
    keys.push_back((wasHeld ? "r" : "d") + std::to_string(code));
  }
  void keyUp(int64_t, int code) override { keys.push_back("u" + std::to_string(code)); }
  void closed(int64_t) override { keys.push_back("closed"); }
};

int64_t ms(int64_t m) { return m * kNsPerMs; }

// Runs a script of events through one sleep of the game and compares two records: what the kit
// heard and what the display did. A key missing from the first is one the display kept to itself.
TEST(RealDisplay, EachEventMeansWhatItMeansOnEveryDisplay) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, SystemEvent>> events;  // at ms
    // Needed where no event in the script ends the pause; without it the wait would go on.
    int64_t resumeAtMs;                               // a click then, for a pause
    std::vector<std::string> keys;                    // what the kit heard
    std::vector<std::string> log;                     // what the display did
  };
  // Alt+Enter shows how a press is followed to its end: the repeat at 25 and the release at 30
  // come without Alt and are still dropped, while the fresh Enter at 40 gives "d28". In the P case
  // Left, held as the pause begins, is released to the kit with "u75", and its later events during
  // the pause are not heard.
  const Case cases[] = {
      {"a game's key, its repeat, its release",
       {{10, keyEvent(kLeft, true, false, false)},
        {20, keyEvent(kLeft, true, true, false)},
        {30, keyEvent(kLeft, false, false, false)}},
       -1,
       {"d75", "r75", "u75"},
       {}},
      {"Alt+Enter switches the display; its Enter, its repeat and its release go nowhere",
       {{10, keyEvent(kEnter, true, false, true)},
        {20, keyEvent(kEnter, true, true, true)},
        {25, keyEvent(kEnter, true, true, false)},
        {30, keyEvent(kEnter, false, false, false)},
        {40, keyEvent(kEnter, true, false, false)},
        {50, keyEvent(kEnter, false, false, false)}},
       -1,
       {"d28", "u28"},
       {"fullscreen"}},
      {"the platform keys never reach the game, their releases neither",
       {{10, keyEvent(kMinus, true, false, false)},
        {20, keyEvent(kMinus, false, false, false)},
        {30, keyEvent(87, true, false, false)},  // F11
        {40, keyEvent(87, false, false, false)}},
       -1,
       {},
       {"fullscreen"}},
      {"P pauses; keys held count again once pressed anew, none reach the game while paused",
       {{10, keyEvent(kLeft, true, false, false)},
        {20, keyEvent(kP, true, false, false)},
        {30, keyEvent(kP, false, false, false)},
        {40, keyEvent(kLeft, false, false, false)},
        {50, keyEvent(kLeft, true, false, false)},
        {60, keyEvent(kLeft, false, false, false)}},
       200,
       {"d75", "u75"},
       {"paused@20", "hold", "give back", "resumed@200"}},
      {"the Pause key and a pad's Start pause; Start goes on",
       {{10, pauseKeyEvent(true, false)}, {300, padButtonEvent(0, PadButton::kStart, true)}},
       -1,
       {},
       {"paused@10", "hold", "give back", "resumed@300"}},
      {"a pad counts only while the window has the focus: what it does meanwhile passes by, Start "
       "too",
       {{10, padButtonEvent(0, PadButton::kA, true)},
        {20, focusEvent(false)},
        {30, padButtonEvent(0, PadButton::kA, false)},
        {40, padButtonEvent(0, PadButton::kA, true)},
        {45, padAxisEvent(0, PadAxis::kLeftX, 30000)},
        {50, padButtonEvent(0, PadButton::kStart, true)},
        {60, padButtonEvent(0, PadButton::kStart, false)},
        {70, focusEvent(true)},
        {80, padButtonEvent(0, PadButton::kA, false)},
        {85, padAxisEvent(0, PadAxis::kLeftX, 0)},
        {90, padButtonEvent(0, PadButton::kA, true)},
        {100, padButtonEvent(0, PadButton::kA, false)}},
       -1,
       {"d57", "u57", "d57", "u57"},
       {}},
      {"a closed window ends the program",
       {{10, keyEvent(kLeft, true, false, false)}, {20, closeEvent()}},
       -1,
       {"d75", "closed"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts the settings afresh for each case, so a volume, mute or binding changed by one does
    // not reach the next.
    comfortStart(nullptr);
    FakeSystem sys;
    KitLog kit;
    installBackend(&sys);
    setKitHooks(&kit);
    // Filled after the display is installed but before the sleep, so the first event is found at
    // its own time on a clock that still stands at 0.
    for (const auto& [at, ev] : c.events) sys.script.push_back({ms(at), ev});
    if (c.resumeAtMs >= 0) sys.resumeAt = ms(c.resumeAtMs);
    try {
      // All the work happens in here: the sleep pumps the events, runs a pause if one is asked for
      // and passes keys to the kit. Its 500 ms reach past the last event of every case.
      sleepUnbroken(500);
    } catch (const ProgramEnd& end) {
      // Closing the window leaves the sleep by way of this exception, with stopped set. The other
      // cases return normally and skip it.
      EXPECT_TRUE(end.stopped);
    }
    // Both objects are locals of this pass, so they are taken out before it ends and before the
    // next pass installs its own.
    setKitHooks(nullptr);
    installBackend(nullptr);
    EXPECT_FALSE(comfortPaused());
    EXPECT_EQ(kit.keys, c.keys);
    EXPECT_EQ(sys.log, c.log);
  }
  comfortStart(nullptr);
}

// The player's bindings turn a key or a button into its action's own code
// before the kit, the platform's too; the touch controls' keys stay the
// game's own.
TEST(RealDisplay, BindingsTranslateBeforeTheKit) {
  // Static, so the lambdas below can read it without a capture.
  static std::string kept;
  // A store kept in memory: loading hands out the text above and reports success, saving reports
  // success and keeps nothing. So each case starts from the same bindings.
  const SettingsStore store{[] { return std::string("test"); },
                            [](std::string& text, std::string&) { return text = kept, true; },
                            [](const std::string&, std::string&) { return true; }};
  // Moves the walking, firing and platform actions off their usual keys and swaps A and B on the
  // pad. Left stays as a second key for walk_left, to show that two keys can give one code.
  kept =
      "[keyboard]\nwalk_up = W\nwalk_left = A, Left\ngun = J\nfire = K\nsword = L\n"
      "pause = F1\nfullscreen = F10\n[pad]\nfire = B\nend_game = A\nmute = Y\ngun = RB\n"
      "any_key = LB\n";
  constexpr int kW = 17, kA = 30, kJ = 36, kK = 37, kL = 38, kUp = 72, kSpace = 57;
  struct Case {
    const char* what;
    std::vector<std::pair<int, SystemEvent>> events;  // at ms
    int64_t resumeAtMs;
    // These are the codes of the actions, not of the keys pressed: W (17) is heard as "d72" and K
    // (37) as "d57".
    std::vector<std::string> keys;
    std::vector<std::string> log;
    bool muted;
  };
  // Three outcomes for a key: a bound one gives its action's code, so J (36) is heard as 17; a
  // default key that lost its action, like Up or Space, is heard as Enter's 28; and P, free now
  // that F1 pauses, passes as its own 25. On the pad B gives 57 and A gives 1, while Y mutes and
  // sends no key.
  const Case cases[] = {
      {"the bound keys give their actions' codes, a repeat and a release too",
       {{10, keyEvent(kW, true, false, false)},
        {20, keyEvent(kW, true, true, false)},
        {30, keyEvent(kW, false, false, false)},
        {40, keyEvent(kA, true, false, false)},
        {50, keyEvent(kA, false, false, false)},
        {60, keyEvent(kLeft, true, false, false)},
        {70, keyEvent(kLeft, false, false, false)},
        {80, keyEvent(kJ, true, false, false)},
        {90, keyEvent(kK, true, false, false)},
        {100, keyEvent(kL, true, false, false)}},
       -1,
       {"d72", "r72", "u72", "d75", "u75", "d75", "u75", "d17", "d57", "d37"},
       {},
       false},
      {"today's keys for them, bound to nothing now, only end the waits",
       {{10, keyEvent(kUp, true, false, false)},
        {20, keyEvent(kUp, false, false, false)},
        {30, keyEvent(kSpace, true, false, false)}},
       -1,
       {"d28", "u28", "d28"},
       {},
       false},
      {"the platform's keys where they are bound; P is a key of the game's now",
       {{10, keyEvent(68, true, false, false)},  // F10
        {20, keyEvent(kP, true, false, false)},
        {30, keyEvent(kP, false, false, false)},
        {40, keyEvent(59, true, false, false)}},  // F1
       300,
       {"d25", "u25"},
       {"fullscreen", "paused@40", "hold", "give back", "resumed@300"},
       false},
      {"a pad's swapped buttons, and one for the platform",
       {{10, padButtonEvent(0, PadButton::kA, true)},
        {20, padButtonEvent(0, PadButton::kA, false)},
        {30, padButtonEvent(0, PadButton::kB, true)},
        {40, padButtonEvent(0, PadButton::kB, false)},
        {50, padButtonEvent(0, PadButton::kRB, true)},
        {60, padButtonEvent(0, PadButton::kRB, false)},
        {70, padButtonEvent(0, PadButton::kY, true)},
        {80, padButtonEvent(0, PadButton::kY, false)}},
       -1,
       {"d1", "u1", "d57", "u57", "d17", "u17"},
       {},
       true},
      {"a touch control's keys are the game's own, its pause too",
       {{10, directKeyEvent(kSpace, true, false)},
        {20, directKeyEvent(kSpace, false, false)},
        {30, directKeyEvent(kW, true, false)},
        {40, directKeyEvent(kW, false, false)},
        {50,
         [] {
           SystemEvent e = pauseKeyEvent(true, false);
           // Marks the event as coming from a touch control, so it pauses although the pause is
           // bound to F1. It is set on a finished event because pauseKeyEvent takes no such
           // argument here, hence the small lambda.
           e.direct = true;
           return e;
         }()}},
       300,
       {"d57", "u57", "d17", "u17"},
       {"paused@50", "hold", "give back", "resumed@300"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Loads the bindings anew for each case, which also clears the mute the pad case leaves
    // behind.
    comfortStart(&store);
    // Had the text not been read, the defaults would be in force and the rest would fail in
    // confusing ways, so the test stops here.
    ASSERT_NE(comfortBindings(), defaultBindings());
    FakeSystem sys;
    KitLog kit;
    installBackend(&sys);
    setKitHooks(&kit);
    for (const auto& [at, ev] : c.events) sys.script.push_back({ms(at), ev});
    if (c.resumeAtMs >= 0) sys.resumeAt = ms(c.resumeAtMs);
    sleepUnbroken(500);
    setKitHooks(nullptr);
    installBackend(nullptr);
    // What is known of pad 0 is not part of the display object, so the pad is taken away
    // explicitly before the next case.
    padRemoved(0);
    EXPECT_EQ(kit.keys, c.keys);
    EXPECT_EQ(sys.log, c.log);
    // Muting sends no key and leaves no line in the log, so the setting is the one place where Y's
    // effect shows.
    EXPECT_EQ(comfortSettings().muted, c.muted);
  }
  comfortStart(nullptr);
}

// The focus goes at 100 ms in every case. What differs is whether it was had before, whether the
// mode changed at 50 ms, and whether it comes back, since a change of mode can take the focus away
// for a moment.
TEST(RealDisplay, ALostFocusPausesOnceItStaysLostAfterAChangeOfMode) {
  struct Case {
    const char* what;
    bool focusGiven;       // the focus was had before
    int64_t modeChangeMs;  // -1: none
    int64_t regainedMs;    // -1: never
    // Has to agree with the script: true where the focus comes back at 200, false where it stays
    // away.
    bool systemFocused;    // what the system says once the focus settles
    std::vector<std::string> log;
  };
  // After a change of mode at 50 the loss at 100 is not acted on until 350, so the settling takes
  // 300 ms. A focus regained at 200 falls inside that time and no pause comes.
  const Case cases[] = {
      {"lost: a pause at once",
       true,
       -1,
       -1,
       false,
       {"paused@100", "hold", "give back", "resumed@2000"}},
      {"lost before it was ever had: nothing", false, -1, -1, false, {}},
      {"lost just after a change of mode, back soon: nothing", true, 50, 200, true, {}},
      {"lost just after a change of mode, for good: a pause once it settled",
       true,
       50,
       -1,
       false,
       {"paused@350", "hold", "give back", "resumed@2000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    comfortStart(nullptr);
    FakeSystem sys;
    installBackend(&sys);
    if (c.focusGiven) sys.script.push_back({0, focusEvent(true)});
    sys.script.push_back({ms(100), focusEvent(false)});
    if (c.regainedMs >= 0) sys.script.push_back({ms(c.regainedMs), focusEvent(true)});
    sys.focused = c.systemFocused;
    sys.resumeAt = ms(2000);
    // A short first sleep lets the event at 0 arrive, so the focus is known to be held before any
    // change of mode.
    sleepUnbroken(10);
    if (c.modeChangeMs >= 0) {
      // The clock stands at 10 already, so sleeping 40 more puts the change at exactly 50.
      sleepUnbroken(int(c.modeChangeMs) - 10);
      sys.modeChange();
    }
    // Sleeps the rest of the first second: 990 ms without a change of mode, 950 ms after one.
    // Either way it runs past 350, where a late pause would begin.
    sleepUnbroken(int(1000 - sys.nowNs() / kNsPerMs));
    installBackend(nullptr);
    EXPECT_EQ(sys.log, c.log);
  }
  comfortStart(nullptr);
}

// A still mouse loses its pointer after 1500 ms, but in full screen alone. The log holds each
// change with its time, so a pointer hidden or shown twice over would fail too.
TEST(RealDisplay, ThePointerGoesFromAFullScreenPictureWhileTheMouseStandsStill) {
  struct Case {
    const char* what;
    bool fullscreen;
    std::vector<std::pair<int, SystemEvent>> events;  // at ms
    int64_t resumeAtMs;                               // a click then, for a pause
    std::vector<std::string> log;
  };
  // The second case counts from the last move: 900 + 1500 = 2400 and 3000 + 1500 = 4500. The move
  // at 900 starts the time again, or the pointer would have gone at 1600. In the last case the
  // pointer goes the moment the pause ends, as the mouse has not moved.
  const Case cases[] = {
      {"full screen, the mouse still from the start: hidden at once",
       true,
       {},
       -1,
       {"pointer hidden@0"}},
      {"full screen: the mouse's moves show it, and it goes once the mouse stood still a while",
       true,
       {{100, pointerEvent()}, {900, pointerEvent()}, {3000, pointerEvent()}},
       -1,
       {"pointer hidden@0", "pointer shown@100", "pointer hidden@2400", "pointer shown@3000",
        "pointer hidden@4500"}},
      {"in a window it stays", false, {{100, pointerEvent()}}, -1, {}},
      {"paused it shows, and goes again once the game goes on",
       true,
       {{100, keyEvent(kP, true, false, false)}, {110, keyEvent(kP, false, false, false)}},
       1000,
       {"pointer hidden@0", "pointer shown@100", "paused@100", "hold", "give back", "resumed@1000",
        "pointer hidden@1000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    comfortStart(nullptr);
    FakeSystem sys;
    // Set before the display is installed, as the first hiding is expected at 0 ms.
    sys.fullscreen = c.fullscreen;
    installBackend(&sys);
    for (const auto& [at, ev] : c.events) sys.script.push_back({ms(at), ev});
    if (c.resumeAtMs >= 0) sys.resumeAt = ms(c.resumeAtMs);
    // Long enough to reach the last hiding, due at 4500 ms.
    sleepUnbroken(5000);
    installBackend(nullptr);
    EXPECT_EQ(sys.log, c.log);
  }
  comfortStart(nullptr);
}

// The pause menu through the display's one entry of events: keys, a pad's
// buttons and stick, and clicks where they fall drive it; what it asks for
// is done (the sound, the volume, full screen, going on) and nothing of it
// reaches the game, not even the repeats and releases, after the pause, of
// the keys pressed for it.
TEST(RealDisplay, ThePauseMenuIsDrivenByEveryDeviceAndTheGameHearsNoneOfIt) {
  constexpr int kDown = 80, kUp = 72, kEsc = 1, kSpace = 57;
  // The middle of an entry on the 320 x 240 picture, the place a player would click.
  const auto at = [](int entry) {
    const MenuRect r = menuEntryRect(entry, 320, 240);
    return std::pair<int, int>{r.x + r.w / 2, r.y + r.h / 2};
  };
  // The device travels with the click: a tap and a mouse click at one place choose the same entry,
  // but the menu then speaks of a different device.
  const auto click = [&](int entry, InputDevice device) {
    return clickEvent(at(entry).first, at(entry).second, device);
  };
  const MenuRect minus = menuVolumeStepRect(false, 320, 240);
  const auto key = [](int code, bool down, bool repeat = false) {
    return keyEvent(code, down, repeat, false);
  };
  const auto pad = [](PadButton b, bool down) { return padButtonEvent(0, b, down); };
  struct Case {
    const char* what;
    std::vector<std::pair<int, SystemEvent>> events;  // at ms
    std::vector<std::string> keys;                    // what the kit heard
    std::vector<std::string> log;                     // what the display did
    bool muted;
    int volume;
    // The device of the last event in the script, as the menu's hint follows whatever was used
    // last.
    InputDevice device;                             // the menu speaks of it at the end
    // The defaults stand for cases that leave Fire alone, so only the ones that bind a key or a
    // button have to name these two.
    std::string fireKeys = "Space", firePad = "A";  // Fire's bindings in force at the end
  };
  constexpr int kJ = 36;
  std::vector<std::pair<int, SystemEvent>> toFire;  // down from Controls' first row to Fire's
  // Presses without releases or a repeat mark between them, so each counts as a fresh move down.
  // They begin at 40 and come 5 ms apart, which has to end before the Enter at 90.
  for (int i = 0; i < int(Action::kFire); ++i) toFire.push_back({40 + 5 * i, key(kDown, true)});
  // Joins two lists of events, the left one first. It does not sort, so the callers put the parts
  // together in order of time.
  const auto with = [](std::vector<std::pair<int, SystemEvent>> a,
                       const std::vector<std::pair<int, SystemEvent>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Lowering the volume also unmutes: the pad and the clicks turn the sound off first and then
  // step to 7, and end unmuted, while the keys step first and mute after, and end muted. In the
  // short Start case the pause ends after 10 ms, before the 30 ms fade is over, so neither "hold"
  // nor "give back" is logged.
  const Case cases[] = {
      {"keys: Sound off, the volume down, full screen, the controls screen and back, Esc goes "
       "on; Esc's repeat and release after the pause go nowhere, a fresh press reaches the game",
       {{10, key(kP, true)},
        {20, key(kDown, true)},
        {25, key(kDown, true, true)},
        {30, key(kLeft, true)},
        {40, key(kUp, true)},
        {50, key(kEnter, true)},
        {60, key(kDown, true)},
        {70, key(kDown, true)},
        {80, key(kEnter, true)},
        {90, key(kDown, true)},
        {100, key(kEnter, true)},
        {110, key(kEsc, true)},
        {120, key(kEsc, true)},
        {130, key(kEsc, true, true)},
        {140, key(kEsc, false)},
        {150, key(kEsc, true)}},
       {"d1"},
       {"paused@10", "hold", "fullscreen", "give back", "resumed@120"},
       true,
       7,
       InputDevice::kKeyboard},
      {"a held Enter chooses once: its repeats do not go on",
       {{10, key(kP, true)},
        {20, key(kDown, true)},
        {30, key(kEnter, true)},
        {40, key(kEnter, true, true)},
        {50, key(kEnter, true, true)},
        {300, key(kP, true)}},
       {},
       {"paused@10", "hold", "give back", "resumed@300"},
       true,
       8,
       InputDevice::kKeyboard},
      {"a pad: Start opens the menu, the d-pad and the stick move, A chooses, B goes on",
       {{10, pad(PadButton::kStart, true)},
        {20, pad(PadButton::kStart, false)},
        {30, pad(PadButton::kDown, true)},
        {35, pad(PadButton::kDown, false)},
        {40, pad(PadButton::kA, true)},
        {45, pad(PadButton::kA, false)},
        {50, padAxisEvent(0, PadAxis::kLeftY, 30000)},
        {55, padAxisEvent(0, PadAxis::kLeftY, 20000)},  // still down: no second move
        {60, padAxisEvent(0, PadAxis::kLeftY, 0)},
        {70, pad(PadButton::kLeft, true)},
        {80, pad(PadButton::kB, true)},
        {90, pad(PadButton::kB, false)},
        {100, pad(PadButton::kA, true)},
        {110, pad(PadButton::kA, false)}},
       {"d57", "u57"},
       {"paused@10", "hold", "give back", "resumed@80"},
       false,
       7,
       InputDevice::kPad},
      {"Start goes on from the menu too",
       {{10, key(kP, true)}, {20, pad(PadButton::kStart, true)}},
       {},
       {"paused@10", "resumed@20"},
       false,
       8,
       InputDevice::kPad},
      {"clicks: Sound, Volume's -, Full screen, then outside the box goes on",
       {{10, key(kP, true)},
        {60, click(1, InputDevice::kTouch)},
        {70, clickEvent(minus.x + 2, minus.y + 2, InputDevice::kTouch)},
        {80, click(3, InputDevice::kTouch)},
        {90, clickEvent(4, 4, InputDevice::kTouch)}},
       {},
       {"paused@10", "hold", "fullscreen", "give back", "resumed@90"},
       false,
       7,
       InputDevice::kTouch},
      {"the controls screen by keys: J for Fire, kept on leaving; after the pause J fires, as "
       "Space",
       with({{10, key(kP, true)}, {20, key(kUp, true)}, {30, key(kEnter, true)}},
            with(toFire, {{90, key(kEnter, true)},
                          {100, key(kJ, true)},
                          {105, key(kJ, false)},
                          {110, key(kEsc, true)},
                          {120, key(kEsc, true)},
                          {200, key(kJ, true)},
                          {210, key(kJ, false)}})),
       {"d57", "u57"},
       {"paused@10", "hold", "give back", "resumed@120"},
       false,
       8,
       InputDevice::kKeyboard,
       "J, Space"},
      {"the controls screen: P while it waits is the key bound, not the pause; Start goes on",
       with({{10, key(kP, true)}, {20, key(kUp, true)}, {30, key(kEnter, true)}},
            with(toFire, {{90, key(kEnter, true)},
                          {100, key(kP, true)},
                          {110, key(kEsc, true)},
                          {120, pad(PadButton::kStart, true)}})),
       {},
       {"paused@10", "hold", "give back", "resumed@120"},
       false,
       8,
       InputDevice::kPad,
       "P, Space"},
      {"the controls screen by a pad: A waits, LB binds, B leaves and saves, B goes on; LB fires",
       {{10, pad(PadButton::kStart, true)}, {20, pad(PadButton::kUp, true)},
        {25, pad(PadButton::kUp, false)},   {30, pad(PadButton::kA, true)},
        {35, pad(PadButton::kA, false)},    {40, pad(PadButton::kDown, true)},
        {41, pad(PadButton::kDown, false)}, {42, pad(PadButton::kDown, true)},
        {43, pad(PadButton::kDown, false)}, {44, pad(PadButton::kDown, true)},
        {45, pad(PadButton::kDown, false)}, {46, pad(PadButton::kDown, true)},
        {47, pad(PadButton::kDown, false)}, {48, pad(PadButton::kDown, true)},
        {49, pad(PadButton::kDown, false)}, {60, pad(PadButton::kA, true)},
        {65, pad(PadButton::kA, false)},    {70, pad(PadButton::kLB, true)},
        {75, pad(PadButton::kLB, false)},   {80, pad(PadButton::kB, true)},
        {85, pad(PadButton::kB, false)},    {90, pad(PadButton::kB, true)},
        {95, pad(PadButton::kB, false)},    {200, pad(PadButton::kLB, true)},
        {210, pad(PadButton::kLB, false)}},
       {"d57", "u57"},
       {"paused@10", "hold", "give back", "resumed@90"},
       false,
       8,
       InputDevice::kPad,
       "Space",
       "A, LB"},
      {"after a lost focus the click back goes on, on Full screen too",
       {{0, focusEvent(true)},
        {10, focusEvent(false)},
        {20, focusEvent(true)},
        {40, click(3, InputDevice::kMouse)},
        {50, key(kSpace, true)}},
       {"d57"},
       {"paused@10", "hold", "give back", "resumed@40"},
       false,
       8,
       InputDevice::kKeyboard},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    comfortStart(nullptr);
    FakeSystem sys;
    KitLog kit;
    installBackend(&sys);
    setKitHooks(&kit);
    // Opens the game's picture, which the menu and the clicks on it need; the other tests in this
    // file run without it.
    openGameDisplay();
    // Drops whatever opening the display wrote, so the log starts with the script's first event.
    sys.log.clear();
    for (const auto& [t, ev] : c.events) sys.script.push_back({ms(t), ev});
    // The pause runs inside this sleep. The keys at 200 ms in the controls cases come after it and
    // show the new binding at work.
    sleepUnbroken(500);
    setKitHooks(nullptr);
    installBackend(nullptr);
    EXPECT_FALSE(comfortPaused());
    EXPECT_EQ(kit.keys, c.keys);
    // The menu shown anew as it changes: one pause.
    std::vector<std::string> log;
    // Keeps a "paused@" line only while the list is empty. Every case begins with the pause, so
    // its first line stays and the later redraws, logged after "hold" or "fullscreen", fall out.
    for (const std::string& l : sys.log)
      if (l.rfind("paused@", 0) != 0 || log.empty()) log.push_back(l);
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(comfortSettings().muted, c.muted);
    EXPECT_EQ(comfortSettings().volume, c.volume);
    EXPECT_EQ(comfortMenu().device, c.device);
    // Reads the bindings in force, not the copy the controls screen edits, so it proves that
    // leaving the screen put the change to use.
    EXPECT_EQ(keysText(comfortBindings(), Action::kFire), c.fireKeys);
    EXPECT_EQ(padText(comfortBindings(), Action::kFire), c.firePad);
  }
  comfortStart(nullptr);
}

// Follows the sound device through one rest: it is held once a second has gone by with nothing
// playing, and given back when the mixer asks for the lock.
TEST(RealDisplay, TheSoundDeviceRestsWhileNothingPlaysAndWakesForTheMixer) {
  comfortStart(nullptr);
  FakeSystem sys;
  sys.rests = true;
  installBackend(&sys);
  sleepUnbroken(900);  // nothing has played for less than a second
  EXPECT_EQ(sys.log, std::vector<std::string>{});
  // Ten sleeps of 50 ms take the clock from 900 to 1400, past the second. The single "hold" after
  // them shows that a resting device is not held again on each later sleep.
  for (int i = 0; i < 10; ++i) sleepUnbroken(50);
  EXPECT_EQ(sys.log, std::vector<std::string>{"hold"});
  // The lock itself wakes the device, so it is running before a sound is added. The second lock
  // finds it awake and leaves no line in the log.
  sys.lockAudio();  // the mixer is about to change: a sound may start
  sys.unlockAudio();
  sys.lockAudio();
  sys.unlockAudio();
  EXPECT_EQ(sys.log, (std::vector<std::string>{"hold", "give back"}));
  installBackend(nullptr);
}

}  // namespace
