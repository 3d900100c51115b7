// Gamepads as keys, the same for every real backend, through the player's
// bindings (bindings.h); by default the d-pad and the left stick give the
// cursor keys, A Space, X K, Y W, B Esc, Back Q; Start is the pause (the
// backend's business, like the P key); every other button serves as a key
// that only ends a wait. Pads are told apart by an id of the backend's
// choosing; a key stays held while any pad holds it. A key held by a pad
// repeats as a held key of the keyboard does (padRepeats).
#pragma once

#include <cstdint>

#include "platform/comfort/bindings.h"

enum class PadAxis { kLeftX, kLeftY, kOther };

// The stick counts as a direction beyond kStickPress and lets go of it
// under kStickRelease (of 32767): a dead zone, with room between the two so
// a stick held near the edge does not chatter.
constexpr int kStickPress = 16000;
constexpr int kStickRelease = 10000;

// The side one axis of the stick stands on, -1, 0 or 1, from its value and
// the side it stood on before: beyond kStickPress it counts, and it stays
// until under kStickRelease.
int stickSide(int value, int was);

// The key a button gives under the bindings in force (0 for none, or for
// one of the platform's actions).
int padKeyOf(PadButton button);
// The stick's direction a position of an axis stands for beyond the dead
// zone (kStickPress), or PadButton::kCount (a controls screen's "press a
// button").
PadButton stickButton(PadAxis axis, int value);

// Feeds the kit through the bindings in force (bindings.h). A fresh press
// of a button (or of the stick's direction) bound to one of the platform's
// actions gives that platform key, for the backend to carry out; it gives
// no key. The buttons of kOther all count as one, held while any of them
// is: `other` tells them apart (the backend's own number for the button, 0
// to 63).
PlatformKey padButton(int pad, PadButton button, bool down, int other = 0);
PlatformKey padAxis(int pad, PadAxis axis, int value);
// The pad is gone: whatever it held is released.
void padRemoved(int pad);
// The repeats of the keys pads hold, due by the real clock at `nowNs` (the
// backend's, read at every pump of its events): a key's first repeat comes
// the keyboard's repeat delay after its press, then one every interval
// (keyscript.h's defaults, as the simulator repeats a held key), each a
// kitKeyDown of a held key, which a recording keeps as a repeat. The press
// is timed from the first call after it, so a backend calls this right
// after passing its pads' events on. Keys held by several pads repeat
// once; several keys each on their own, in the order of their codes when
// due together.
void padRepeats(int64_t nowNs);
// When the next repeat is due on that clock, or -1 when no key repeats.
int64_t padNextRepeatNs();
// Every pad lets go of everything (a pause, a lost focus): a direction or
// button still held counts again once it moves or is pressed anew.
void padReleaseAll();
