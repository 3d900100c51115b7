// The game's six sounds, synthesised: 44100 Hz, 16-bit, stereo.
#pragma once

#include "tools/make-assets/encode.h"

Sound makeSwordClash();  // "sword2.wav": a hit that lands
Sound makeGunShot();     // "gun2.wav"
Sound makeGrowl();       // "animals8.wav": opponents on the move; short and soft
Sound makeExplosion();   // "explos.wav"
Sound makeFanfare();     // "intro1.wav": while the title slides in
Sound makeIntroLoop();   // "intro2.wav": repeats seamlessly until a key
