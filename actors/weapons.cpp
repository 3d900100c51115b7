// Weapons: the armed and walking frame sets, the knight's sword swing and
// the crosshair that stands in front of the knight while the gun is drawn.
#include "actors/actor.h"
#include "assets/assets.h"

namespace {

constexpr int kCrossDistance = 30;  // crosshair x from the knight's x
constexpr int kCrossStep = 3;       // pixels per crosshair move

}  // namespace

void setWeapon(Actor& a, int weapon) {
  const bool changed = a.weapon != weapon;
  a.weapon = weapon;
  copyFrames(a.sprite, frameSetFor(a, weapon, a.dir));
  if (!changed) return;
  animateSprite(a.sprite, a.sprite.x, a.sprite.y);
  if (a.player != 0) return;
  if (weapon == 1) {
    createCrosshair(a);
  } else if (weapon == 0) {
    removeCrosshair(a);
  }
}

void swingSword(Actor& a) {
  if (a.visible != 1 || a.weapon != 0) return;
  copyFrames(a.sprite, a.dir == kLeft ? a.swingleft : a.swingright);
  animateSprite(a.sprite, a.sprite.x, a.sprite.y);
  // The last swing frame stays on the screen until the knight is drawn again.
  copyFrames(a.sprite, frameSetFor(a, 0, a.dir));
}

void createCrosshair(Actor& a) {
  freeSprite(a.crosshair);  // nothing is held unless an earlier one was left
  initSprite(a.crosshair);
  loadsprite(a.crosshair, 1, kCrossId, -1, -1);
  const int x = a.dir == kLeft ? a.sprite.x - kCrossDistance : a.sprite.x + kCrossDistance;
  placeSprite(a.crosshair, x, a.sprite.y);
}

void removeCrosshair(Actor& a) {
  restoreBackground(a.crosshair);
  freeSprite(a.crosshair);
}

void moveCrosshair(Actor& a, int dir) {
  Sprite& c = a.crosshair;
  if (dir == kUp) {
    animateSprite(c, c.x, c.y - kCrossStep);
  } else if (dir == kDown) {
    animateSprite(c, c.x, c.y + kCrossStep);
  }
}
