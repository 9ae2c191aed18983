// The MetaStock price-record work that vector instructions speed up, in
// two forms: plain (msp_format.cpp), built everywhere and the reference,
// and with the processor's vectors (msp_format_vectors.cpp: SSE2, and
// AVX2 where the processor has it), which must give the same.  Only
// msp_format.cpp and its tests use them.
#pragma once

#include <cstdint>

#include "io/data_store.h"
#include "io/metastock/msp_format.h"

namespace msp_vectors {

constexpr int32_t kFiveFieldBytes = 5 * kFieldSize;
// Five-field records decoded a run at a time: the run's words converted
// as a flat array of words, then put in memory order.
constexpr int32_t kRecordsDecodedAtOnce = 64;

// mbf_to_float's bits of a little-endian MBF word, without a branch, so
// that a loop over many records runs without a jump per field.
inline uint32_t ieee_bits_of_mbf_word(uint32_t word) {
  const uint32_t exponent = word >> 24;
  const uint32_t bits = ((word & 0x00800000u) << 8) | ((exponent - 2) << 23) | (word & 0x007FFFFFu);
  return exponent > 2 ? bits : 0;
}

// A word that is not the form float_to_mbf writes for what it reads as.
inline bool not_own_form(uint32_t word) { return (word >> 24) <= 2 && word != 0; }

// The converted words of one run into records.
void put_five_field_records(const uint32_t* words, int32_t count, PriceRecord* prices);

// The plain forms.
// Decodes count five-field records in a row; how many of them, from the
// first on, are in their own form (records_read_back_as_read).
int32_t decode_five_fields_plain(const uint8_t* bytes, int32_t count, PriceRecord* prices);
// How many of count five-field records of record_length bytes each, from
// the first on, are in their own form.
int32_t five_fields_in_own_form_plain(const uint8_t* bytes, int record_length, int32_t count);
// How many of count five-field records, from the first on, encode_price
// would write as the bytes stand (record_length bytes each).
int32_t five_fields_encoded_as_plain(const PriceRecord* prices, int record_length, int32_t count,
                                     const uint8_t* bytes);

#if defined(__SSE2__)
#define ZAN_MSP_SSE2 1
int32_t decode_five_fields_sse2(const uint8_t* bytes, int32_t count, PriceRecord* prices);
int32_t five_fields_in_own_form_sse2(const uint8_t* bytes, int record_length, int32_t count);
int32_t five_fields_encoded_as_sse2(const PriceRecord* prices, int record_length, int32_t count,
                                    const uint8_t* bytes);
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZAN_MSP_AVX2 1
// Whether this processor has AVX2.
bool avx2_available();
int32_t decode_five_fields_avx2(const uint8_t* bytes, int32_t count, PriceRecord* prices);
#endif

}  // namespace msp_vectors
