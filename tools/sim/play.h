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

// Flushes and closes a finished output; false with the reason when any
// write (`writeErrno`: the first that failed, when known), the flush or the
// close failed. `cut`: a file opened by openOutputInPlace, which a regular
// file is cut at the length written.
bool finishOutput(FILE* f, int writeErrno, std::string& why, bool cut = false);

// False, with the message, when the trace (`traceFile` as it will be
// opened, cfg.tracePath as the user gave it) or a snapshot of cfg is one of
// `inputs`, which the run would write over; checked before any output is
// opened.
bool refuseInputsAsOutputs(const SimConfig& cfg, const std::string& traceFile,
                           const std::vector<ReadInput>& inputs, std::string& error);

// An output as the messages name it ("trace file 'x'"), and where it goes:
// an absolute name, or "-" for standard output.
struct NamedOutput {
  std::string label;
  std::string path;
};
// The trace and the snapshots of cfg.
void addOutputsOf(const SimConfig& cfg, const std::string& traceFile,
                  std::vector<NamedOutput>& outs);
// False, with the message, when two of `outs` are one file (one name, or
// the same existing regular file by two): the later would write over the
// earlier. Devices and FIFOs may take several.
bool refuseSharedOutputs(const std::vector<NamedOutput>& outs, std::string& error);

// Plays the game cfg describes, its key script already read into
// cfg.headless.keys and its snapshots' paths absolute: opens the trace at
// `traceFile` (cfg.tracePath as the messages name it; written over in
// place), runs the game to its end or its time limit, takes the snapshots
// and finishes the trace; cfg.headless is used up. The exit status of a
// single run; messages on standard error. `resetAfter`: everything the game
// holds is then reset for the next game in this process (resetForNextRun).
int playGame(SimConfig& cfg, const std::string& traceFile, bool resetAfter = false);
