// blueknight-sim --verify FILE: a recording played to its end, summed up in
// one line that is the same on every machine: the games played, the
// designed time, the keys, and the SHA-256 of the trace.
#pragma once

#include "tools/sim/sim_options.h"

// The run of cfg.verifyPath (the command line parsed, nothing read yet);
// the exit status, the line on standard output, messages on standard error.
int runVerify(SimConfig& cfg);
