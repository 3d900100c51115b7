// Feeds arbitrary text to the simulator's key-script parser: an accepted
// script is one the simulator can play as it stands, a refused one names a
// line of the text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/reliability/input_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string broken = checkKeyScriptInput(std::string(reinterpret_cast<const char*>(data), size));
  if (!broken.empty()) {
    std::fprintf(stderr, "parseKeyScript: %s\n", broken.c_str());
    abort();
  }
  return 0;
}
