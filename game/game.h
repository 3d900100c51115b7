// Program entry, the loop over games, and the intro.
#pragma once

void gameMain();
// The actor count and the next id, once at start-up.
void resetCounters();
// Every flag of a game (running, gameOver, inputBusy, fireLatch, aiStep) as
// a new game starts: the one place that lists them.
void resetGame();
void playIntro();
