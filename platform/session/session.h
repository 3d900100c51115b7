// What a run keeps of itself and what it can be given: the trace of the game
// in designed time (--trace), the keys that reached the kit as a key script
// (--record), and a key script played back in place of the keyboard
// (--replay). A recording run through the simulator gives the trace the run
// itself wrote, byte for byte.
//
// Backend-independent: the session plugs into the kit through its hooks
// (kit/hooks.h) and a trace sink (kit/trace.h); the program's entry calls
// what is below.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SessionFiles {
  std::string trace;   // empty: none; "-": standard output
  std::string record;  // likewise
  std::string replay;  // a key script; "-": standard input
  // Handed every line of the recording as well (without its newline), as
  // soon as it is whole: the copy of the game the player keeps (kept.h).
  void (*keep)(const char* line) = nullptr;
};

// Takes args[i] when it is --trace, --record or --replay, with its value
// (i then points at the value). 1: taken; 0: not one of these; -1: bad
// (error says why).
int parseSessionOption(const std::vector<std::string>& args, size_t& i, SessionFiles& files,
                       std::string& error);

// Opens the files and reads the replay; call once the backend is installed
// and before the game begins. False, with a message, when a file cannot be
// read or written or the replay is not a valid key script.
bool startSession(const SessionFiles& files, std::string& error);
// After the game: the trace's "exit" event when the game ended by itself
// (not when the window was closed), then everything is written out and the
// files closed. False, with a message, when any write failed.
bool endSession(bool gameEnded, int code, std::string& error);

// Where a trace or a recording goes when it is no file (a web page keeps
// them): each line, without its newline, as soon as it is whole.
using LineWriter = void (*)(const char* line);
// A session that traces into `trace` and records into `record` (nullptr:
// not that one), replaying the key script `replay` when one is named, as
// startSession does; call once the backend is installed. endSession ends
// it. False, with the message startSession would give, when the replay
// cannot be read or is not a valid key script.
bool startLineSession(LineWriter trace, LineWriter record, const std::string& replay,
                      std::string& error);

// ---- a replay watched in the viewer (comfort/viewer.h) -------------------------
// Whether a replay plays, and the designed time of its last key (or of its
// window's close, when the recording notes one).
bool sessionReplays();
int64_t sessionReplayEndsMs();
// The viewer seeks back, so the game runs again from its start, in this
// process: from sessionHoldLines on nothing goes into the outputs (what
// the game's teardown traces); sessionRunAgain, once the kit is installed
// anew, starts the replay again from its first key with the recording's
// start time, and leaves out of the outputs as many lines as they hold
// already. The game being deterministic, those are the very lines the new
// run makes first, so the trace and the recording hold every line once,
// as an unbroken run writes them.
void sessionHoldLines();
void sessionRunAgain();
