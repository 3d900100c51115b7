// Feeds arbitrary bytes to the BMP decoder: a whole picture of a sane size
// or a refusal that leaves the image alone. A crash, a sanitizer report or an
// allocation beyond the run's -malloc_limit_mb is a finding too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/reliability/input_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string broken = checkBmpInput(data, size);
  if (!broken.empty()) {
    std::fprintf(stderr, "decodeBmp: %s\n", broken.c_str());
    abort();
  }
  return 0;
}
