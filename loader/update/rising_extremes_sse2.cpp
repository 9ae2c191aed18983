// The extremes of rising records with SSE2: high and low side by side in
// two lanes, two records a step.
#include "loader/update/rising_extremes.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

bool rising_extremes(const PriceRecord* slots, int32_t count, int32_t known_rising, float& high,
                     float& low) {
  static_assert(offsetof(PriceRecord, low) == offsetof(PriceRecord, high) + 4);
  __m128 largest = _mm_set1_ps(high);
  __m128 smallest = _mm_set1_ps(low);
  __m128 unordered = _mm_setzero_ps();
  // High and low in lanes 0 and 1.  The pair is copied out as 8 bytes: a
  // record is 28 bytes long, so every other record's pair lies off an
  // 8-byte boundary, where a double may not be read in place.
  auto fields_of = [slots](int32_t i) {
    double pair;
    std::memcpy(&pair, &slots[i].high, sizeof pair);
    return _mm_castpd_ps(_mm_set_sd(pair));
  };
  int32_t at = 0;
  for (; at + 2 <= count; at += 2) {
    const __m128 first = fields_of(at), second = fields_of(at + 1);
    largest = _mm_max_ps(largest, _mm_max_ps(first, second));
    smallest = _mm_min_ps(smallest, _mm_min_ps(first, second));
    unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(first, second));
  }
  for (; at < count; ++at) {
    const __m128 fields = fields_of(at);
    largest = _mm_max_ps(largest, fields);
    smallest = _mm_min_ps(smallest, fields);
    unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(fields, fields));
  }
  bool rising = true;
  for (int32_t i = std::clamp(known_rising, 1, std::max(count, 1)); i < count; ++i)
    rising &= slots[i].date > slots[i - 1].date;
  if (!rising || _mm_movemask_ps(unordered) != 0) return false;
  high = _mm_cvtss_f32(largest);
  low = _mm_cvtss_f32(_mm_shuffle_ps(smallest, smallest, 1));
  return true;
}
#endif
