// .PRO price records for tests, written out and read back byte by byte.
// Nothing here uses the code under test.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/test_files.h"

namespace pro {

constexpr size_t kRecord = 26;

// 26 bytes: the day number, then open, high, low, close, volume and open
// interest as IEEE reals.
inline std::string record(uint16_t day, const float (&reals)[6]) {
  std::string bytes(kRecord, '\0');
  put_u16(bytes, 0, day);
  for (int i = 0; i < 6; ++i) put_u32(bytes, 2 + 4 * i, ieee_bits(reals[i]));
  return bytes;
}

}  // namespace pro
