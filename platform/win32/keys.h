// The keyboard's scan codes as Windows reports them (lParam bits 16-23 of a
// key message, with bit 24 telling the extended keys apart) turned into the
// set-1 codes the game reads: the same codes the SDL backend gives for the
// same keys. No Windows header here, so the table can be checked anywhere.
#pragma once

// The set-1 code, or 0 for a key the game has no code for.
int win32KeyCode(unsigned scan, bool extended);
