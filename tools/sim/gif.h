// blueknight-sim --gif OUT [--from MS] [--to MS] [--scale N]: an animated
// GIF of the game as drawn, written through giflib.
//
// The clip looks at the screen every 10 ms of designed time from --from on:
// the frame of a moment T is what --snap T shows (everything drawn up to
// T). A frame is written only when the picture changed, and at least 20 ms
// after the one before (what GIF players show faithfully), its delay the
// designed time until the next one. Only the part of the picture that
// changed is written, the rest left transparent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/headless/headless.h"

// The largest clip kept in memory before it is written (a 10-minute game
// at 1x takes a few MB).
constexpr uint64_t kMaxClipBytes = uint64_t(256) << 20;
constexpr int kMaxClipScale = 8;

struct ClipOptions {
  std::string path;  // empty: no clip
  std::string name;  // as the user gave it, for messages
  int64_t fromMs = 0;
  int64_t toMs = -1;  // -1: to the game's end (or --until)
  int scale = 1;
};

// Whether this build can write clips (giflib was found when it was built).
bool clipsAvailable();

struct Clip;
struct ClipDeleter {
  void operator()(Clip* c) const;
};
using ClipPtr = std::unique_ptr<Clip, ClipDeleter>;

// A clip recorder for `options`: hooks it into `headless` (clockMoves; the
// pixels kept) and, with --to, stops the run there.
ClipPtr startClip(const ClipOptions& options, HeadlessOptions& headless);
// After the run: checks the range against the game's length and writes the
// file whole. 0, or the exit status (2: a range outside the game; 3: the
// file could not be written, or the clip grew too large) with the message
// on standard error.
int finishClip(Clip& clip);
