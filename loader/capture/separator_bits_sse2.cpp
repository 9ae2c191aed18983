// The separator search with SSE2: sixteen characters compared at once.
#include "loader/capture/separator_bits.h"

#if defined(__SSE2__)
#include <emmintrin.h>

uint64_t separator_bits(const char* text, int count, char separator) {
  const __m128i wanted = _mm_set1_epi8(separator);
  const auto bits_of_16 = [&](const char* from) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
  };
  uint64_t bits = 0;
  int at = 0;
  for (; at + 16 <= count; at += 16) bits |= uint64_t{bits_of_16(text + at)} << at;
  if (at < count && count >= 16) {
    // The last 16 characters, of which those not yet seen are the top ones.
    const uint32_t last = bits_of_16(text + count - 16) >> (16 - (count - at));
    return bits | uint64_t{last} << at;
  }
  // Fewer than 16 in all: one at a time.
  for (; at < count; ++at)
    if (text[at] == separator) bits |= uint64_t{1} << at;
  return bits;
}
#endif
