// The extremes of a buffer of price records whose dates rise, for the
// running figures of an update: the largest high and the smallest low of
// count records, starting from the running ones, in one pass and without a
// test and a jump per record.  False when a high or a low is NaN, or when
// a date after the first known_rising records does not rise above the one
// before (the first known_rising are known to rise already).  Where the
// machine has vector instructions (rising_extremes_sse2.cpp) two records
// are taken a step; the plain form (rising_extremes.cpp) is the reference
// they must match, and stands in for them elsewhere.
#pragma once

#include <cstdint>

#include "io/data_store.h"

bool rising_extremes(const PriceRecord* slots, int32_t count, int32_t known_rising, float& high,
                     float& low);

namespace rising_extremes_reference {
bool rising_extremes(const PriceRecord* slots, int32_t count, int32_t known_rising, float& high,
                     float& low);
}  // namespace rising_extremes_reference
