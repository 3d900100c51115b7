// What the recorder and the replay (session/) plug into the kit. The kit
// calls no function of theirs by name: they derive from this interface and
// set it, as a backend derives from Backend, so the kit stands below them.
#pragma once

#include <cstdint>

struct KitHooks {
  virtual ~KitHooks() = default;
  // Any look at the keys at designed time `now`.
  virtual void poll(int64_t now) = 0;
  // A stretch of a wait that ends at designed time `end` begins.
  virtual void segment(int64_t end) = 0;
  // False while the keyboard is not listened to (a replay plays).
  virtual bool takesKeyboard() = 0;
  // A key went down (wasHeld: it already was, so this is an auto-repeat),
  // or up; the window was closed. `at` is the designed time they belong to.
  virtual void keyDown(int64_t at, int code, bool wasHeld, bool entersBuffer) = 0;
  virtual void keyUp(int64_t at, int code) = 0;
  virtual void closed(int64_t at) = 0;
};

// Not owned; nullptr takes them out again.
void setKitHooks(KitHooks* hooks);
