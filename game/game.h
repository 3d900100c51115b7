// Program entry, the loop over games, and the intro.
#pragma once

void gameMain();
void resetCounters();
void resetGame();
void playIntro();
