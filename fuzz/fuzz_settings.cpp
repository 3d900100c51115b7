// Feeds arbitrary text to the settings file's reader: whatever it holds,
// the settings read are whole (no key for two actions), the warnings few,
// and what is written back reads as itself.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/reliability/input_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string broken = checkSettingsInput(std::string(reinterpret_cast<const char*>(data), size));
  if (!broken.empty()) {
    std::fprintf(stderr, "parseSettings: %s\n", broken.c_str());
    abort();
  }
  return 0;
}
