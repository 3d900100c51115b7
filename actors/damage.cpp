// Hits on the knight, the three-second grace time, the health display and
// the explosion at death.
#include <cstdint>

#include "actors/actor.h"
#include "actors/round.h"
#include "assets/assets.h"
#include "platform/fsound.h"
#include "platform/kit.h"

namespace {

constexpr int32_t kGraceSeconds = 3;
constexpr int kHealthRow = 25;

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int monthLength(int month, int year) {
  switch (month) {
    case 4: case 6: case 9: case 11:
      return 30;
    case 2:
      return isLeapYear(year) ? 29 : 28;
    default:
      return 31;
  }
}

// Whether enough time has passed since the last landed hit. A stamp earlier
// than the last hit means the clock was set back (by hand, or at the end of
// summer time): the grace time counts as over, so the knight is never immune
// for as long as the clock went back.
bool graceOver(int32_t now, int32_t lastattack) {
  if (lastattack <= 0) return true;
  if (now < lastattack) return true;
  return now - kGraceSeconds >= lastattack;
}

}  // namespace

int32_t timeStamp() {
  const LocalTime t = localTime();
  int64_t days = 0;
  for (int year = 2000; year < t.year; ++year) days += isLeapYear(year) ? 366 : 365;
  for (int month = 1; month < t.month && month <= 12; ++month) days += monthLength(month, t.year);
  days += t.day;
  const int64_t seconds = days * 86400 + int64_t{t.hour} * 3600 + int64_t{t.minute} * 60 + t.second;
  return static_cast<int32_t>(seconds);
}

void damage(Actor& victim) {
  if (victim.visible == 0) return;
  const int32_t now = timeStamp();
  if (!graceOver(now, victim.lastattack)) return;

  FSOUND_PlaySound(FSOUND_FREE, swordSample);
  // A hit lands when a drawn value is below 1, as every value of the source
  // is: the draw is made only to keep the sequence in step.
  gameRandReal();
  victim.lastattack = now;
  victim.health = victim.health - 1;
  setTextCursor(kHealthRow, 1);
  printInt(victim.health);

  if (victim.health < 0) {
    explode(victim);
    gameOver = 1;
    running = 0;
  }
}

void explode(Actor& a) {
  FSOUND_PlaySound(FSOUND_FREE, explosionSample);
  hideActor(a);
  Sprite blast{};  // every field zero: nothing to put back on its first move
  const SpriteScope blastScope{blast};
  if (a.dir == kLeft) {
    loadsprite(blast, 3, 3, 4, 5);
  } else {
    loadsprite(blast, 3, 9, 10, 11);
  }
  animateSprite(blast, a.sprite.x, a.sprite.y);
  waitKey();
  freeSprite(blast);
}
