// .PRO price records for tests, written out and read back byte by byte.
// Nothing here uses the code under test.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "tests/support/test_files.h"

namespace pro {

constexpr size_t kRecord = 26;

// 26 bytes: the day number, then open, high, low, close, volume and open
// interest as IEEE reals.
inline std::string record(uint16_t day, const float (&reals)[6]) {
  std::string bytes(kRecord, '\0');
  put_u16(bytes, 0, day);
  for (int i = 0; i < 6; ++i) {
    uint32_t bits;
    std::memcpy(&bits, &reals[i], sizeof bits);
    put_u32(bytes, 2 + 4 * i, bits);
  }
  return bytes;
}

inline float real_at(const std::string& bytes, size_t at) {
  uint32_t bits = get_u32(bytes, at);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace pro
