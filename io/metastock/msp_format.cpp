#include "io/metastock/msp_format.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "io/metastock/mbf.h"
#include "platform/byte_order.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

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
  // The two layouts spelt out: every record read passes here.
  if (field_count == kMaxFieldCount) {
    price.date = mbf_to_float(bytes);
    price.open = mbf_to_float(bytes + 4);
    price.high = mbf_to_float(bytes + 8);
    price.low = mbf_to_float(bytes + 12);
    price.close = mbf_to_float(bytes + 16);
    price.volume = mbf_to_float(bytes + 20);
    price.open_interest = mbf_to_float(bytes + 24);
    return;
  }
  if (field_count == 5) {
    price.date = mbf_to_float(bytes);
    price.high = mbf_to_float(bytes + 4);
    price.low = mbf_to_float(bytes + 8);
    price.close = mbf_to_float(bytes + 12);
    price.volume = mbf_to_float(bytes + 16);
    price.open = 0;
    price.open_interest = 0;
    return;
  }
  price = PriceRecord{};
  for (int field = 0; field < field_count && field < 5; ++field)
    *price_field(price, field) = mbf_to_float(bytes + field * kFieldSize);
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

// mbf_to_float's bits of a little-endian MBF word, without a branch, so
// that a loop over many records runs without a jump per field.
inline uint32_t ieee_bits_of_mbf_word(uint32_t word) {
  const uint32_t exponent = word >> 24;
  const uint32_t bits = ((word & 0x00800000u) << 8) | ((exponent - 2) << 23) | (word & 0x007FFFFFu);
  return exponent > 2 ? bits : 0;
}

inline float float_of_mbf_at(const uint8_t* at) {
  const uint32_t bits = ieee_bits_of_mbf_word(load_u32(at));
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

#if defined(__SSE2__)
namespace {

static_assert(offsetof(PriceRecord, volume) == offsetof(PriceRecord, date) + 16,
              "date, high, low, close and volume are read and written as words in a row");

// ieee_bits_of_mbf_word of four words at once.
inline __m128i ieee_bits_of_mbf_words(__m128i words) {
  const __m128i exponent = _mm_srli_epi32(words, 24);
  const __m128i sign = _mm_slli_epi32(_mm_and_si128(words, _mm_set1_epi32(0x00800000)), 8);
  const __m128i fraction = _mm_and_si128(words, _mm_set1_epi32(0x007FFFFF));
  const __m128i shifted = _mm_slli_epi32(_mm_sub_epi32(exponent, _mm_set1_epi32(2)), 23);
  const __m128i bits = _mm_or_si128(_mm_or_si128(sign, shifted), fraction);
  return _mm_and_si128(bits, _mm_cmpgt_epi32(exponent, _mm_set1_epi32(2)));
}

// Which of four words are the form float_to_mbf writes for what they read
// as (an exponent of 3 or more, or all zero), as a mask of four bits.
inline __m128i own_form_lanes(__m128i words) {
  const __m128i exponent = _mm_srli_epi32(words, 24);
  return _mm_or_si128(_mm_cmpgt_epi32(exponent, _mm_set1_epi32(2)),
                      _mm_cmpeq_epi32(words, _mm_setzero_si128()));
}

inline int words_are_own_form(__m128i words) {
  return _mm_movemask_ps(_mm_castsi128_ps(own_form_lanes(words)));
}

// Whether each of four words is its own form and reads back as the bits
// beside it: all four bits of the result set when every one does.
inline int words_read_as(__m128i words, __m128i bits) {
  const __m128i same = _mm_cmpeq_epi32(ieee_bits_of_mbf_words(words), bits);
  return _mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(own_form_lanes(words), same)));
}

}  // namespace
#endif

namespace {

// Five-field records decoded a run at a time: the run's words converted
// as a flat array of words, then put in memory order.
constexpr int32_t kRecordsDecodedAtOnce = 64;
constexpr int32_t kFiveFieldBytes = 5 * kFieldSize;

// The converted words of one run into records.
void put_five_field_records(const uint32_t* words, int32_t count, PriceRecord* prices) {
  for (int32_t i = 0; i < count; ++i) {
    std::memcpy(&prices[i].date, words + 5 * i, 5 * sizeof(float));
    prices[i].open = 0;
    prices[i].open_interest = 0;
  }
}

// A word that is not the form float_to_mbf writes for what it reads as.
inline bool not_own_form(uint32_t word) { return (word >> 24) <= 2 && word != 0; }

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZAN_WIDE_DECODING 1
__attribute__((target("avx2"))) inline __m256i ieee_bits_of_eight_mbf_words(__m256i words) {
  const __m256i exponent = _mm256_srli_epi32(words, 24);
  const __m256i sign = _mm256_slli_epi32(_mm256_and_si256(words, _mm256_set1_epi32(0x00800000)), 8);
  const __m256i fraction = _mm256_and_si256(words, _mm256_set1_epi32(0x007FFFFF));
  const __m256i shifted = _mm256_slli_epi32(_mm256_sub_epi32(exponent, _mm256_set1_epi32(2)), 23);
  const __m256i bits = _mm256_or_si256(_mm256_or_si256(sign, shifted), fraction);
  return _mm256_and_si256(bits, _mm256_cmpgt_epi32(exponent, _mm256_set1_epi32(2)));
}

// The lanes of eight words that are not their own form, all ones.
__attribute__((target("avx2"))) inline __m256i not_own_form_lanes(__m256i words) {
  const __m256i exponent = _mm256_srli_epi32(words, 24);
  const __m256i own = _mm256_or_si256(_mm256_cmpgt_epi32(exponent, _mm256_set1_epi32(2)),
                                      _mm256_cmpeq_epi32(words, _mm256_setzero_si256()));
  return _mm256_andnot_si256(own, _mm256_set1_epi32(-1));
}

// Eight words converted into words, the lanes not in their own form
// gathered in failed.
__attribute__((target("avx2"))) inline void convert_eight_words(const uint8_t* at, uint32_t* words,
                                                                __m256i& failed) {
  const __m256i read = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  _mm256_store_si256(reinterpret_cast<__m256i*>(words), ieee_bits_of_eight_mbf_words(read));
  failed = _mm256_or_si256(failed, not_own_form_lanes(read));
}

// A record's five converted words, open and open interest 0, with one
// store of 32 bytes: the last 4 go over the next record's date.
__attribute__((target("avx2"))) inline void put_record_over_next(const uint32_t* words,
                                                                 PriceRecord* price) {
  const __m256i record = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words));
  const __m256i keep = _mm256_setr_epi32(-1, -1, -1, -1, -1, 0, 0, 0);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(&price->date), _mm256_and_si256(record, keep));
}

__attribute__((target("avx2"))) int32_t decode_five_fields_avx2(const uint8_t* bytes, int32_t count,
                                                                PriceRecord* prices) {
  int32_t own_form = count;
  // Three words more, read as the last record's 32 bytes are.
  alignas(32) uint32_t words[kRecordsDecodedAtOnce * 5 + 3] = {};
  for (int32_t first = 0; first < count; first += kRecordsDecodedAtOnce) {
    const int32_t records = std::min(count - first, kRecordsDecodedAtOnce);
    const int32_t word_count = records * 5;
    const uint8_t* at = bytes + static_cast<size_t>(first) * kFiveFieldBytes;
    __m256i failed = _mm256_setzero_si256();
    int32_t k = 0;
    for (; k + 16 <= word_count; k += 16) {
      convert_eight_words(at + 4 * k, words + k, failed);
      convert_eight_words(at + 4 * k + 32, words + k + 8, failed);
    }
    for (; k + 8 <= word_count; k += 8) convert_eight_words(at + 4 * k, words + k, failed);
    bool tail_failed = false;
    for (; k < word_count; ++k) {
      const uint32_t word = load_u32(at + 4 * k);
      words[k] = ieee_bits_of_mbf_word(word);
      tail_failed |= not_own_form(word);
    }
    // Each record with one store of 32 bytes: its five words, open and
    // open interest 0, and a word over the next record's date, which is
    // written after it.  The last record of all, with nothing after it,
    // is put in its 28 bytes.
    const int32_t whole = first + records < count ? records : records - 1;
    int32_t i = 0;
    for (; i + 2 <= whole; i += 2) {
      put_record_over_next(words + 5 * i, prices + first + i);
      put_record_over_next(words + 5 * i + 5, prices + first + i + 1);
    }
    if (i < whole) put_record_over_next(words + 5 * i, prices + first + i);
    put_five_field_records(words + 5 * whole, records - whole, prices + first + whole);
    if (own_form == count && (tail_failed || !_mm256_testz_si256(failed, failed)))
      own_form = first + records_read_back_as_read(at, 5, kFiveFieldBytes, records);
  }
  return own_form;
}
#endif

}  // namespace

namespace msp_decoding {

bool wide_decoding() {
#if defined(ZAN_WIDE_DECODING)
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
#else
  return false;
#endif
}

int32_t decode_five_fields_wide(const uint8_t* bytes, int32_t count, PriceRecord* prices) {
#if defined(ZAN_WIDE_DECODING)
  if (wide_decoding()) return decode_five_fields_avx2(bytes, count, prices);
#endif
  return decode_five_fields_narrow(bytes, count, prices);
}

int32_t decode_five_fields_narrow(const uint8_t* bytes, int32_t count, PriceRecord* prices) {
#if defined(__SSE2__)
  int32_t own_form = count;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* at = bytes + static_cast<size_t>(i) * kFiveFieldBytes;
    PriceRecord& price = prices[i];
    // The five fields stand in memory order, as in the file: the first
    // four words, then the last four (high, low and close twice over).
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&price.date), ieee_bits_of_mbf_words(first));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&price.high), ieee_bits_of_mbf_words(last));
    price.open = 0;
    price.open_interest = 0;
    if (own_form == count && (words_are_own_form(first) & words_are_own_form(last)) != 0xF)
      own_form = i;
  }
  return own_form;
#else
  uint32_t words[kRecordsDecodedAtOnce * 5];
  for (int32_t first = 0; first < count; first += kRecordsDecodedAtOnce) {
    const int32_t records = std::min(count - first, kRecordsDecodedAtOnce);
    const uint8_t* at = bytes + static_cast<size_t>(first) * kFiveFieldBytes;
    for (int32_t k = 0; k < records * 5; ++k)
      words[k] = ieee_bits_of_mbf_word(load_u32(at + 4 * k));
    put_five_field_records(words, records, prices + first);
  }
  return records_read_back_as_read(bytes, 5, kFiveFieldBytes, count);
#endif
}

}  // namespace msp_decoding

int32_t decode_prices(const uint8_t* bytes, int field_count, int record_length, int32_t count,
                      PriceRecord* prices) {
  const size_t length = static_cast<size_t>(record_length);
  if (field_count == 5 && record_length == kFiveFieldBytes)
    return msp_decoding::decode_five_fields_wide(bytes, count, prices);
  if (field_count == 5) {
    for (int32_t i = 0; i < count; ++i) {
      const uint8_t* at = bytes + static_cast<size_t>(i) * length;
      PriceRecord& price = prices[i];
      price.date = float_of_mbf_at(at);
      price.high = float_of_mbf_at(at + 4);
      price.low = float_of_mbf_at(at + 8);
      price.close = float_of_mbf_at(at + 12);
      price.volume = float_of_mbf_at(at + 16);
      price.open = 0;
      price.open_interest = 0;
    }
  } else if (field_count == kMaxFieldCount) {
    for (int32_t i = 0; i < count; ++i) {
      const uint8_t* at = bytes + static_cast<size_t>(i) * length;
      PriceRecord& price = prices[i];
      price.date = float_of_mbf_at(at);
      price.open = float_of_mbf_at(at + 4);
      price.high = float_of_mbf_at(at + 8);
      price.low = float_of_mbf_at(at + 12);
      price.close = float_of_mbf_at(at + 16);
      price.volume = float_of_mbf_at(at + 20);
      price.open_interest = float_of_mbf_at(at + 24);
    }
  } else {
    for (int32_t i = 0; i < count; ++i)
      decode_price(bytes + static_cast<size_t>(i) * length, field_count, prices[i]);
  }
  return records_read_back_as_read(bytes, field_count, record_length, count);
}

int32_t records_read_back_as_read(const uint8_t* bytes, int field_count, int record_length,
                                  int32_t count) {
  const size_t length = static_cast<size_t>(record_length);
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* at = bytes + static_cast<size_t>(i) * length;
#if defined(__SSE2__)
    if (field_count == 5) {
      // Words 0 to 3 and 1 to 4.
      const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 4));
      if ((words_are_own_form(first) & words_are_own_form(last)) != 0xF) return i;
      continue;
    }
#endif
    for (int field = 0; field < std::min(field_count, kMaxFieldCount); ++field) {
      const uint32_t word = load_u32(at + field * kFieldSize);
      if (not_own_form(word)) return i;
    }
  }
  return count;
}

int32_t prices_encoded_as(const PriceRecord* prices, int field_count, int record_length,
                          int32_t count, const uint8_t* bytes) {
  const size_t length = static_cast<size_t>(record_length);
  if (field_count == 5) {
    for (int32_t i = 0; i < count; ++i) {
      const uint8_t* at = bytes + static_cast<size_t>(i) * length;
      const PriceRecord& price = prices[i];
#if defined(__SSE2__)
      // The usual record, whose words read back as the record, passes
      // with one test; any other is settled by its encoding.
      const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 4));
      const __m128i held_first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&price.date));
      const __m128i held_last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&price.high));
      if ((words_read_as(first, held_first) & words_read_as(last, held_last)) == 0xF) continue;
#endif
      if (!price_encodes_as(price, field_count, at)) return i;
    }
    return count;
  }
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
