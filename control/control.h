// The human's keyboard handler and the opponents' behaviour.
#pragma once

#include <cstdint>

struct Actor;

// 1 after a shot until Space has been seen released.
extern int32_t fireLatch;
// Opponent tries made so far in this turn; -1 before a game's first turn.
// The handler lets the knight walk and swing only while it is even or
// negative.
extern int32_t aiStep;

void handleInput();

void opponentTurn();
void opponentStep(Actor& a, int direction);
void redrawActor(const Actor& a);
void redrawActors();
int countVisible();
double minReal(double a, double b);
double maxReal(double a, double b);
