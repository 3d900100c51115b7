// The replay viewer: while a recording replays in a real display
// (blueknight --replay FILE, the page's replays) the player may pause it,
// play it two, four or eight times as fast, step it a wait at a time while
// paused, start it again, and seek ten seconds back or on. Only the real
// pace changes: the game runs on its designed clock as it always does, so
// its trace is the simulator's, byte for byte, whatever the viewer did.
//
// Seeking on runs the game without pacing and without presents up to the
// moment. Seeking back runs it again from its start in the same process,
// reset as the simulator resets it between the games of a batch, and then
// on without pacing up to the moment; the session leaves out of the trace
// and the recording what they hold already (session.h), so they are
// written once, as by an unbroken run.
//
// The viewer's keys and pad buttons are taken by the real display before
// the kit, as the platform keys are: a replay hears no key of the player
// anyway, and these never reach it. Its overlay is drawn over the shown
// frame (comfortCompose), never into the kit's page.
#pragma once

#include <cstdint>
#include <string>

#include "platform/backend.h"
#include "platform/comfort/gamepad.h"
#include "platform/kit/kit.h"

// ---- the viewer's state --------------------------------------------------------
enum class ViewerAction { kNone, kPause, kStep, kFaster, kSlower, kBack, kOn, kRestart };

constexpr int kViewerTopSpeed = 8;
constexpr int64_t kViewerSeekMs = 10000;

struct ViewerState {
  int speed = 1;          // 1, 2, 4 or 8 times the real pace
  bool paused = false;    // the game stands at the end of its last wait
  int steps = 0;          // waits to let by while paused, asked and not yet made
  int64_t seekToMs = -1;  // designed time to reach without pacing, or -1
  bool rerun = false;     // seekToMs lies behind: the game runs again from its start
};

// What `a` does at designed time `nowMs`. Pause plays on or pauses; a step
// while playing pauses, while paused lets one more wait by; faster and
// slower double or halve the speed within 1 to 8; back and on move the
// seek's target (the pending one, or now) by ten seconds, never before 0;
// restart seeks to 0. A target before `nowMs` asks for a rerun.
void viewerAct(ViewerState& s, ViewerAction a, int64_t nowMs);

// The viewer's keys (set-1 codes): Space pauses and plays on, the full
// stop steps, Up and Down change the speed, Left and Right seek, R starts
// again. The pad's: A pauses, X steps, the d-pad's Up and Down change the
// speed, Left and Right (and the shoulders, LB and RB) seek, Y starts
// again (Start stays the pause of the platform).
ViewerAction viewerActionOfKey(int setOneCode);
ViewerAction viewerActionOfPad(PadButton button);
// Whether the action repeats while its key or button is held (the seeks
// and the step do; the others act once a press).
bool viewerActionRepeats(ViewerAction a);

// ---- the viewer of this run (while viewReplay runs) ---------------------------------
bool viewerOn();
// A key or a pad button of the player at real time `realNs`: true when the
// viewer takes it (its press, repeat or release), which then goes nowhere
// else. False while no replay is viewed.
bool viewerTakesKey(int setOneCode, bool down, bool repeat, int64_t realNs);
bool viewerTakesPadButton(PadButton button, bool down, int64_t realNs);

// The overlay: a line at the bottom of the frame with the time, the state
// and the speed ("|| 0:12.3 / 0:34  x8"), shown while paused or fast, and
// for a few seconds after each of the viewer's keys; while paused a line of
// the keys above it. Empty when nothing shows at real time `realNs`.
std::string viewerOverlayLine(int64_t realNs);
std::string viewerOverlayHint();
// The real time after `realNs` at which the line changes by itself, or -1.
int64_t viewerOverlayChangesAt(int64_t realNs);
// "m:ss.d" for designed milliseconds (ms >= 0).
std::string viewerClock(int64_t ms, bool tenths);

// Plays `game` on `backend` (installed) as a viewed replay: the viewer's
// clock over the backend's, and a rerun from the start (after `reset`,
// which puts everything a new game resets back, and with the backend
// installed anew) whenever the viewer seeks back. What ended the program,
// as playUntilEnd gives it.
ProgramEnd viewReplay(Backend& backend, void (*game)(), void (*reset)());
