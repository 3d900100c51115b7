#include "actors/round.h"

#include "actors/actor.h"

int32_t running = 0;
int32_t gameOver = 0;

int animationMustStop(const Sprite& s) {
  if (running == 0) return 1;
  return s.owner != nullptr && s.owner->visible == 0 ? 1 : 0;
}
