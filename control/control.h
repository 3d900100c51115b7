// The human's keyboard handler and the opponents' behaviour.
#pragma once

struct Actor;

void handleInput();

void opponentTurn();
void opponentStep(Actor& a, int direction);
void redrawActor(const Actor& a);
void redrawActors();
int countVisible();
double minReal(double a, double b);
double maxReal(double a, double b);
