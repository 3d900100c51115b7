// A whole game played with a pad alone on the SDL backend (and a golden
// recording watched in the replay viewer, driven by the pad alone): SDL's virtual
// joystick is the pad, moved by a second thread as a player would, watching
// the game's trace; the dummy video and audio drivers stand in for the
// screen and the sound. The knight must walk, draw the gun, aim and fire
// (a held button repeats as a held key does), and the simulator's replay of
// the recording must give the game's trace byte for byte. On the way the
// pad drives the pause menu (Start, the d-pad, A, B): the volume and the
// sound change in the settings, and nothing of it reaches the recording.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "game/game.h"
#include "platform/backend.h"
#include "platform/comfort/viewer.h"
#include "platform/kit/kit.h"
#include "platform/kit/trace.h"
#include "platform/sdl/backend.h"
#include "platform/session/session.h"
#include "tests/support/common.h"
#include "tests/support/sim_support.h"

namespace {

using namespace std::chrono_literals;

// The trace as the game writes it, for the player's thread to look at.
struct Watch {
  std::mutex m;
  std::string trace;
  std::atomic<bool> over{false};
  std::string text() {
    std::lock_guard<std::mutex> lock(m);
    return trace;
  }
  size_t count(const std::string& needle) {
    const std::string t = text();
    size_t n = 0;
    for (size_t at = t.find(needle); at != std::string::npos; at = t.find(needle, at + 1)) ++n;
    return n;
  }
};
Watch g_watch;

// The trace as it comes, for the player thread to look at.
struct WatchSink final : TraceSink {
  void traceEvent(int64_t ms, const std::string& fields) override {
    std::string line;
    appendTraceLine(line, ms, fields);
    std::lock_guard<std::mutex> lock(g_watch.m);
    g_watch.trace += line + "\n";
  }
} g_watchSink;

// What the trace shows the knight did.
struct Did {
  bool walked = false, gun = false, aimed = false, fired = false;
};
Did knightDid(const std::string& trace) {
  Did did;
  std::set<std::string> places;  // every game puts him at one place
  std::istringstream lines(trace);
  for (std::string l; std::getline(lines, l);) {
    if (l.find("\"call\":\"PlaySound\"") != std::string::npos &&
        l.find("\"sample\":\"gun2.wav\"") != std::string::npos)
      did.fired = true;
    if (jsonField(l, "ev") != "turn") continue;
    // The knight is the first actor: [0,x,y,visible,weapon,...].
    const size_t a = l.find("[[0,");
    if (a == std::string::npos) continue;
    const size_t end = l.find(']', a);
    std::istringstream knight(l.substr(a + 4, end - a - 4));
    int x = 0, y = 0, visible = 0, weapon = 0;
    char comma;
    knight >> x >> comma >> y >> comma >> visible >> comma >> weapon;
    places.insert(std::to_string(x) + "," + std::to_string(y));
    did.walked = did.walked || places.size() > 1;
    did.gun = did.gun || weapon == 1;
    // The gun is drawn with the crosshair level with the knight; Up and
    // Down move it off that line.
    const size_t c = l.find("\"cross\":[");
    if (c != std::string::npos) {
      int cx = 0, cy = 0;
      std::istringstream(l.substr(c + 9)) >> cx >> comma >> cy;
      did.aimed = did.aimed || cy != y;
    }
  }
  return did;
}

// The player's hands on the virtual pad.
struct Hands {
  SDL_Joystick* stick;
  void button(int b, bool down) { SDL_JoystickSetVirtualButton(stick, b, Uint8(down)); }
  void axis(int a, int v) { SDL_JoystickSetVirtualAxis(stick, a, Sint16(v)); }
  void hold(int b, std::chrono::milliseconds ms) {
    button(b, true);
    std::this_thread::sleep_for(ms);
    button(b, false);
    std::this_thread::sleep_for(60ms);
  }
  // Until `done` or `limit`, whatever the game's pace.
  bool until(
      const std::function<bool()>& done, std::chrono::milliseconds limit,
      const std::function<void()>& meanwhile = [] {}) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end && !g_watch.over) {
      if (done()) return true;
      meanwhile();
      std::this_thread::sleep_for(20ms);
    }
    return done();
  }
};

// What the pause menu's episode saw.
struct MenuSeen {
  bool stood = false;     // no trace event while the menu was used
  int64_t pausedAt = -1;  // the game's time while paused
} g_menu;

int64_t lastTraceMs() {
  const std::string t = g_watch.text();
  const size_t at = t.rfind("{\"t\":");
  return at == std::string::npos ? -1 : std::stoll(t.substr(at + 5));
}

int lastWeapon() {
  const std::string t = g_watch.text();
  const size_t at = t.rfind("\"ev\":\"turn\"");
  if (at == std::string::npos) return 0;
  const size_t a = t.find("[[0,", at);
  int x, y, visible, weapon = 0;
  char c;
  std::istringstream(t.substr(a + 4)) >> x >> c >> y >> c >> visible >> c >> weapon;
  return weapon;
}

void play(Hands& h) {
  const auto turns = [] { return g_watch.count("\"ev\":\"turn\""); };
  // The intro and the help screen: A until the first game's turns come.
  h.until([&] { return turns() > 0; }, 60s, [&] { h.hold(SDL_CONTROLLER_BUTTON_A, 80ms); });
  std::this_thread::sleep_for(300ms);
  // Walk with the d-pad and the stick, held well past the repeat delay.
  h.hold(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1500ms);
  h.axis(SDL_CONTROLLER_AXIS_LEFTY, 32767);
  std::this_thread::sleep_for(900ms);
  h.axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
  // The pause menu: down twice to Volume, left a step down, up to Sound, A
  // turns it off, B goes on; the game stands still meanwhile.
  std::this_thread::sleep_for(500ms);
  h.hold(SDL_CONTROLLER_BUTTON_START, 80ms);
  std::this_thread::sleep_for(300ms);
  const size_t still = g_watch.text().size();
  for (int b :
       {SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_DOWN,
        SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_A})
    h.hold(b, 80ms);
  g_menu.stood = g_watch.text().size() == still;
  g_menu.pausedAt = lastTraceMs();
  h.hold(SDL_CONTROLLER_BUTTON_B, 80ms);
  std::this_thread::sleep_for(500ms);
  // The gun (Y), then aim (held up) and fire (A, held).
  // Y until the gun shows, looked at in the first turn after the press (an
  // earlier one would not show it yet, and Y again would put it away).
  h.until([] { return lastWeapon() == 1; }, 40s,
          [&] {
            h.hold(SDL_CONTROLLER_BUTTON_Y, 300ms);
            const size_t before = turns();
            h.until([&] { return turns() > before; }, 10s);
          });
  // A press may fall where the game does not look: held until it shows.
  h.until([] { return knightDid(g_watch.text()).fired; }, 20s,
          [&] { h.hold(SDL_CONTROLLER_BUTTON_A, 700ms); });
  h.until([] { return knightDid(g_watch.text()).aimed; }, 20s,
          [&] { h.hold(SDL_CONTROLLER_BUTTON_DPAD_UP, 1200ms); });
  // B ends the game (held: keys are read as the figures step), then Back,
  // Q, at the prompt ends the program; a key on its way may have begun
  // another game, which B ends in its turn.
  const auto prompts = [] { return g_watch.count("Play once more?"); };
  for (int tries = 0; tries < 10 && !g_watch.over; ++tries) {
    const size_t before = prompts();
    h.button(SDL_CONTROLLER_BUTTON_B, true);
    h.until([&] { return prompts() > before; }, 30s,
            [&] {
              if (g_watch.text().find("GAME OVER\"}\n", g_watch.text().size() - 40) !=
                  std::string::npos)
                h.hold(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 80ms);  // Enter leaves GAME OVER
            });
    h.button(SDL_CONTROLLER_BUTTON_B, false);
    std::this_thread::sleep_for(200ms);
    h.button(SDL_CONTROLLER_BUTTON_BACK, true);
    h.until([] { return g_watch.over.load(); }, 3s);
    h.button(SDL_CONTROLLER_BUTTON_BACK, false);
  }
}

// A whole game on the SDL backend with the virtual pad in the hands of
// `play`, on a thread of its own: what the game wrote and how it ended.
// `settings` (when not empty) is the settings.ini the game starts with; on
// an X server (`onX`) the game opens a window there, else on the dummy
// video driver.
struct Played {
  bool ended = false;
  int code = -1;
  std::string trace, recording;
  std::string settings;  // settings.ini as the game left it
};
Played playGame(const std::function<void(Hands&)>& play, const std::string& settings, bool onX) {
  Played out;
  setenv("SDL_VIDEODRIVER", onX ? "x11" : "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);  // the dummy window has no focus
  TempDir dir;
  setenv("XDG_CONFIG_HOME", dir.path.c_str(), 1);
  if (!settings.empty()) {
    std::filesystem::create_directories(dir.file("blueknight"));
    EXPECT_TRUE(writeFile(dir.file("blueknight/settings.ini"), settings));
  }
  g_watch.trace.clear();
  g_watch.over = false;
  std::unique_ptr<Backend> backend = makeSdlBackend(SdlOptions{true});
  EXPECT_NE(backend, nullptr);
  if (!backend) return out;
  SDL_VirtualJoystickDesc d{};
  d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  d.naxes = SDL_CONTROLLER_AXIS_MAX;
  d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  d.name = "virtual pad";
  const int index = SDL_JoystickAttachVirtualEx(&d);
  EXPECT_GE(index, 0) << SDL_GetError();
  Hands hands{SDL_JoystickOpen(index)};
  EXPECT_NE(hands.stick, nullptr) << SDL_GetError();
  if (index < 0 || !hands.stick) return out;

  EXPECT_EQ(chdir(assetDir().c_str()), 0);
  installBackend(backend.get());
  std::string error;
  EXPECT_TRUE(startSession(SessionFiles{dir.file("T"), dir.file("R"), ""}, error)) << error;
  addTraceSink(&g_watchSink);
  std::thread player([&] { play(hands); });
  out.ended = true;
  try {
    gameMain();
    out.code = 0;
  } catch (const ProgramEnd& end) {
    out.ended = !end.stopped;
    out.code = end.code;
  }
  g_watch.over = true;
  player.join();
  removeTraceSink(&g_watchSink);
  EXPECT_TRUE(endSession(out.ended, out.code, error)) << error;
  resetForNextRun();
  installBackend(nullptr);
  SDL_JoystickClose(hands.stick);
  SDL_JoystickDetachVirtual(index);
  backend.reset();
  out.trace = readFile(dir.file("T"));
  out.recording = readFile(dir.file("R"));
  out.settings = readFile(dir.file("blueknight/settings.ini"));
  return out;
}

// The game ended by Q, the knight having walked, drawn the gun, aimed and
// fired, and the simulator's replay of its recording giving its trace.
void expectPlayedAndReplayed(const Played& p) {
  EXPECT_TRUE(p.ended);
  EXPECT_EQ(p.code, 0);
  const Did did = knightDid(p.trace);
  EXPECT_TRUE(did.walked && did.gun && did.aimed && did.fired)
      << "walked " << did.walked << ", gun " << did.gun << ", aimed " << did.aimed << ", fired "
      << did.fired;
  TempDir dir;
  ASSERT_TRUE(writeFile(dir.file("R"), p.recording));
  const SimRun replay = runSim({"--dir", assetDir(), "--keys", dir.file("R")});
  ASSERT_EQ(replay.status, 0) << replay.stderrText;
  EXPECT_EQ(replay.trace, p.trace);
}

TEST(PadGame, APadAloneWalksAimsDrawsTheGunAndFiresAndReplaysToItsTrace) {
  const Played p = playGame(play, "", false);
  expectPlayedAndReplayed(p);
  EXPECT_NE(p.recording.find(" repeat "), std::string::npos) << "held buttons repeat";
  // The menu's buttons reached the menu, and the game stood still.
  EXPECT_NE(p.settings.find("mute = 1"), std::string::npos) << p.settings;
  EXPECT_NE(p.settings.find("volume = 7"), std::string::npos) << p.settings;
  EXPECT_TRUE(g_menu.stood);
  // No key of the recording near the pause's time: the pad was let be
  // half a second before Start and after B.
  ASSERT_GE(g_menu.pausedAt, 0);
  std::istringstream lines(p.recording);
  for (std::string l; std::getline(lines, l);) {
    if (l.empty() || !isdigit(static_cast<unsigned char>(l[0]))) continue;
    const int64_t ms = std::stoll(l);
    EXPECT_FALSE(ms > g_menu.pausedAt - 200 && ms < g_menu.pausedAt + 200) << l;
  }
}

// ---- a game with the keys and the pad moved --------------------------------------

// A key of the X server's keyboard, through xdotool: KEY held for `ms`.
void xkey(const std::string& key, std::chrono::milliseconds ms) {
  const std::string down = "xdotool keydown " + key, up = "xdotool keyup " + key;
  EXPECT_EQ(std::system(down.c_str()), 0) << down;
  std::this_thread::sleep_for(ms);
  EXPECT_EQ(std::system(up.c_str()), 0) << up;
  std::this_thread::sleep_for(60ms);
}

// The docs' bindings: WASD walks, J draws the gun, K fires, L swings the
// sword; the pad's B fires and its A ends the game. Played on the keys and
// the pad as their new places say.
void playBound(Hands& h) {
  const auto t0 = std::chrono::steady_clock::now();
  const auto note = [&](const char* what) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - t0);
    std::fprintf(stderr, "  %6.1f s  %s\n", double(ms.count()) / 1000, what);
  };
  const auto turns = [] { return g_watch.count("\"ev\":\"turn\""); };
  // The keys go to the window under the pointer (no window manager gives
  // the focus): the pointer in the screen's middle, over the window.
  std::system("xdotool mousemove 400 300");
  // Enter, the key for the waits, through the intro and the help screen.
  h.until([&] { return turns() > 0; }, 60s, [&] { xkey("Return", 80ms); });
  note("the first game");
  std::this_thread::sleep_for(300ms);
  xkey("d", 900ms);  // walk right
  xkey("w", 600ms);  // and up
  h.until([] { return lastWeapon() == 1; }, 40s,
          [&] {
            xkey("j", 300ms);  // the gun
            const size_t before = turns();
            h.until([&] { return turns() > before; }, 10s);
          });
  note("the gun drawn");
  h.until([] { return knightDid(g_watch.text()).fired; }, 20s,
          [&] { h.hold(SDL_CONTROLLER_BUTTON_B, 700ms); });  // B fires now
  note("fired");
  h.until([] { return knightDid(g_watch.text()).aimed; }, 20s,
          [&] { xkey("s", 900ms); });  // down aims down
  note("aimed");
  // The pad's A ends the game now, Q at the prompt the program.
  const auto prompts = [] { return g_watch.count("Play once more?"); };
  for (int tries = 0; tries < 10 && !g_watch.over; ++tries) {
    const size_t before = prompts();
    h.button(SDL_CONTROLLER_BUTTON_A, true);
    h.until([&] { return prompts() > before; }, 30s,
            [&] {
              if (g_watch.text().find("GAME OVER\"}\n", g_watch.text().size() - 40) !=
                  std::string::npos)
                xkey("Return", 80ms);  // leaves GAME OVER
            });
    h.button(SDL_CONTROLLER_BUTTON_A, false);
    note("the prompt");
    std::this_thread::sleep_for(200ms);
    std::system("xdotool keydown q");
    h.until([] { return g_watch.over.load(); }, 3s);
    std::system("xdotool keyup q");
  }
}

// The ini block of docs/playing.md's own keys, as a player copies it.
std::string docsBindings() {
  const std::string text = readFile(std::string(BK_SOURCE_DIR) + "/docs/playing.md");
  const size_t from = text.find("```ini\n", text.find("## Your own keys"));
  const size_t to = from == std::string::npos ? from : text.find("```", from + 7);
  return to == std::string::npos ? "" : text.substr(from + 7, to - from - 7);
}

// Run by tests/realgame/boundgame.sh on an X server of its own (Xvfb),
// whose keyboard xdotool types on.
TEST(BoundGame, KeysAndAPadMovedPlayAndTheRecordingReplaysWithoutThem) {
  if (!std::getenv("BK_BOUND_GAME_X")) GTEST_SKIP() << "run on an X server by boundgame.sh";
  const std::string settings = docsBindings();
  ASSERT_NE(settings, "");
  const Played p = playGame(playBound, settings, true);
  expectPlayedAndReplayed(p);
  // The game heard its own codes: the gun's W (17) from J, Space (57) from
  // the pad's B, Esc (1) from its A, the cursor keys from W, A, S, D; never
  // the codes of J, K, L or D themselves.
  for (const char* heard : {" down 17\n", " down 57\n", " down 1\n", " down 77\n", " down 72\n"})
    EXPECT_NE(p.recording.find(heard), std::string::npos) << heard << "in\n" << p.recording;
  for (const char* never : {" down 36\n", " down 38\n", " down 32\n", " down 31\n"})
    EXPECT_EQ(p.recording.find(never), std::string::npos) << never << "in\n" << p.recording;
}

// A golden recording watched in the viewer with the pad alone: the d-pad
// up to x8, A to pause, X to step, A to play on, LB back, Y from the start,
// RB on. The pad's buttons drive the viewer and never reach the
// game: the trace is the golden one, byte for byte.
TEST(PadGame, APadDrivesTheReplayViewer) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
  TempDir dir;
  setenv("XDG_CONFIG_HOME", dir.path.c_str(), 1);
  const std::string golden = std::string(BK_GOLDEN_DIR) + "/two-games";
  ASSERT_TRUE(writeFile(dir.file("K"), readFile(golden + ".keys")));
  std::unique_ptr<Backend> backend = makeSdlBackend(SdlOptions{true});
  ASSERT_NE(backend, nullptr);
  SDL_VirtualJoystickDesc d{};
  d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  d.naxes = SDL_CONTROLLER_AXIS_MAX;
  d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  d.name = "virtual pad";
  const int index = SDL_JoystickAttachVirtualEx(&d);
  ASSERT_GE(index, 0) << SDL_GetError();
  Hands hands{SDL_JoystickOpen(index)};
  ASSERT_NE(hands.stick, nullptr) << SDL_GetError();

  ASSERT_EQ(chdir(assetDir().c_str()), 0);
  installBackend(backend.get());
  std::string error;
  ASSERT_TRUE(startSession(SessionFiles{dir.file("T"), "", dir.file("K")}, error)) << error;
  g_watch.over = false;
  g_watch.trace.clear();
  addTraceSink(&g_watchSink);
  std::thread player([&] {
    Hands& h = hands;
    h.until([] { return g_watch.count("\"ev\":\"cls\"") > 0; }, 30s);
    for (int i = 0; i < 3; ++i) h.hold(SDL_CONTROLLER_BUTTON_DPAD_UP, 60ms);
    std::this_thread::sleep_for(300ms);
    h.hold(SDL_CONTROLLER_BUTTON_A, 60ms);
    for (int i = 0; i < 3; ++i) h.hold(SDL_CONTROLLER_BUTTON_X, 60ms);
    h.hold(SDL_CONTROLLER_BUTTON_A, 60ms);
    std::this_thread::sleep_for(200ms);
    h.hold(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 60ms);
    std::this_thread::sleep_for(300ms);
    h.hold(SDL_CONTROLLER_BUTTON_Y, 60ms);
    std::this_thread::sleep_for(300ms);
    h.hold(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 60ms);
  });
  const ProgramEnd end = viewReplay(*backend, gameMain, resetForNextRun);
  g_watch.over = true;
  player.join();
  removeTraceSink(&g_watchSink);
  EXPECT_TRUE(endSession(!end.stopped, end.code, error)) << error;
  resetForNextRun();
  installBackend(nullptr);
  SDL_JoystickClose(hands.stick);
  SDL_JoystickDetachVirtual(index);
  backend.reset();

  EXPECT_FALSE(end.stopped);
  EXPECT_EQ(end.code, 0);
  EXPECT_EQ(readFile(dir.file("T")), readFile(golden + ".jsonl"));
  // What the kit traced, every run of it: LB and Y each ran the game again
  // from its start, which opens the sheet window (twice) as it begins.
  EXPECT_EQ(g_watch.count("\"ev\":\"mode\",\"w\":640"), 3 * 2u) << "not three runs";
}

}  // namespace
