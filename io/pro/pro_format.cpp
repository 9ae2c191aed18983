#include "io/pro/pro_format.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "platform/byte_order.h"

namespace {

// The running day count in which 1 March 1900 is 61 and 31 December 1982,
// the day before day number 1, is 30316.
constexpr long kDayCountOfDayZero = 30316;

// The day count of a date split as YYMMDD, in full (no 16-bit cut).
long day_count(long year, long month, long day) {
  if (month <= 2) {
    month += 9;
    year -= 1;
  } else {
    month -= 3;
  }
  return (year * 1461) / 4 + (153 * month + 2) / 5 + day + 60;
}

// The whole part of a date, or false for one too far out to be any date.
bool whole_date(float yymmdd, long& value) {
  if (!std::isfinite(yymmdd) || yymmdd < -1e7f || yymmdd > 1e7f) return false;
  value = static_cast<long>(yymmdd);
  return true;
}

long wide_day_number(long date) {
  long year = date / 10000;
  long rest = date - year * 10000;
  long month = rest / 100;
  long day = rest - month * 100;
  return day_count(year, month, day) - kDayCountOfDayZero;
}

}  // namespace

float pro_day_to_yymmdd(int16_t day) {
  long count = day >= 1 ? day + kDayCountOfDayZero : kDayCountOfDayZero - day;
  long t = static_cast<uint16_t>(count - 60);
  long x = 4 * t - 1;
  long year = x / 1461;
  long e = (x - 1461 * year + 4) / 4;
  long z = 5 * e - 3;
  long m = z / 153;
  long d = (z - 153 * m + 5) / 5;
  long month;
  if (m < 10) {
    month = m + 3;
  } else {
    month = m - 9;
    year += 1;
  }
  return static_cast<float>(year * 10000 + month * 100 + d);
}

int16_t yymmdd_to_pro_day(float yymmdd) {
  long date = 0;
  if (!whole_date(yymmdd, date)) return 0;
  return static_cast<int16_t>(static_cast<uint16_t>(wide_day_number(date) & 0xFFFF));
}

bool pro_day_of(float yymmdd, int16_t& day) {
  long date = 0;
  if (!whole_date(yymmdd, date) || date < kFirstProDate || date > kLastProDate) return false;
  long number = wide_day_number(date);
  if (number < 0 || number > kLastProDay) return false;
  // A month or day out of its range counts into a neighbouring date.
  if (static_cast<long>(pro_day_to_yymmdd(static_cast<int16_t>(number))) != date) return false;
  day = static_cast<int16_t>(number);
  return true;
}

namespace {

// The six reals of a record; its date is the caller's.
inline void decode_reals(const uint8_t* bytes, PriceRecord& price) {
  price.open = load_real(bytes + kProOpenAt);
  price.high = load_real(bytes + kProHighAt);
  price.low = load_real(bytes + kProLowAt);
  price.close = load_real(bytes + kProCloseAt);
  price.volume = load_real(bytes + kProVolumeAt);
  price.open_interest = load_real(bytes + kProOpenInterestAt);
}

}  // namespace

void decode_pro_record(const uint8_t* bytes, PriceRecord& price) {
  price.date = pro_day_to_yymmdd(load_s16(bytes + kProDayAt));
  decode_reals(bytes, price);
}

void encode_pro_record(const PriceRecord& price, int16_t day, uint8_t* bytes) {
  store_s16(bytes + kProDayAt, day);
  store_real(bytes + kProOpenAt, price.open);
  store_real(bytes + kProHighAt, price.high);
  store_real(bytes + kProLowAt, price.low);
  store_real(bytes + kProCloseAt, price.close);
  store_real(bytes + kProVolumeAt, price.volume);
  store_real(bytes + kProOpenInterestAt, price.open_interest);
}

void decode_pro_records(const uint8_t* bytes, int32_t count, PriceRecord* prices) {
  ProDayDates dates;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* at = bytes + static_cast<size_t>(i) * kProRecordSize;
    prices[i].date = dates.date_of(load_s16(at + kProDayAt));
    decode_reals(at, prices[i]);
  }
}

int32_t pro_records_encoded_as(const PriceRecord* prices, int32_t count, const uint8_t* bytes) {
  ProDayDates dates;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* at = bytes + static_cast<size_t>(i) * kProRecordSize;
    const PriceRecord& price = prices[i];
    // A day number of 0 or more is the one pro_day_of gives for the date it
    // reads as: a record that reads back as the one held is held.
    const int16_t day = load_s16(at + kProDayAt);
    // The six reals compared at once: any bit that differs shows.
    auto differ = [at](int offset, float value) {
      return load_u32(at + offset) ^ std::bit_cast<uint32_t>(value);
    };
    const uint32_t reals_differ = differ(kProOpenAt, price.open) | differ(kProHighAt, price.high) |
                                  differ(kProLowAt, price.low) | differ(kProCloseAt, price.close) |
                                  differ(kProVolumeAt, price.volume) |
                                  differ(kProOpenInterestAt, price.open_interest);
    if (day >= 0 && reals_differ == 0 && dates.date_of(day) == price.date) continue;
    int16_t written = 0;
    if (!pro_day_of(price.date, written)) return i;
    uint8_t encoded[kProRecordSize];
    encode_pro_record(price, written, encoded);
    if (std::memcmp(encoded, at, kProRecordSize) != 0) return i;
  }
  return count;
}
