// One game of the simulator from a parsed command line: the outputs opened,
// the game played on a headless backend, the outputs finished. Shared by a
// single run and by each game of a batch.
#pragma once

#include <string>
#include <vector>

#include "platform/base/outputs.h"

#include "tools/sim/sim_options.h"

constexpr int kUsageError = 2;
constexpr int kOutputError = 3;

// The message on standard error ("blueknight-sim: ..."); gives `status`.
int simFail(const std::string& message, int status = kUsageError);

// False, with the message, when the trace (`traceFile` as it will be
// opened, cfg.tracePath as the user gave it) or a snapshot of cfg is one of
// `inputs`, or one file with another of them (one name, or one existing
// regular file by two; devices and FIFOs may take several): the run would
// write over it. Checked before any output is opened.
bool refuseOverwrites(const SimConfig& cfg, const std::string& traceFile,
                      const std::vector<ReadInput>& inputs, std::string& error);

// Plays the game cfg describes, its key script already read into
// cfg.headless.keys and its snapshots' paths absolute: opens the trace at
// `traceFile` (cfg.tracePath as the messages name it; written over in
// place) and the snapshots together, none of them one of `inputs`, runs
// the game to its end or its time limit, takes the snapshots and finishes
// the trace; cfg.headless is used up. The exit status of a single run
// (128 + the signal when a quit signal stopped it); messages on standard
// error. `resetAfter`: everything the game holds is then reset for the next
// game in this process (resetForNextRun).
int playGame(SimConfig& cfg, const std::string& traceFile, const std::vector<ReadInput>& inputs,
             bool resetAfter = false);
