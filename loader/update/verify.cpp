#include "loader/update/verify.h"

#include <cfenv>
#include <cmath>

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
constexpr const char* kFieldNames[] = {"", "OPEN INTEREST", "OPEN", "VOLUME", "CLOSE", "LOW", "HIGH"};

float& field_of(PriceRecord& q, int checked_field) {
  switch (checked_field) {
    case 6: return q.high;
    case 5: return q.low;
    case 4: return q.close;
    case 3: return q.volume;
    case 2: return q.open;
    default: return q.open_interest;
  }
}

// The fault that doubling the value twice in 32-bit arithmetic meets, read
// from the floating-point status flags; 0 when none.  An infinity or a
// not-a-number that passes the arithmetic quietly is no more usable than
// one that faults, so it is named as the overflow or invalid operation it
// stands for.
int fault_of(float value) {
  std::feclearexcept(FE_ALL_EXCEPT);
  volatile float operand = value;
  volatile float doubled = operand + operand;
  volatile float quadrupled = doubled + doubled;
  (void)quadrupled;
  const int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  if (raised & FE_INVALID) return kFaultInvalid;
  if (raised & FE_DIVBYZERO) return kFaultZeroDivide;
  if (raised & FE_OVERFLOW) return kFaultOverflow;
  if (std::isnan(value)) return kFaultInvalid;
  if (std::isinf(value)) return kFaultOverflow;
  return 0;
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
  std::fenv_t saved;
  std::fegetenv(&saved);
  run.checked_record = &q;
  const int last_field = run.current_security.field_count == 7 ? 1 : 3;
  for (run.checked_field = 6; run.checked_field >= last_field; --run.checked_field) {
    const int code = fault_of(field_of(q, run.checked_field));
    if (code != 0) numeric_error_handler(run, code);
  }
  run.checked_record = nullptr;
  run.checked_field = 0;
  std::fesetenv(&saved);
  return 1;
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
