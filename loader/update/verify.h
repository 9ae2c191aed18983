// Verification of the numeric fields of the records that enter the slot
// buffer: with the verify setting exactly 1, a field that cannot be
// computed with is reported and set to 0, so the rewritten file comes out
// repaired.
#pragma once

#include "loader/update/update_run.h"

// Fault codes and the names the messages print.
constexpr int kFaultIntOverflow = 126;
constexpr int kFaultIntDivByZero = 127;
constexpr int kFaultInvalid = 129;
constexpr int kFaultZeroDivide = 131;
constexpr int kFaultOverflow = 132;
constexpr int kFaultUnderflow = 133;
constexpr int kFaultInexact = 134;
constexpr int kFaultStackFault = 135;
constexpr int kFaultExplicitGen = 140;

// "OVERFLOW\t " for 132, ..., "UNKNOWN" for a code not in the table.
const char* fault_kind_name(int code);
// "HIGH" for 6 down to "OPEN INTEREST" for 1; "" otherwise.
const char* checked_field_name(int checked_field);

// Checks high, low, close, volume (and open, open interest for a 7-field
// security) of q when the verify setting is 1.  Always 1.
int check_quote_fields(UpdateRun& run, PriceRecord& q);

// check_quote_fields of each of count records, in order; the number of
// records before the first it changed (count when none).
int32_t check_loaded_fields(UpdateRun& run, PriceRecord* records, int32_t count);

// Reports a fault of the field under check and sets that field to 0.
void numeric_error_handler(UpdateRun& run, int code);
