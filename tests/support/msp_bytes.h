// MetaStock files for tests, written out byte by byte: MBF reals, MASTER
// headers and records, F<n>.DAT files, and the reading back of what the
// loader wrote.  Nothing here uses the code under test.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace msp {

constexpr size_t kMasterRecord = 53;

// One day as a test writes it, in memory order.
struct Day {
  float date = 0, high = 0, low = 0, close = 0, volume = 0, open = 0, open_interest = 0;
  bool operator==(const Day&) const = default;
};

inline Day day(float date, float close, float volume) {
  return Day{date, close + 1, close - 1, close, volume, 0, 0};
}

inline uint32_t mbf_bits(float value) {
  uint32_t ieee;
  std::memcpy(&ieee, &value, 4);
  if ((ieee & 0x7fffffffu) == 0) return 0;
  uint32_t sign = ieee >> 31, exponent = (ieee >> 23) & 0xff, fraction = ieee & 0x7fffff;
  return ((exponent + 2) & 0xff) << 24 | sign << 23 | fraction;
}

inline float from_mbf(uint32_t mbf) {
  uint32_t exponent = mbf >> 24;
  if (exponent == 0) return 0.0f;
  uint32_t sign = (mbf >> 23) & 1, fraction = mbf & 0x7fffff;
  uint32_t ieee = sign << 31 | ((exponent - 2) & 0xff) << 23 | fraction;
  float value;
  std::memcpy(&value, &ieee, 4);
  return value;
}

// The four MBF bytes of a value.
inline std::string mbf_bytes(float value) {
  std::string bytes(4, '\0');
  put_u32(bytes, 0, mbf_bits(value));
  return bytes;
}

// The header record: the count of records and the highest file number;
// the last byte is one the loader carries through unread.
inline std::string master_header(int count, int highest, char last_byte = '\0') {
  std::string bytes(kMasterRecord, '\0');
  put_u16(bytes, 0, static_cast<uint16_t>(count));
  put_u16(bytes, 2, static_cast<uint16_t>(highest));
  bytes[kMasterRecord - 1] = last_byte;
  return bytes;
}

// A MASTER record field by field, the dates as their four MBF bytes.
struct MasterFields {
  int file_number = 0;
  std::string name;
  std::string symbol;
  char period = 'D';
  int fields = 5;
  std::string first = std::string(4, '\0');
  std::string last = std::string(4, '\0');
  int length = -1;       // record length; -1: 4 x fields
  char byte1 = '\0';     // unused by the loader, carried through
  char reserved = '\0';  // bytes 44..50
};

inline std::string padded(const std::string& text, size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

inline std::string master_record(const MasterFields& f) {
  std::string bytes(kMasterRecord, '\0');
  bytes[0] = static_cast<char>(f.file_number);
  bytes[1] = f.byte1;
  bytes[3] = static_cast<char>(f.length < 0 ? 4 * f.fields : f.length);
  bytes[4] = static_cast<char>(f.fields);
  bytes.replace(7, 16, padded(f.name, 16));
  bytes.replace(25, 4, f.first);
  bytes.replace(29, 4, f.last);
  bytes[33] = f.period;
  bytes.replace(36, 8, padded(f.symbol, 8));
  bytes.replace(44, 7, std::string(7, f.reserved));
  bytes[51] = ' ';
  return bytes;
}

inline std::string master_record(int file_number, const std::string& symbol,
                                 const std::string& name, int fields, float first, float last,
                                 char period = 'D') {
  return master_record(
      MasterFields{file_number, name, symbol, period, fields, mbf_bytes(first), mbf_bytes(last)});
}

// A data file: the header record with the last-record number, then the
// records, each the given fields' bytes in file order, filled with zeros
// to the record length.
inline std::string data_file_records(int fields, int last_record,
                                     const std::vector<std::vector<std::string>>& rows) {
  const size_t length = 4 * static_cast<size_t>(fields);
  std::string bytes(length, '\0');
  put_u16(bytes, 2, static_cast<uint16_t>(last_record));
  for (const auto& row : rows) {
    std::string record;
    for (const std::string& field : row) record += field;
    record.resize(length, '\0');
    bytes += record;
  }
  return bytes;
}

inline std::string data_file(const std::vector<Day>& days, int fields) {
  std::vector<std::vector<std::string>> rows;
  for (const Day& d : days) {
    std::vector<float> values =
        fields == 7
            ? std::vector<float>{d.date, d.open, d.high, d.low, d.close, d.volume, d.open_interest}
            : std::vector<float>{d.date, d.high, d.low, d.close, d.volume};
    std::vector<std::string> row;
    for (float v : values) row.push_back(mbf_bytes(v));
    rows.push_back(row);
  }
  return data_file_records(fields, static_cast<int>(days.size() + 1), rows);
}

// The price records that the header of an F<n>.DAT counts.
inline std::vector<Day> read_days(const std::string& bytes, int fields) {
  std::vector<Day> days;
  const size_t length = 4 * static_cast<size_t>(fields);
  if (bytes.size() < length) return days;
  const int last = static_cast<int16_t>(get_u16(bytes, 2));
  for (int i = 0; i + 1 < last && (i + 2) * length <= bytes.size(); ++i) {
    auto f = [&](int k) { return from_mbf(get_u32(bytes, (i + 1) * length + 4 * k)); };
    Day d;
    if (fields == 7)
      d = Day{f(0), f(2), f(3), f(4), f(5), f(1), f(6)};
    else
      d = Day{f(0), f(1), f(2), f(3), f(4), 0, 0};
    days.push_back(d);
  }
  return days;
}

inline std::vector<Day> days_range(int first, int count, float close = 10, float volume = 1000) {
  std::vector<Day> days;
  for (int i = 0; i < count; ++i)
    days.push_back(day(static_cast<float>(first + i), close + static_cast<float>(i),
                       volume + static_cast<float>(i)));
  return days;
}

// A calendar day as it is stored: YYMMDD with the year counted from 1900.
inline int stored_date(std::chrono::sys_days day) {
  const std::chrono::year_month_day ymd{day};
  return (static_cast<int>(ymd.year()) - 1900) * 10000 +
         static_cast<int>(unsigned(ymd.month())) * 100 + static_cast<int>(unsigned(ymd.day()));
}

}  // namespace msp
