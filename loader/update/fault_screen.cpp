#include "loader/update/fault_screen.h"

#include <bit>
#include <cfloat>

namespace fault_screen_reference {

namespace {

constexpr uint32_t kLargestPassed = 0x7E7FFFFFu;
static_assert(FLT_MAX / 4 == std::bit_cast<float>(kLargestPassed));

bool beyond(float value) { return (std::bit_cast<uint32_t>(value) & 0x7FFFFFFFu) > kLargestPassed; }

}  // namespace

bool record_may_fault(const PriceRecord& q, bool seven_fields) {
  if (seven_fields && (beyond(q.open) || beyond(q.open_interest))) return true;
  return beyond(q.high) || beyond(q.low) || beyond(q.close) || beyond(q.volume);
}

bool records_may_fault(const PriceRecord* records, int32_t count, bool seven_fields) {
  for (int32_t i = 0; i < count; ++i)
    if (fault_screen_reference::record_may_fault(records[i], seven_fields)) return true;
  return false;
}

}  // namespace fault_screen_reference

#if !defined(__SSE2__)
bool record_may_fault(const PriceRecord& q, bool seven_fields) {
  return fault_screen_reference::record_may_fault(q, seven_fields);
}

bool records_may_fault(const PriceRecord* records, int32_t count, bool seven_fields) {
  return fault_screen_reference::records_may_fault(records, count, seven_fields);
}
#endif
