// Feeds arbitrary command lines (arguments separated by NUL bytes) to the
// simulator's option parser: what it accepts the simulator can run, what it
// refuses it names, readably.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/reliability/input_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string broken = checkSimArgsInput(std::string(reinterpret_cast<const char*>(data), size));
  if (!broken.empty()) {
    std::fprintf(stderr, "parseSimArgs: %s\n", broken.c_str());
    abort();
  }
  return 0;
}
