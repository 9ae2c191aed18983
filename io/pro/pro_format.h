// The bytes of a .PRO data file: one file per security, named after its
// symbol, holding one 26-byte record per trading day and no header.
// Record i stands at byte 26 * i.  Little-endian; reals are 32-bit IEEE.
//
//   record   0     2       6       10      14      18      22      26
//            +-----+-------+-------+-------+-------+-------+-------+
//            | day | open  | high  |  low  | close |volume |  OI   |
//            +-----+-------+-------+-------+-------+-------+-------+
//   day: signed 16-bit day number, day 1 being 1 January 1983
//
// Day numbers run from 0 (31 December 1982) to 32767 (16 September 2072).
// The conversions count days from 1900 with the full year, so dates after
// 1999 (YYMMDD with the year counted from 1900: 1000101 is 1 January 2000)
// convert as well as those of the 1990s.
#pragma once

#include <climits>
#include <cstdint>

#include "io/data_store.h"

constexpr int kProRecordSize = 26;
constexpr int kProDayAt = 0;
constexpr int kProOpenAt = 2;
constexpr int kProHighAt = 6;
constexpr int kProLowAt = 10;
constexpr int kProCloseAt = 14;
constexpr int kProVolumeAt = 18;
constexpr int kProOpenInterestAt = 22;

// The dates that a .PRO file can hold: day 0 and the last positive day.
constexpr long kFirstProDate = 821231;
constexpr long kLastProDate = 1720916;
constexpr int16_t kLastProDay = 32767;

// The YYMMDD date of a day number.  Day numbers of 0 and below read as the
// dates after 31 December 1982 that their magnitude counts (day 0 is
// 821231), as other readers of the format take them.
float pro_day_to_yymmdd(int16_t day);

// The day number of a YYMMDD date, kept to 16 bits: a date outside
// kFirstProDate .. kLastProDate, or one that is no calendar date, gives a
// number that reads back as another date.  Writers check with pro_day_of.
int16_t yymmdd_to_pro_day(float yymmdd);

// True, and the day number, when the date (its whole part) is a calendar
// date that a .PRO file holds and reads back unchanged.
bool pro_day_of(float yymmdd, int16_t& day);

// One record from or to its 26 bytes.
void decode_pro_record(const uint8_t* bytes, PriceRecord& price);
void encode_pro_record(const PriceRecord& price, int16_t day, uint8_t* bytes);

// pro_day_to_yymmdd of the days of records taken in file order: a day
// that follows the one before it inside its month is that date plus one,
// which spares the calendar arithmetic for nearly every record.
class ProDayDates {
 public:
  float date_of(int16_t day) {
    if (day == next_day_ && day_of_month_ < kShortestMonth) {
      ++next_day_;
      ++day_of_month_;
      date_ += 1;
      return date_;
    }
    date_ = pro_day_to_yymmdd(day);
    day_of_month_ = static_cast<int32_t>(static_cast<long>(date_) % 100);
    // Days of 0 and below count backwards: none follows another.
    next_day_ = day >= 1 ? int32_t{day} + 1 : kNoDay;
    return date_;
  }

 private:
  static constexpr int32_t kShortestMonth = 28;
  static constexpr int32_t kNoDay = INT32_MIN;
  int32_t next_day_ = kNoDay;
  int32_t day_of_month_ = 0;
  float date_ = 0;
};

// Whether encode_pro_record writes what decode_pro_record reads from the
// record as these bytes: so when its day number is 0 or more (the reals
// are stored as they stand).
inline bool pro_record_reads_back_as_read(const uint8_t* bytes) {
  return static_cast<int16_t>(bytes[kProDayAt] | (bytes[kProDayAt + 1] << 8)) >= 0;
}

// count records of 26 bytes decoded as decode_pro_record does.
void decode_pro_records(const uint8_t* bytes, int32_t count, PriceRecord* prices);
// How many of count records, from the first on, a writer stores as the
// bytes stand: each date a .PRO date (pro_day_of) whose day number and
// reals encode_pro_record writes as those 26 bytes.
int32_t pro_records_encoded_as(const PriceRecord* prices, int32_t count, const uint8_t* bytes);
