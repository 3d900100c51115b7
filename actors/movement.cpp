// Walking the knight, and the box test that decides who is in the way.
#include "actors/actor.h"

namespace {

constexpr int kActorWidth = 23;
constexpr int kActorHeight = 19;

// The frame set for a facing with the actor's weapon.
const Sprite& walkingSet(const Actor& a, int dir) {
  if (a.weapon == 0) return dir == kLeft ? a.walkleft : a.walkright;
  return dir == kLeft ? a.armedleft : a.armedright;
}

}  // namespace

void moveActor(Actor& a, int dir) {
  if (a.visible != 1) return;
  if (dir != a.dir && (dir == kLeft || dir == kRight)) copyFrames(a.sprite, walkingSet(a, dir));
  if (dir == kLeft || dir == kRight) a.dir = dir;

  const int step = a.player == 0 ? 2 : 8;
  Sprite& s = a.sprite;
  switch (dir) {
    case kLeft:
      if (s.x > s.xsize) s.x -= step;
      break;
    case kRight:
      if (s.x + s.xsize < 320) s.x += step;
      break;
    case kUp:
      if (s.y > s.ysize) s.y -= step;
      break;
    case kDown:
      if (s.y + s.ysize < 240) s.y += step;
      break;
    default:
      break;
  }
  // Also when the limit kept it in place: the knight turns and walks on the spot.
  animateSprite(s, s.x, s.y);
}

int rangesOverlap(int a1, int a2, int b1, int b2) {
  return (b1 <= a1 && a1 <= b2) || (b1 <= a2 && a2 <= b2) || (a1 <= b1 && b1 <= a2) ||
                 (a1 <= b2 && b2 <= a2)
             ? 1
             : 0;
}

int boxesOverlap(const Sprite& mover, const Actor& other, int x, int y) {
  const int ox = other.sprite.x;
  const int oy = other.sprite.y;
  return rangesOverlap(x, x + mover.xsize - 1, ox, ox + kActorWidth - 1) != 0 &&
                 rangesOverlap(y, y + mover.ysize - 1, oy, oy + kActorHeight - 1) != 0
             ? 1
             : 0;
}

int tryMove(Sprite& mover, const Actor& self, int x, int y) {
  int hit = -1;
  for (int i = 0; i < actorCount; ++i) {
    const Actor* other = actors[i];
    if (other == nullptr) continue;
    if (other->id != self.id && other->visible == 1 && boxesOverlap(mover, *other, x, y) == 1) hit = i;
  }
  if (hit == -1) animateSprite(mover, x, y);
  return hit;
}
