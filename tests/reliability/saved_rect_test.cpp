// The soak's in-process half: the game itself runs here on a headless
// backend, and after every opponent turn each sprite that is on the screen
// must hold exactly the screen piece under it: the saved rectangle is the
// sprite's box clamped to the screen, and the saved image has its size. A
// wrong rectangle puts back the wrong pixels (or writes past the screen).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "actors/actor.h"
#include "game/game.h"
#include "game/state.h"
#include "platform/headless.h"
#include "platform/kit.h"
#include "tests/reliability/soak_scripts.h"

namespace {

int clampInt(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The headless backend with a look at the game's sprites at every turn.
class CheckingBackend : public Backend {
 public:
  explicit CheckingBackend(HeadlessOptions options) : inner_(std::move(options)) {}

  bool setMode(int w, int h, int pages, bool fullscreen) override {
    return inner_.setMode(w, h, pages, fullscreen);
  }
  int64_t nowNs() override { return inner_.nowNs(); }
  void waitUntil(int64_t deadlineNs) override { inner_.waitUntil(deadlineNs); }
  void yield() override { inner_.yield(); }
  void pollInput() override { inner_.pollInput(); }
  LocalTime localTime() override { return inner_.localTime(); }
  bool openAudio(int rate, AudioCallback cb, void* user) override {
    return inner_.openAudio(rate, cb, user);
  }
  void lockAudio() override { inner_.lockAudio(); }
  void unlockAudio() override { inner_.unlockAudio(); }
  void closeAudio() override { inner_.closeAudio(); }
  bool tracing() override { return true; }  // so the game reports its turns
  void trace(const std::string& fields) override {
    static const std::string kTurn = "\"ev\":\"turn\"";
    if (fields.compare(0, kTurn.size(), kTurn) == 0) checkTurn();
  }

  int64_t turns = 0;
  std::vector<std::string> findings;

 private:
  void checkSprite(const Sprite& s, const std::string& what) {
    if (s.onscreen != 1 || findings.size() >= 20) return;
    const int x1 = clampInt(s.x, 0, screenWidth() - 1), y1 = clampInt(s.y, 0, screenHeight() - 1);
    const int x2 = clampInt(s.x + s.xsize - 1, 0, screenWidth() - 1);
    const int y2 = clampInt(s.y + s.ysize - 1, 0, screenHeight() - 1);
    const std::string at = " at turn " + std::to_string(turns) + ", t " +
                           std::to_string(inner_.nowMs()) + " ms";
    if (s.bgx1 != x1 || s.bgy1 != y1 || s.bgx2 != x2 || s.bgy2 != y2)
      findings.push_back(what + ": saved rectangle is not its box on the screen" + at);
    else if (!s.background || s.background->width != x2 - x1 + 1 ||
             s.background->height != y2 - y1 + 1)
      findings.push_back(what + ": saved image is not the size of its rectangle" + at);
  }
  void checkTurn() {
    ++turns;
    for (int k = 0; k < actorCount; ++k) {
      const Actor& a = *actors[size_t(k)];
      if (a.visible != 1) continue;
      if (a.sprite.onscreen != 1)
        findings.push_back("actor " + std::to_string(k) + " is visible but not on the screen");
      checkSprite(a.sprite, "actor " + std::to_string(k));
      if (k == 0 && a.weapon == 1) checkSprite(a.crosshair, "crosshair");
    }
  }

  HeadlessBackend inner_;
};

// One script a process: the game's state lives in globals for one run.
TEST(SavedRectangle, MatchesTheSpriteAfterEveryTurn) {
  std::vector<KeyScriptEvent> keys;
  std::string error;
  ASSERT_TRUE(parseKeyScript(randomScript(7, 3 * 60000), keys, error)) << error;
  HeadlessOptions options;
  options.keys = keys;
  options.untilMs = 3 * 60000;
  CheckingBackend backend(options);
  installBackend(&backend);
  // The game reads its files from the working directory.
  ASSERT_EQ(chdir(BK_ASSET_DIR), 0);
  try {
    gameMain();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code, 0);
    std::printf("end code %d stopped %d at %lld ms\n", end.code, end.stopped, (long long)monotonicMs());
  }
  installBackend(nullptr);
  EXPECT_GT(backend.turns, 0);
  for (const std::string& f : backend.findings) ADD_FAILURE() << f;
}

}  // namespace
