#include "loader/update/verify.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "tests/support/update_test_fixture.h"

namespace {

// The tab and blank at the end of a kind name belong to it: the message puts the number directly
// after the name, as in "OVERFLOW\t (132)". A number without a name gives "UNKNOWN". Field numbers
// run against the record's order, with high at 6 and open interest at 1.
TEST(Verify, FaultKindNames) {
  EXPECT_STREQ(fault_kind_name(132), "OVERFLOW\t ");
  EXPECT_STREQ(fault_kind_name(129), "INVALID\t ");
  EXPECT_STREQ(fault_kind_name(131), "ZERO DIVIDE\t ");
  EXPECT_STREQ(fault_kind_name(140), "EXPLICITGEN ");
  EXPECT_STREQ(fault_kind_name(7), "UNKNOWN");
  EXPECT_STREQ(checked_field_name(6), "HIGH");
  EXPECT_STREQ(checked_field_name(1), "OPEN INTEREST");
}

// verify goes into VERIFY_MSP_FILES and fields into the security's field_count. messages is the
// whole console text expected, so an empty string means the check must stay silent.
struct FieldCase {
  int verify;
  int fields;
  PriceRecord record;
  PriceRecord expected;
  const char* messages;
};

class CheckFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(CheckFields, ReportsAndZeroesUnusableFields) {
  const FieldCase& c = GetParam();
  UpdateFixture f;
  f.settings.VERIFY_MSP_FILES = static_cast<short>(c.verify);
  std::string d0 = f.make_directory("d0", {});
  f.open({d0});
  // Drops anything written while the run was opened, because the text is compared whole below.
  f.console.cells.clear();
  std::strcpy(f.run->current_security.symbol, "IBM");
  f.run->current_security.field_count = static_cast<uint8_t>(c.fields);
  PriceRecord q = c.record;
  // The result is 1 in every case of the table, with or without a fault, so it does not tell
  // whether a field was zeroed.
  EXPECT_EQ(check_quote_fields(*f.run, q), 1);
  // Comparing bytes is stricter than comparing floats: the low of -3.0e38 must become +0.0, as
  // -0.0 would differ in its sign bit.
  EXPECT_EQ(std::memcmp(&q, &c.expected, sizeof q), 0);
  EXPECT_EQ(f.console.text(), c.messages);
}

// Still a finite float, as FLT_MAX is about 3.4e38, but twice this value already overflows.
const float kHuge = 3.0e38f;
const float kSignalling = std::numeric_limits<float>::signaling_NaN();
// Expected to be reported as OVERFLOW, not as INVALID.
const float kInfinite = std::numeric_limits<float>::infinity();

// The limit is a quarter of FLT_MAX, about 8.5e37. Four times 8.0e37 is 3.2e38, which still fits,
// so that record passes unchanged, while 3.0e38 is a fault.
INSTANTIATE_TEST_SUITE_P(
    Records, CheckFields,
    ::testing::Values(
        FieldCase{1,
                  5,
                  {920409, kHuge, 1, 2, 3, 0, 0},
                  {920409, 0, 1, 2, 3, 0, 0},
                  "Numeric error OVERFLOW\t (132) occurred while processsing ticker for \n"
                  "IBM for date 920409. Field in error was HIGH.\nRun MSU TEST on symbol.\n"
                  "\nSetting HIGH field to 0\n"},
        // Two faults, in field order; a 5-field security's open is not checked.
        FieldCase{1,
                  5,
                  {920409, 1, -kHuge, 2, kSignalling, kHuge, 0},
                  {920409, 1, 0, 2, 0, kHuge, 0},
                  "Numeric error OVERFLOW\t (132) occurred while processsing ticker for \n"
                  "IBM for date 920409. Field in error was LOW.\nRun MSU TEST on symbol.\n"
                  "\nSetting LOW field to 0\n"
                  "Numeric error INVALID\t (129) occurred while processsing ticker for \n"
                  "IBM for date 920409. Field in error was VOLUME.\nRun MSU TEST on symbol.\n"
                  "\nSetting VOLUME field to 0\n"},
        FieldCase{
            1,
            7,
            {920409, 1, 1, 1, 1, 1, kInfinite},
            {920409, 1, 1, 1, 1, 1, 0},
            "Numeric error OVERFLOW\t (132) occurred while processsing ticker for \n"
            "IBM for date 920409. Field in error was OPEN INTEREST.\nRun MSU TEST on symbol.\n"
            "\nSetting OPEN INTEREST field to 0\n"},
        // Just below the limit, and the settings that check nothing.
        FieldCase{1, 7, {920409, 8.0e37f, 1, 1, 1, 1, 1}, {920409, 8.0e37f, 1, 1, 1, 1, 1}, ""},
        FieldCase{2, 5, {920409, kHuge, 1, 2, 3, 0, 0}, {920409, kHuge, 1, 2, 3, 0, 0}, ""},
        FieldCase{0, 5, {920409, kHuge, 1, 2, 3, 0, 0}, {920409, kHuge, 1, 2, 3, 0, 0}, ""}));

// The faults are found by testing the values; the arithmetic that the
// check stands for, watched through the floating-point status, is the
// reference: the same values fault, with the same kind, at every limit.
int fault_by_arithmetic(float value) {
  // The status flags are sticky, so one left by earlier arithmetic would be counted against this
  // value.
  std::feclearexcept(FE_ALL_EXCEPT);
  // volatile makes the additions happen at run time. Folded or dropped by the compiler, they would
  // raise no flags.
  volatile float operand = value;
  volatile float doubled = operand + operand;
  volatile float quadrupled = doubled + doubled;
  (void)quadrupled;
  const int raised = std::fetestexcept(FE_INVALID | FE_OVERFLOW);
  // A quiet NaN passes through additions without raising a flag, so it needs the isnan test.
  if ((raised & FE_INVALID) || std::isnan(value)) return kFaultInvalid;
  // Infinity plus infinity is exact and raises nothing, so isinf has to catch it.
  if ((raised & FE_OVERFLOW) || std::isinf(value)) return kFaultOverflow;
  return 0;
}

TEST(Verify, FaultsAtTheLimitsOfTheArithmetic) {
  // Dividing by four is exact here, so four times quarter is FLT_MAX itself and no fault. The next
  // float up is 2^126, and four times that is 2^128, which overflows.
  const float quarter = FLT_MAX / 4;
  // FLT_MIN / 8 is a denormal: tiny values must pass untouched, since only invalid and overflow
  // count as faults.
  const float values[] = {0.0f,
                          -0.0f,
                          1.0f,
                          FLT_MIN,
                          FLT_MIN / 8,
                          -FLT_MIN / 8,
                          8.0e37f,
                          quarter,
                          -quarter,
                          std::nextafter(quarter, FLT_MAX),
                          -std::nextafter(quarter, FLT_MAX),
                          std::nextafter(quarter, 0.0f),
                          FLT_MAX / 2,
                          FLT_MAX,
                          -FLT_MAX,
                          kInfinite,
                          -kInfinite,
                          std::numeric_limits<float>::quiet_NaN(),
                          kSignalling,
                          -kSignalling};
  for (float value : values) {
    // A fresh fixture for each value keeps text and state of one round out of the next.
    UpdateFixture f;
    f.settings.VERIFY_MSP_FILES = 1;
    std::string d0 = f.make_directory("d0", {});
    f.open({d0});
    f.console.cells.clear();
    std::strcpy(f.run->current_security.symbol, "IBM");
    f.run->current_security.field_count = 5;
    // Only high holds the tested value. The other fields are 0 or 1, so a message can only come
    // from high.
    PriceRecord q{920409, value, 1, 1, 1, 0, 0};
    check_quote_fields(*f.run, q);
    const int expected = fault_by_arithmetic(value);
    const std::string text = f.console.text();
    if (expected == 0) {
      EXPECT_EQ(text, "") << value;
      // Compared as bytes so that -0.0 has to keep its sign; == would take it for 0.0.
      EXPECT_EQ(std::memcmp(&q.high, &value, sizeof value), 0) << value;
    } else {
      // Position 0 means the fault message is the first thing written. No blank is added before
      // "(", as the kind name brings its own.
      EXPECT_EQ(text.find(std::string("Numeric error ") + fault_kind_name(expected) + "(" +
                          std::to_string(expected) + ")"),
                0u)
          << value << text;
      EXPECT_EQ(q.high, 0.0f) << value;
    }
  }
}

}  // namespace
