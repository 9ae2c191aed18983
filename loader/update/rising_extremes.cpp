#include "loader/update/rising_extremes.h"

#include <algorithm>
#include <cmath>

namespace rising_extremes_reference {

bool rising_extremes(const PriceRecord* slots, int32_t count, int32_t known_rising, float& high,
                     float& low) {
  float largest = high, smallest = low;
  for (int32_t i = 0; i < count; ++i) {
    if (std::isnan(slots[i].high) || std::isnan(slots[i].low)) return false;
    if (i >= std::max(known_rising, 1) && !(slots[i].date > slots[i - 1].date)) return false;
    largest = std::max(largest, slots[i].high);
    smallest = std::min(smallest, slots[i].low);
  }
  high = largest;
  low = smallest;
  return true;
}

}  // namespace rising_extremes_reference

#if !defined(__SSE2__)
bool rising_extremes(const PriceRecord* slots, int32_t count, int32_t known_rising, float& high,
                     float& low) {
  return rising_extremes_reference::rising_extremes(slots, count, known_rising, high, low);
}
#endif
