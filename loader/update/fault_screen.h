// The quick screen ahead of the numeric check of price records: whether a
// field that the check looks at could fault, that is whether its magnitude
// lies above FLT_MAX / 4 (bits above 0x7E7FFFFF, which takes in the
// infinities and NaNs too).  Most records have none, and are passed by
// this one test instead of a test per field.
//
// The fields looked at are high, low, close and volume; with seven fields
// open and open interest too.  Where the machine has vector instructions
// (fault_screen_sse2.cpp) the screen uses them; the plain forms
// (fault_screen.cpp) are the reference they must match, and stand in for
// them elsewhere.
#pragma once

#include <cstdint>

#include "io/data_store.h"

// Whether a field of q may fault.
bool record_may_fault(const PriceRecord& q, bool seven_fields);
// Whether a field of any of count records may fault.
bool records_may_fault(const PriceRecord* records, int32_t count, bool seven_fields);

namespace fault_screen_reference {
bool record_may_fault(const PriceRecord& q, bool seven_fields);
bool records_may_fault(const PriceRecord* records, int32_t count, bool seven_fields);
}  // namespace fault_screen_reference
