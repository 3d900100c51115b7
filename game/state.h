// Game-wide state shared by every subsystem. All of it lives for the whole
// run and is used from the game thread only.
#pragma once

#include <array>
#include <cstdint>

struct Actor;

constexpr int kMaxActors = 21;  // the knight and twenty opponents

extern std::array<Actor*, kMaxActors> actors;  // entry 0: the knight
extern int32_t actorCount;
extern int32_t running;    // 1 while the current game goes on
extern int32_t gameOver;   // 1 once the knight has died in this game
extern int32_t inputBusy;  // 1 while handleInput runs
extern int32_t nextId;     // id of the next created actor, kept across games
extern int32_t aiStep;     // opponent tries this turn; -1 before the first
extern int32_t fireLatch;  // 1 after a shot until Space is seen released
