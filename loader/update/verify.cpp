#include "loader/update/verify.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "loader/update/fault_screen.h"

namespace {

struct FaultKind {
  int code;
  const char* name;
};

// The names end in a tab and a blank, except the last.
// clang-format off
constexpr FaultKind kFaultKinds[] = {
    {kFaultIntOverflow, "INT OVER FLOW\t "},
    {kFaultIntDivByZero, "INT DIV BY 0\t "},
    {kFaultInvalid, "INVALID\t "},
    {kFaultZeroDivide, "ZERO DIVIDE\t "},
    {kFaultOverflow, "OVERFLOW\t "},
    {kFaultUnderflow, "UNDERFLOW\t "},
    {kFaultInexact, "INEXACT\t "},
    {kFaultStackFault, "STACKFAULT\t "},
    {kFaultExplicitGen, "EXPLICITGEN "},
};
// clang-format on

// Indexed by checked_field.
constexpr const char* kFieldNames[] = {"",      "OPEN INTEREST", "OPEN", "VOLUME",
                                       "CLOSE", "LOW",           "HIGH"};

float& field_of(PriceRecord& q, int checked_field) {
  switch (checked_field) {
    case 6:
      return q.high;
    case 5:
      return q.low;
    case 4:
      return q.close;
    case 3:
      return q.volume;
    case 2:
      return q.open;
    default:
      return q.open_interest;
  }
}

// The fault that doubling the value twice in 32-bit arithmetic meets,
// or 0.  Each doubling is exact while it stays finite, so the steps fault
// exactly when the value is not a number (an invalid operation; a quiet
// one, which the arithmetic passes without a signal, is no more usable) or
// when four times its magnitude is beyond the largest 32-bit real (an
// overflow; an infinity is one already).  Underflow and inexact results
// never fault, so nothing smaller is tested.  The values are tested
// directly: the floating-point status is never read.
int fault_of(float value) {
  if (std::isnan(value)) return kFaultInvalid;
  if (std::fabs(value) > FLT_MAX / 4) return kFaultOverflow;
  return 0;
}

// Records passed by one test of records_may_fault.
constexpr int32_t kRecordsTestedAtOnce = 32;

void check_fields(UpdateRun& run, PriceRecord& q, int last_field) {
  run.checked_record = &q;
  for (run.checked_field = 6; run.checked_field >= last_field; --run.checked_field) {
    const int code = fault_of(field_of(q, run.checked_field));
    if (code != 0) numeric_error_handler(run, code);
  }
  run.checked_record = nullptr;
  run.checked_field = 0;
}

}  // namespace

const char* fault_kind_name(int code) {
  for (const FaultKind& kind : kFaultKinds)
    if (kind.code == code) return kind.name;
  return "UNKNOWN";
}

const char* checked_field_name(int checked_field) {
  if (checked_field < 1 || checked_field > 6) return "";
  return kFieldNames[checked_field];
}

int check_quote_fields(UpdateRun& run, PriceRecord& q) {
  if (run.settings.VERIFY_MSP_FILES != 1) return 1;
  const bool seven_fields = run.current_security.field_count == 7;
  if (record_may_fault(q, seven_fields)) check_fields(run, q, seven_fields ? 1 : 3);
  return 1;
}

int32_t check_loaded_fields(UpdateRun& run, PriceRecord* records, int32_t count) {
  if (run.settings.VERIFY_MSP_FILES != 1) return count;
  const bool seven_fields = run.current_security.field_count == 7;
  int32_t unchanged = count;
  for (int32_t first = 0; first < count; first += kRecordsTestedAtOnce) {
    const int32_t end = std::min(count, first + kRecordsTestedAtOnce);
    if (!records_may_fault(records + first, end - first, seven_fields)) continue;
    for (int32_t i = first; i < end; ++i) {
      if (!record_may_fault(records[i], seven_fields)) continue;
      // A field that only may fault is checked, and counts as changed.
      check_fields(run, records[i], seven_fields ? 1 : 3);
      unchanged = std::min(unchanged, i);
    }
  }
  return unchanged;
}

void numeric_error_handler(UpdateRun& run, int code) {
  if (!run.checked_record) return;
  PriceRecord& q = *run.checked_record;
  const char* field = checked_field_name(run.checked_field);
  run.console.print("Numeric error %s(%d) occurred while processsing ticker for \n",
                    fault_kind_name(code), code);
  run.console.print("%s for date %6.0f. Field in error was %s.\n", run.current_security.symbol,
                    static_cast<double>(q.date), field);
  run.console.print("Run MSU TEST on symbol.\n");
  run.console.print("\nSetting %s field to 0\n", field);
  field_of(q, run.checked_field) = 0;
}
