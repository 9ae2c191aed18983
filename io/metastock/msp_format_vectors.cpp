// The vector forms of msp_format_vectors.h: SSE2 four words at a time,
// AVX2 eight (compiled for that processor alone and taken only where it
// has it).
#include "io/metastock/msp_format_vectors.h"

#include <algorithm>
#include <cstddef>

#include "platform/byte_order.h"

#if defined(ZAN_MSP_SSE2)
#include <emmintrin.h>
#endif
#if defined(ZAN_MSP_AVX2)
#include <immintrin.h>
#endif

namespace msp_vectors {

#if defined(ZAN_MSP_SSE2)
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

inline __m128i four_words(const void* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

}  // namespace

int32_t decode_five_fields_sse2(const uint8_t* bytes, int32_t count, PriceRecord* prices) {
  int32_t own_form = count;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* at = bytes + static_cast<size_t>(i) * kFiveFieldBytes;
    PriceRecord& price = prices[i];
    // The five fields stand in memory order, as in the file: the first
    // four words, then the last four (high, low and close twice over).
    const __m128i first = four_words(at);
    const __m128i last = four_words(at + 4);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&price.date), ieee_bits_of_mbf_words(first));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&price.high), ieee_bits_of_mbf_words(last));
    price.open = 0;
    price.open_interest = 0;
    if (own_form == count && (words_are_own_form(first) & words_are_own_form(last)) != 0xF)
      own_form = i;
  }
  return own_form;
}

int32_t five_fields_in_own_form_sse2(const uint8_t* bytes, int record_length, int32_t count) {
  const size_t length = static_cast<size_t>(record_length);
  for (int32_t i = 0; i < count; ++i) {
    // Words 0 to 3 and 1 to 4.
    const uint8_t* at = bytes + static_cast<size_t>(i) * length;
    if ((words_are_own_form(four_words(at)) & words_are_own_form(four_words(at + 4))) != 0xF)
      return i;
  }
  return count;
}

int32_t five_fields_encoded_as_sse2(const PriceRecord* prices, int record_length, int32_t count,
                                    const uint8_t* bytes) {
  const size_t length = static_cast<size_t>(record_length);
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* at = bytes + static_cast<size_t>(i) * length;
    const PriceRecord& price = prices[i];
    // The usual record, whose words read back as the record, passes with
    // one test; any other is settled by its encoding.
    if ((words_read_as(four_words(at), four_words(&price.date)) &
         words_read_as(four_words(at + 4), four_words(&price.high))) == 0xF)
      continue;
    if (!price_encodes_as(price, 5, at)) return i;
  }
  return count;
}
#endif

#if defined(ZAN_MSP_AVX2)
namespace {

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

}  // namespace

bool avx2_available() { return __builtin_cpu_supports("avx2"); }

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

}  // namespace msp_vectors
