// The fault screen with SSE2: four fields that stand side by side in a
// record tested at once.
#include "loader/update/fault_screen.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstddef>

namespace {

constexpr int kLargestPassed = 0x7E7FFFFF;

static_assert(offsetof(PriceRecord, volume) == offsetof(PriceRecord, high) + 12,
              "high, low, close and volume stand side by side");
static_assert(offsetof(PriceRecord, open_interest) == offsetof(PriceRecord, close) + 12,
              "close, volume, open and open interest stand side by side");

__m128i four_fields(const float& first) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&first));
}

}  // namespace

bool record_may_fault(const PriceRecord& q, bool seven_fields) {
  const __m128i magnitude_mask = _mm_set1_epi32(0x7FFFFFFF);
  const __m128i largest = _mm_set1_epi32(kLargestPassed);
  __m128i above = _mm_cmpgt_epi32(_mm_and_si128(four_fields(q.high), magnitude_mask), largest);
  if (seven_fields)
    above = _mm_or_si128(
        above, _mm_cmpgt_epi32(_mm_and_si128(four_fields(q.close), magnitude_mask), largest));
  return _mm_movemask_epi8(above) != 0;
}

// The magnitudes of the fields gathered, without a test per record: a
// magnitude above FLT_MAX / 4 carries into the top bit when 0x01800000 is
// added to it.
bool records_may_fault(const PriceRecord* records, int32_t count, bool seven_fields) {
  const __m128i magnitude_mask = _mm_set1_epi32(0x7FFFFFFF);
  const __m128i carry = _mm_set1_epi32(0x01800000);
  __m128i beyond = _mm_setzero_si128();
  auto gather = [&](const float& first) {
    return _mm_add_epi32(_mm_and_si128(four_fields(first), magnitude_mask), carry);
  };
  int32_t i = 0;
  for (; i + 4 <= count; i += 4)
    beyond = _mm_or_si128(
        beyond,
        _mm_or_si128(_mm_or_si128(gather(records[i].high), gather(records[i + 1].high)),
                     _mm_or_si128(gather(records[i + 2].high), gather(records[i + 3].high))));
  for (; i < count; ++i) beyond = _mm_or_si128(beyond, gather(records[i].high));
  if (seven_fields)
    for (int32_t k = 0; k < count; ++k) beyond = _mm_or_si128(beyond, gather(records[k].close));
  return _mm_movemask_ps(_mm_castsi128_ps(beyond)) != 0;
}
#endif
