// The kit's keyboard: the key state, the buffer of fifteen and the key flag,
// what backends feed in (kitKeyDown, kitKeyUp, kitFocusLost,
// kitWindowClosed), the queue that holds back what comes outside a wait, and
// the hooks through which the recorder and the replay see the keys.
#include <array>
#include <vector>

#include "platform/kit/hooks.h"
#include "platform/kit/internal.h"
#include "platform/kit/kit.h"

namespace {

constexpr int kScanCodes = 256;

struct Keyboard {
  std::array<int, kScanCodes> held{};      // -1 held, 0 not
  std::array<int, kKeyBufferSize> ring{};  // oldest at `first`
  int first = 0;
  int count = 0;
  bool flag = false;
};
Keyboard g_keys;

KitHooks* g_hooks = nullptr;

// While a wait is under way, g_segmentEnd is the designed time at which it
// ends; key events that arrive meanwhile belong to that time.
constexpr int64_t kNoSegment = -1;
int64_t g_segmentEnd = kNoSegment;
bool g_accepting = false;  // in a wait, or installing the backend

// What a backend whose keys come when they come (a keyboard, not a script)
// delivers outside a wait is held here for the next one, so that every key
// belongs to the designed time at which a wait ends, as in the simulator.
// Mostly the game looks at the keys only after a sleep or a look anyway, so
// a player cannot tell. A bullet's flight is the exception: it is made of
// busy pauses and sleeps of 0, no wait, so on the real backends a key
// pressed while a bullet flies is held here to the first wait after the
// flight, where the flight's own steps would have taken it at once. The
// simulator gives the flight no time at all, so there no key can come during
// it; holding the key keeps a recording of the real game exact when the
// simulator replays it. A close of the window likewise ends the program at
// the next wait.
struct HeldKey {
  enum Kind { kDown, kUp, kFocusLost } kind;
  int code;
  bool repeat;
  bool entersBuffer;
};
std::vector<HeldKey> g_heldBack;
bool g_closeHeld = false;

// Key events are stamped with the designed time they take effect at: the
// end of the wait during which they came, else the present.
int64_t keyStamp() { return g_segmentEnd != kNoSegment ? g_segmentEnd : designedMs(); }

// False: a key event that comes now is held back for the next wait.
bool takesKeysNow() {
  Backend* backend = currentBackend();
  return g_accepting || !backend || backend->keysComeWithTheClock();
}

bool takesKeyboard() { return !g_hooks || g_hooks->takesKeyboard(); }

void deliverHeldBack() {
  std::vector<HeldKey> keys;
  keys.swap(g_heldBack);
  for (const HeldKey& k : keys) {
    switch (k.kind) {
      case HeldKey::kDown:
        kitKeyDown(k.code, k.repeat, k.entersBuffer);
        break;
      case HeldKey::kUp:
        kitKeyUp(k.code);
        break;
      case HeldKey::kFocusLost:
        kitFocusLost();
        break;
    }
  }
  if (g_closeHeld) kitWindowClosed();
}

}  // namespace

void setKitHooks(KitHooks* hooks) { g_hooks = hooks; }

void resetKeyboard() {
  g_segmentEnd = kNoSegment;
  g_heldBack.clear();
  g_closeHeld = false;
  g_keys = Keyboard{};
}

void pollKeys() {
  if (g_hooks) g_hooks->poll(designedMs());
  if (Backend* backend = currentBackend()) backend->pollInput();
}

void takeKeysDueNow() {
  g_accepting = true;
  pollKeys();
  g_accepting = false;
}

bool lookAtFlag() {
  pollKeys();
  if (!g_keys.flag) return false;
  g_keys.flag = false;
  return true;
}

void beginKeySegment(int64_t end) {
  g_segmentEnd = end;
  g_accepting = true;
  deliverHeldBack();
  if (g_hooks) g_hooks->segment(end);
}

void endKeySegment() {
  g_segmentEnd = kNoSegment;
  g_accepting = false;
}

// ---- what backends feed in --------------------------------------------------

void kitKeyDown(int scancode, bool repeat, bool entersBuffer) {
  // Whether this is a repeat the kit tells from its own key state (a key it
  // already holds); `repeat` only travels with an event held for later.
  if (scancode < 0 || scancode >= kScanCodes) return;
  if (!takesKeysNow()) {
    g_heldBack.push_back({HeldKey::kDown, scancode, repeat, entersBuffer});
    return;
  }
  if (!takesKeyboard()) return;
  if (g_hooks) g_hooks->keyDown(keyStamp(), scancode, g_keys.held[scancode] != 0, entersBuffer);
  g_keys.held[scancode] = -1;
  if (!entersBuffer) return;
  if (g_keys.count == kKeyBufferSize) {
    g_keys.first = (g_keys.first + 1) % kKeyBufferSize;
    --g_keys.count;
  }
  g_keys.ring[(g_keys.first + g_keys.count) % kKeyBufferSize] = scancode;
  ++g_keys.count;
  g_keys.flag = true;
}

bool isModifierKey(int scancode) {
  // clang-format off
  switch (scancode) {
    case 29: case 42: case 54: case 56: case 58: case 69: case 70:
      return true;
    default:
      return false;
  }
  // clang-format on
}

void kitKeyUp(int scancode) {
  if (scancode < 0 || scancode >= kScanCodes) return;
  if (!takesKeysNow()) {
    g_heldBack.push_back({HeldKey::kUp, scancode, false, false});
    return;
  }
  if (!takesKeyboard()) return;
  if (g_keys.held[scancode] != 0 && g_hooks) g_hooks->keyUp(keyStamp(), scancode);
  g_keys.held[scancode] = 0;
}

void kitFocusLost() {
  if (!takesKeysNow()) {
    g_heldBack.push_back({HeldKey::kFocusLost, 0, false, false});
    return;
  }
  if (!takesKeyboard()) return;
  for (int code = 0; code < kScanCodes; ++code) {
    if (g_keys.held[code] != 0 && g_hooks) g_hooks->keyUp(keyStamp(), code);
  }
  g_keys.held.fill(0);
}

void kitWindowClosed() {
  if (!takesKeysNow()) {
    g_closeHeld = true;
    return;
  }
  g_closeHeld = false;
  if (g_hooks) g_hooks->closed(keyStamp());
  throw ProgramEnd{0, true};
}

void kitDisplayLost(int code) {
  g_closeHeld = false;
  if (g_hooks) g_hooks->closed(keyStamp());
  throw ProgramEnd{code, true};
}

// ---- the game's keyboard ------------------------------------------------------

int keyState(int scancode) {
  pollKeys();
  if (scancode < 0 || scancode >= kScanCodes) return 0;
  return g_keys.held[scancode];
}

bool keyFlag() {
  pollKeys();
  return g_keys.flag;
}

int takeKey() {
  pollKeys();
  g_keys.flag = false;
  if (g_keys.count == 0) return 0;
  int code = g_keys.ring[g_keys.first];
  g_keys.first = (g_keys.first + 1) % kKeyBufferSize;
  --g_keys.count;
  return code;
}

int keysBuffered() {
  pollKeys();
  return g_keys.count;
}
