// EMASTER and XMASTER files for tests, written out byte by byte from the
// layouts, with the MASTER and data files of tests/support/msp_bytes.h.
// Nothing here uses the code under test.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/msp_bytes.h"
#include "tests/support/test_files.h"

namespace msx {

constexpr size_t kEmaster = 192;
constexpr size_t kXmaster = 150;
const std::string kStamp("\xA0\x37\x52\x87", 4);

inline uint32_t long_date(float date) { return static_cast<uint32_t>(date) + 19000000u; }

inline std::string emaster_header(int count, int highest) {
  std::string bytes(kEmaster, '\0');
  put_u16(bytes, 0, static_cast<uint16_t>(count));
  put_u16(bytes, 2, static_cast<uint16_t>(highest));
  bytes.replace(49, 4, kStamp);
  bytes.replace(53, 9, "Copyright");
  return bytes;
}

inline std::string emaster_record(int file_number, const std::string& symbol,
                                  const std::string& name, int fields, float first, float last) {
  std::string r(kEmaster, '\0');
  r[0] = r[1] = '6';
  r[2] = static_cast<char>(file_number);
  r[6] = static_cast<char>(fields);
  r[7] = static_cast<char>(fields == 7 ? 0x7F : 0x1F);
  r[9] = ' ';
  r.replace(11, symbol.size(), symbol);
  r.replace(32, name.size(), name);
  r[60] = 'D';
  put_u32(r, 64, ieee_bits(first));
  put_u32(r, 72, ieee_bits(last));
  put_u32(r, 126, long_date(first));
  return r;
}

inline std::string xmaster_header(int count, int next_file_number) {
  std::string bytes(kXmaster, '\0');
  bytes.replace(0, 4, "\x5D\xFE\x58\x4D");
  bytes[4] = '\x8B';
  bytes[5] = '\x02';
  bytes.replace(6, 4, kStamp);
  put_u16(bytes, 10, static_cast<uint16_t>(count));
  put_u16(bytes, 14, static_cast<uint16_t>(count));
  put_u16(bytes, 18, static_cast<uint16_t>(next_file_number));
  bytes.replace(22, 9, "Copyright");
  return bytes;
}

inline std::string xmaster_record(int file_number, const std::string& symbol,
                                  const std::string& name, int fields, float first, float last) {
  std::string r(kXmaster, '\0');
  r[0] = '\x01';
  r.replace(1, symbol.size(), symbol);
  r.replace(16, name.size(), name);
  r[62] = 'D';
  put_u16(r, 65, static_cast<uint16_t>(file_number));
  r[70] = static_cast<char>(fields == 7 ? 0x7F : 0x1F);
  r[80] = '\x08';  // bytes of no known meaning, which must stay as found
  r[84] = '\x08';
  put_u32(r, 104, long_date(first));
  put_u32(r, 108, long_date(first));
  put_u32(r, 116, long_date(last));
  return r;
}

// Every byte position at which two files differ, and a size change.
inline std::string differences(const std::string& before, const std::string& after) {
  std::string out;
  if (before.size() != after.size())
    out += "size " + std::to_string(before.size()) + "->" + std::to_string(after.size()) + " ";
  for (size_t i = 0; i < before.size() && i < after.size(); ++i)
    if (before[i] != after[i]) out += std::to_string(i) + " ";
  return out;
}

// Writes directory/MASTER and directory/EMASTER of count daily securities
// of five fields from 1 to 5 March 2026: first (AAA unless given) as F1,
// then M2, M3, ... on their own file numbers.
inline void write_masters(const std::string& directory, int count,
                          const std::string& first = "AAA") {
  std::string master = msp::master_header(count, count);
  std::string emaster = emaster_header(count, count);
  for (int n = 1; n <= count; ++n) {
    const std::string symbol = n == 1 ? first : "M" + std::to_string(n);
    master += msp::master_record(n, symbol, symbol, 5, 1260301, 1260305);
    emaster += emaster_record(n, symbol, symbol, 5, 1260301, 1260305);
  }
  write_file(directory + "/MASTER", master);
  write_file(directory + "/EMASTER", emaster);
}

}  // namespace msx
