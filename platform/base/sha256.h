// SHA-256 (FIPS 180-4), for a fingerprint of a trace that anyone can check
// with sha256sum.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct Sha256 {
  std::array<uint32_t, 8> h{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::array<uint8_t, 64> block{};
  size_t used = 0;     // bytes waiting in `block`
  uint64_t bytes = 0;  // bytes taken in all

  void add(const void* data, size_t size);
  void add(const std::string& s) { add(s.data(), s.size()); }
  // The digest as 64 lowercase hex digits; the sum is finished with it.
  std::string hex();
};
