// blueknight-ledger: the game exactly as `blueknight` runs it (same code, SDL
// backend), with a ledger of its sleeps kept on the side. The link wraps the
// kit's sleepMs, sleepUnbroken and waitKey and the game's playIntro and
// opponentTurn (ld --wrap), so every call the game makes passes through here
// first and is timed; nothing the game does is changed.
//
//   blueknight-ledger LEDGER_FILE
//
// At the end the file gets one line per phase ("slide", "intro", "play"):
//   phase wall_ms waits_ms designed_ms in_sleeps_ms sleeps cut
// wall_ms is from the phase's start to its end, waits_ms the part spent in
// waitKey, designed_ms the sum of the sleeps asked for (a sleepMs cut short
// by a key counts as long as it lasted), in_sleeps_ms the wall time spent in
// those sleeps. The pace of a phase is (wall - waits) / designed.
#include <time.h>

#include <cstdio>

#include "platform/backend.h"
#include "platform/kit.h"
#include "platform/sdl/backend.h"
#include "game/game.h"

extern "C" {
void __real__Z7sleepMsi(int ms);
void __real__Z13sleepUnbrokeni(int ms);
void __real__Z7waitKeyv();
void __real__Z9playIntrov();
void __real__Z12opponentTurnv();
}

namespace {

double nowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Phase {
  const char* name;
  double start = -1, end = -1;
  double waits = 0, designed = 0, inSleeps = 0;
  long sleeps = 0, cut = 0;
};

Phase intro{"intro"};
// The label's slide: the intro's first 162 sleeps (81 steps of 20 + 20 ms).
Phase slide{"slide"};
constexpr long kSlideSleeps = 162;
Phase play{"play"};
Phase* current = nullptr;  // the phase the game is in, or none
// Play as it stood at the end of the last turn: what comes after (the last
// "Play once more?" wait) is not play.
Phase playAtEnd{"play"};

void sleptFor(int ms, double took, bool mayBeCut) {
  if (!current) return;
  if (current == &intro && slide.sleeps < kSlideSleeps) {
    ++slide.sleeps;
    slide.inSleeps += took;
    slide.designed += ms;
    slide.end = nowMs();
  }
  ++current->sleeps;
  current->inSleeps += took;
  // A cut sleep ends at a look for the key, at least 50 ms early.
  if (mayBeCut && ms >= 100 && took < ms - 25) {
    ++current->cut;
    current->designed += took;
  } else {
    current->designed += ms;
  }
}

void write(FILE* f, const Phase& p) {
  if (p.start < 0) return;
  std::fprintf(f, "%s %.3f %.3f %.3f %.3f %ld %ld\n", p.name, p.end - p.start, p.waits,
               p.designed, p.inSleeps, p.sleeps, p.cut);
}

}  // namespace

extern "C" {

void __wrap__Z7sleepMsi(int ms) {
  double t = nowMs();
  __real__Z7sleepMsi(ms);
  sleptFor(ms, nowMs() - t, true);
}

void __wrap__Z13sleepUnbrokeni(int ms) {
  double t = nowMs();
  __real__Z13sleepUnbrokeni(ms);
  sleptFor(ms, nowMs() - t, false);
}

void __wrap__Z7waitKeyv() {
  double t = nowMs();
  __real__Z7waitKeyv();
  if (current) current->waits += nowMs() - t;
}

void __wrap__Z9playIntrov() {
  intro.start = slide.start = nowMs();
  current = &intro;
  __real__Z9playIntrov();
  intro.end = nowMs();
  current = nullptr;
}

// Play runs from the first turn to the end of the last: the screens between
// games are waits, so they drop out of the pace.
void __wrap__Z12opponentTurnv() {
  if (play.start < 0) play.start = nowMs();
  current = &play;
  try {
    __real__Z12opponentTurnv();
  } catch (...) {
    play.end = nowMs();
    playAtEnd = play;
    throw;
  }
  play.end = nowMs();
  playAtEnd = play;
}

}  // extern "C"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: blueknight-ledger LEDGER_FILE\n");
    return 2;
  }
  std::unique_ptr<Backend> backend = makeSdlBackend();
  if (!backend) return 1;
  installBackend(backend.get());
  int code = 0;
  try {
    gameMain();
  } catch (const ProgramEnd& end) {
    code = end.code;
  }
  installBackend(nullptr);
  if (FILE* f = std::fopen(argv[1], "w")) {
    write(f, slide);
    write(f, intro);
    write(f, playAtEnd);
    std::fclose(f);
  }
  return code;
}
