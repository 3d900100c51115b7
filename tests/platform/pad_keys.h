// What the gamepad tests read back from the kit: the keys pads give, held
// or in the buffer.
#pragma once

#include <utility>
#include <vector>

#include "platform/backend.h"
#include "platform/kit/hooks.h"
#include "platform/kit/kit.h"

// What a pad's other buttons press: a key that only ends a wait.
constexpr int kEnter = 28;
inline const std::vector<int> kPadKeys = {kKeySpace, kKeyK,  kKeyW,    kKeyEsc,  kKeyQ,
                                          kEnter,    kKeyUp, kKeyDown, kKeyLeft, kKeyRight};

// The keys of kPadKeys held now, in that order.
inline std::vector<int> held() {
  std::vector<int> h;
  for (int code : kPadKeys)
    if (keyState(code) == -1) h.push_back(code);
  return h;
}

// The keys in the buffer, taken out of it.
inline std::vector<int> keysTaken() {
  std::vector<int> keys;
  for (int k = takeKey(); k != 0; k = takeKey()) keys.push_back(k);
  return keys;
}

// The presses and the repeats that reach the kit while it is alive, seen
// through the kit's hooks as the recorder sees them: a table of presses
// stays the same however long a step lasts, the repeats of held keys
// counted apart.
struct KeyLog {
  std::vector<int> presses;
  std::vector<int> repeats;
  KeyLog() { setKitHooks(&hooks_); }
  ~KeyLog() { setKitHooks(nullptr); }
  KeyLog(const KeyLog&) = delete;
  KeyLog& operator=(const KeyLog&) = delete;
  // The presses since the last call (the buffer emptied too), in order.
  std::vector<int> takePresses() {
    keysTaken();
    repeats.clear();
    return std::exchange(presses, {});
  }

 private:
  struct Hooks final : KitHooks {
    KeyLog& log;
    explicit Hooks(KeyLog& l) : log(l) {}
    void poll(int64_t) override {}
    void segment(int64_t) override {}
    bool takesKeyboard() override { return true; }
    void keyDown(int64_t, int code, bool wasHeld, bool entersBuffer) override {
      if (!entersBuffer) return;
      (wasHeld ? log.repeats : log.presses).push_back(code);
    }
    void keyUp(int64_t, int) override {}
    void closed(int64_t) override {}
  } hooks_{*this};
};
