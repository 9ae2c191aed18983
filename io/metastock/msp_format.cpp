#include "io/metastock/msp_format.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "io/metastock/mbf.h"
#include "io/metastock/msp_format_vectors.h"
#include "platform/byte_order.h"

namespace {

// Fixed-width text: cut at the first NUL, trailing blanks removed.
void copy_trimmed(const uint8_t* from, int width, char* to) {
  int length = 0;
  while (length < width && from[length] != 0) ++length;
  while (length > 0 && from[length - 1] == ' ') --length;
  std::memcpy(to, from, static_cast<size_t>(length));
  to[length] = '\0';
}

// Memory order (date, high, low, close, volume, open, open interest) of
// each field of a 7-field record in file order.
constexpr int kSevenFieldOrder[kMaxFieldCount] = {0, 5, 1, 2, 3, 4, 6};

float* price_field(PriceRecord& price, int memory_index) {
  float* fields[kMaxFieldCount] = {&price.date,   &price.high, &price.low,          &price.close,
                                   &price.volume, &price.open, &price.open_interest};
  return fields[memory_index];
}

inline float float_of_mbf_at(const uint8_t* at) {
  const uint32_t bits = msp_vectors::ieee_bits_of_mbf_word(load_u32(at));
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// One record in memory order: every record read passes here, one at a
// time or in the loop of decode_prices.  The two layouts are spelt out.
inline void decode_record(const uint8_t* bytes, int field_count, PriceRecord& price) {
  if (field_count == kMaxFieldCount) {
    price.date = float_of_mbf_at(bytes);
    price.open = float_of_mbf_at(bytes + 4);
    price.high = float_of_mbf_at(bytes + 8);
    price.low = float_of_mbf_at(bytes + 12);
    price.close = float_of_mbf_at(bytes + 16);
    price.volume = float_of_mbf_at(bytes + 20);
    price.open_interest = float_of_mbf_at(bytes + 24);
    return;
  }
  if (field_count == 5) {
    price.date = float_of_mbf_at(bytes);
    price.high = float_of_mbf_at(bytes + 4);
    price.low = float_of_mbf_at(bytes + 8);
    price.close = float_of_mbf_at(bytes + 12);
    price.volume = float_of_mbf_at(bytes + 16);
    price.open = 0;
    price.open_interest = 0;
    return;
  }
  price = PriceRecord{};
  for (int field = 0; field < field_count && field < 5; ++field)
    *price_field(price, field) = float_of_mbf_at(bytes + field * kFieldSize);
}

}  // namespace

void blank_master_record(MasterRecord& record) {
  std::memset(record.bytes, 0, sizeof record.bytes);
  // What MetaStock itself writes in bytes 1 and 2 of every record.
  record.bytes[1] = 0x65;
  record.bytes[2] = 0x00;
  std::memset(record.bytes + kSymbolTailAt, ' ', kSymbolTailWidth);
  record.first_date = 0;
  record.last_date = 0;
}

void decode_master_record(const uint8_t* bytes, MasterRecord& record) {
  std::memcpy(record.bytes, bytes, kMasterRecordSize);
  record.first_date = mbf_to_float(bytes + kFirstDateAt);
  record.last_date = mbf_to_float(bytes + kLastDateAt);
}

void encode_master_record(const MasterRecord& record, uint8_t* bytes) {
  std::memcpy(bytes, record.bytes, kMasterRecordSize);
  float_to_mbf(record.first_date, bytes + kFirstDateAt);
  float_to_mbf(record.last_date, bytes + kLastDateAt);
}

void describe_master_record(const MasterRecord& record, SecurityRecord& security) {
  copy_trimmed(record.bytes + kSymbolAt, kSymbolWidth, security.symbol);
  if (security.symbol[0] == '\0')
    copy_trimmed(record.bytes + kNameAt, kSymbolWidth, security.symbol);
  copy_trimmed(record.bytes + kNameAt, kNameWidth, security.name);
  char whole[kLongSymbolWidth + 1];
  copy_trimmed(record.bytes + kSymbolAt, kLongSymbolWidth, whole);
  if (std::strlen(whole) > static_cast<size_t>(kSymbolWidth))
    std::memcpy(security.long_symbol, whole, sizeof whole);
  else
    security.long_symbol[0] = '\0';
  security.period = static_cast<char>(record.bytes[kPeriodAt]);
  security.master_flag = record.bytes[kFlagAt];
  security.field_count = record.bytes[kFieldCountAt];
  security.file_number = record.bytes[kFileNumberAt];
  security.first_date = record.first_date;
  security.last_date = record.last_date;
}

bool is_valid_period(char period) { return period >= 'A' && period <= 'Z'; }

void decode_price(const uint8_t* bytes, int field_count, PriceRecord& price) {
  decode_record(bytes, field_count, price);
}

void encode_price(const PriceRecord& price, int field_count, uint8_t* bytes) {
  PriceRecord copy = price;
  if (field_count == kMaxFieldCount) {
    for (int field = 0; field < kMaxFieldCount; ++field)
      float_to_mbf(*price_field(copy, kSevenFieldOrder[field]), bytes + field * kFieldSize);
    return;
  }
  for (int field = 0; field < field_count && field < 5; ++field)
    float_to_mbf(*price_field(copy, field), bytes + field * kFieldSize);
}

bool price_encodes_as(const PriceRecord& price, int field_count, const uint8_t* bytes) {
  // Field by field as 32-bit words, without storing the encoding.
  auto same = [](float value, const uint8_t* at) { return mbf_word_of(value) == load_u32(at); };
  if (field_count == kMaxFieldCount)
    return same(price.date, bytes) && same(price.open, bytes + 4) && same(price.high, bytes + 8) &&
           same(price.low, bytes + 12) && same(price.close, bytes + 16) &&
           same(price.volume, bytes + 20) && same(price.open_interest, bytes + 24);
  if (field_count == 5)
    return same(price.date, bytes) && same(price.high, bytes + 4) && same(price.low, bytes + 8) &&
           same(price.close, bytes + 12) && same(price.volume, bytes + 16);
  uint8_t encoded[kMaxDataRecordSize];
  encode_price(price, field_count, encoded);
  return std::memcmp(encoded, bytes, static_cast<size_t>(kFieldSize) * std::min(field_count, 5)) ==
         0;
}

namespace {

using msp_vectors::ieee_bits_of_mbf_word;
using msp_vectors::kFiveFieldBytes;
using msp_vectors::not_own_form;

}  // namespace

namespace msp_vectors {

void put_five_field_records(const uint32_t* words, int32_t count, PriceRecord* prices) {
  for (int32_t i = 0; i < count; ++i) {
    std::memcpy(&prices[i].date, words + 5 * i, 5 * sizeof(float));
    prices[i].open = 0;
    prices[i].open_interest = 0;
  }
}

int32_t decode_five_fields_plain(const uint8_t* bytes, int32_t count, PriceRecord* prices) {
  uint32_t words[kRecordsDecodedAtOnce * 5];
  for (int32_t first = 0; first < count; first += kRecordsDecodedAtOnce) {
    const int32_t records = std::min(count - first, kRecordsDecodedAtOnce);
    const uint8_t* at = bytes + static_cast<size_t>(first) * kFiveFieldBytes;
    for (int32_t k = 0; k < records * 5; ++k)
      words[k] = ieee_bits_of_mbf_word(load_u32(at + 4 * k));
    put_five_field_records(words, records, prices + first);
  }
  return five_fields_in_own_form_plain(bytes, kFiveFieldBytes, count);
}

int32_t five_fields_in_own_form_plain(const uint8_t* bytes, int record_length, int32_t count) {
  const size_t length = static_cast<size_t>(record_length);
  for (int32_t i = 0; i < count; ++i)
    for (int field = 0; field < 5; ++field)
      if (not_own_form(load_u32(bytes + static_cast<size_t>(i) * length + field * kFieldSize)))
        return i;
  return count;
}

int32_t five_fields_encoded_as_plain(const PriceRecord* prices, int record_length, int32_t count,
                                     const uint8_t* bytes) {
  for (int32_t i = 0; i < count; ++i)
    if (!price_encodes_as(prices[i], 5, bytes + static_cast<size_t>(i) * record_length)) return i;
  return count;
}

}  // namespace msp_vectors

namespace msp_decoding {

bool wide_decoding() {
#if defined(ZAN_MSP_AVX2)
  static const bool available = msp_vectors::avx2_available();
  return available;
#else
  return false;
#endif
}

int32_t decode_five_fields_wide(const uint8_t* bytes, int32_t count, PriceRecord* prices) {
#if defined(ZAN_MSP_AVX2)
  if (wide_decoding()) return msp_vectors::decode_five_fields_avx2(bytes, count, prices);
#endif
  return decode_five_fields_narrow(bytes, count, prices);
}

int32_t decode_five_fields_narrow(const uint8_t* bytes, int32_t count, PriceRecord* prices) {
#if defined(ZAN_MSP_SSE2)
  return msp_vectors::decode_five_fields_sse2(bytes, count, prices);
#else
  return msp_vectors::decode_five_fields_plain(bytes, count, prices);
#endif
}

}  // namespace msp_decoding

int32_t decode_prices(const uint8_t* bytes, int field_count, int record_length, int32_t count,
                      PriceRecord* prices) {
  const size_t length = static_cast<size_t>(record_length);
  if (field_count == 5 && record_length == kFiveFieldBytes)
    return msp_decoding::decode_five_fields_wide(bytes, count, prices);
  for (int32_t i = 0; i < count; ++i)
    decode_record(bytes + static_cast<size_t>(i) * length, field_count, prices[i]);
  return records_read_back_as_read(bytes, field_count, record_length, count);
}

int32_t records_read_back_as_read(const uint8_t* bytes, int field_count, int record_length,
                                  int32_t count) {
  if (field_count == 5) {
#if defined(ZAN_MSP_SSE2)
    return msp_vectors::five_fields_in_own_form_sse2(bytes, record_length, count);
#else
    return msp_vectors::five_fields_in_own_form_plain(bytes, record_length, count);
#endif
  }
  const size_t length = static_cast<size_t>(record_length);
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* at = bytes + static_cast<size_t>(i) * length;
    for (int field = 0; field < std::min(field_count, kMaxFieldCount); ++field) {
      const uint32_t word = load_u32(at + field * kFieldSize);
      if (not_own_form(word)) return i;
    }
  }
  return count;
}

int32_t prices_encoded_as(const PriceRecord* prices, int field_count, int record_length,
                          int32_t count, const uint8_t* bytes) {
  if (field_count == 5) {
#if defined(ZAN_MSP_SSE2)
    return msp_vectors::five_fields_encoded_as_sse2(prices, record_length, count, bytes);
#else
    return msp_vectors::five_fields_encoded_as_plain(prices, record_length, count, bytes);
#endif
  }
  const size_t length = static_cast<size_t>(record_length);
  for (int32_t i = 0; i < count; ++i)
    if (!price_encodes_as(prices[i], field_count, bytes + static_cast<size_t>(i) * length))
      return i;
  return count;
}

namespace {
std::string numbered_file_name(unsigned file_number, const char* extension) {
  char name[16];
  std::snprintf(name, sizeof name, "F%u.%s", file_number, extension);
  return name;
}
}  // namespace

std::string data_file_name(unsigned file_number) {
  return numbered_file_name(file_number, file_number >= kFirstExtendedFileNumber ? "MWD" : "DAT");
}

std::string field_list_file_name(unsigned file_number) {
  return numbered_file_name(file_number, "DOP");
}

int data_file_number(const char* name) {
  if (name[0] != 'F' && name[0] != 'f') return -1;
  int at = 1;
  int number = 0;
  if (name[at] < '1' || name[at] > '9') return -1;
  while (name[at] >= '0' && name[at] <= '9') {
    number = number * 10 + (name[at] - '0');
    if (number > kMaxFileNumber) return -1;
    ++at;
  }
  return strcasecmp(name + at, ".DAT") == 0 ? number : -1;
}

bool is_numbered_file_name(const std::string& name, const char* extension) {
  if (name.size() < 6 || (name[0] != 'F' && name[0] != 'f')) return false;
  const size_t dot = name.size() - 4;
  for (size_t at = 1; at < dot; ++at)
    if (name[at] < '0' || name[at] > '9') return false;
  return strcasecmp(name.c_str() + dot, extension) == 0;
}

void store_field_text(uint8_t* at, int width, const char* text, size_t limit) {
  std::memset(at, 0, static_cast<size_t>(width));
  std::memcpy(at, text, strnlen(text, limit));
}

uint8_t field_bits(int field_count) {
  return static_cast<uint8_t>(field_count == kMaxFieldCount ? 0x7F : 0x1F);
}

int field_count_of_bits(uint8_t bits) {
  int count = 0;
  for (int bit = 0; bit < 8; ++bit) count += (bits >> bit) & 1;
  return count;
}

namespace {
constexpr uint32_t kCenturyOffset = 19000000;  // YYYMMDD + this = YYYYMMDD
}

uint32_t yyyymmdd_of(float date) {
  // Dates past the year 9999 or before 1900 are no dates of a price file.
  if (!(date >= 1.0f && date < 81000000.0f)) return 0;
  return static_cast<uint32_t>(std::lround(date)) + kCenturyOffset;
}

float date_of_yyyymmdd(uint32_t yyyymmdd) {
  if (yyyymmdd <= kCenturyOffset || yyyymmdd >= 100000000u) return 0;
  return static_cast<float>(yyyymmdd - kCenturyOffset);
}
