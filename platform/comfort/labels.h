// Letter keys by their labels: on the player's layout the key labelled W
// draws the gun, M mutes and Q quits at the prompt, wherever those keys
// sit; the cursor keys, Space, Esc, Enter and every key that is no letter
// stay by their place. The game hears the codes of the US layout's keys
// (set 1), so a recording keeps its own codes and replays anywhere.
#pragma once

// The code a key gives: `positional` is the set-1 code of its place (what
// a US layout puts there), `label` the character the player's layout puts
// on it unshifted (0 when the system gives none). A letter label gives that
// letter's key; a key in a letter's place labelled with one of the US
// layout's punctuation marks gives that mark's key (so the place of US M,
// labelled "," on a French layout, mutes nothing); otherwise its place.
int labelledKeyCode(int positional, int label);
