// Feeds arbitrary bytes to the WAV loader behind FSOUND_Sample_Load and plays
// what it accepts through the mixer. An accepted sample stays within 64 MiB;
// a refused one costs no memory beyond the run's -malloc_limit_mb.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "tests/reliability/input_checks.h"

namespace {
std::unique_ptr<HeadlessBackend> backend;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  backend = std::make_unique<HeadlessBackend>(HeadlessOptions{});
  installBackend(backend.get());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!FSOUND_Init(kMixRate, kMixChannels, 0)) abort();
  std::string broken = checkWavInput(data, size);
  FSOUND_Close();  // frees the sample
  if (!broken.empty()) {
    std::fprintf(stderr, "fsoundLoadWavMemory: %s\n", broken.c_str());
    abort();
  }
  return 0;
}
