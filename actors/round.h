// The game in progress: whether it goes on and whether the knight has died
// in it. The game loop resets both at the start of every game.
#pragma once

#include <cstdint>

struct Sprite;

extern int32_t running;   // 1 while the current game goes on
extern int32_t gameOver;  // 1 once the knight has died in this game

// Whether an animation must end after its current frame: the game has ended,
// or the sprite's owner has been hidden (shot, or the knight at its death).
// The game gives it to the sprites as their stop test.
int animationMustStop(const Sprite& s);
