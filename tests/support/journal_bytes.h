// Update journals for tests, written out byte by byte with their CRC-32
// (the zip and PNG checksum, computed here bit by bit).  Nothing here uses
// the code under test.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/msp_bytes.h"
#include "tests/support/test_files.h"

namespace journal_file {

inline uint32_t crc32(const std::string& bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    c ^= byte;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xFFFFFFFFu;
}

inline void add_u32(std::string& bytes, uint32_t value) {
  std::string field(4, '\0');
  put_u32(field, 0, value);
  bytes += field;
}

inline void add_real(std::string& bytes, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  add_u32(bytes, bits);
}

// The journal's form: '3' kept in its data directory, '2' (and '1', no
// checksum) kept in the current directory by earlier builds.
constexpr char kBesideData = '3';
constexpr char kCurrentDirectory = '2';

// The fixed part: magic, kind, directory path, symbol.
inline std::string head(char kind, const std::string& path, const std::string& symbol,
                        char form = kCurrentDirectory) {
  std::string bytes("ZANJNL2\0", 8);
  bytes[6] = form;
  bytes.push_back(kind);
  std::string field = path;
  field.resize(60, '\0');
  bytes += field;
  field = symbol;
  field.resize(9, '\0');
  bytes += field;
  return bytes;
}

// The bytes with their checksum after them.
inline std::string sealed(const std::string& bytes) {
  std::string out = bytes;
  add_u32(out, crc32(bytes));
  return out;
}

// A rewrite journal without its checksum.
inline std::string rewrite_body(const std::string& path, const std::string& symbol, int start,
                                const std::vector<msp::Day>& days, char form = kCurrentDirectory) {
  std::string bytes = head('R', path, symbol, form);
  add_u32(bytes, static_cast<uint32_t>(start));
  add_u32(bytes, static_cast<uint32_t>(days.size()));
  for (const msp::Day& d : days)
    for (float v : {d.date, d.high, d.low, d.close, d.volume, d.open, d.open_interest})
      add_real(bytes, v);
  return bytes;
}

inline std::string rewrite(const std::string& path, const std::string& symbol, int start,
                           const std::vector<msp::Day>& days, char form = kCurrentDirectory) {
  return sealed(rewrite_body(path, symbol, start, days, form));
}

// An addition journal: the F<n>.DAT numbers present before it.
inline std::string addition(const std::string& path, const std::string& symbol,
                            const std::vector<int>& present, char form = kCurrentDirectory) {
  std::string bytes = head('C', path, symbol, form) + std::string(32, '\0');
  for (int n : present) bytes[78 + n / 8] = static_cast<char>(bytes[78 + n / 8] | (1 << (n % 8)));
  return sealed(bytes);
}

}  // namespace journal_file
