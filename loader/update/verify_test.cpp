#include "loader/update/verify.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "loader/update/update_test_fixture.h"

namespace {

TEST(Verify, FaultKindNames) {
  EXPECT_STREQ(fault_kind_name(132), "OVERFLOW\t ");
  EXPECT_STREQ(fault_kind_name(129), "INVALID\t ");
  EXPECT_STREQ(fault_kind_name(131), "ZERO DIVIDE\t ");
  EXPECT_STREQ(fault_kind_name(140), "EXPLICITGEN ");
  EXPECT_STREQ(fault_kind_name(7), "UNKNOWN");
  EXPECT_STREQ(checked_field_name(6), "HIGH");
  EXPECT_STREQ(checked_field_name(1), "OPEN INTEREST");
}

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
  f.console.cells.clear();
  std::strcpy(f.run->current_security.symbol, "IBM");
  f.run->current_security.field_count = static_cast<uint8_t>(c.fields);
  PriceRecord q = c.record;
  EXPECT_EQ(check_quote_fields(*f.run, q), 1);
  EXPECT_EQ(std::memcmp(&q, &c.expected, sizeof q), 0);
  EXPECT_EQ(f.console.text(), c.messages);
}

const float kHuge = 3.0e38f;
const float kSignalling = std::numeric_limits<float>::signaling_NaN();
const float kInfinite = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Records, CheckFields,
    ::testing::Values(
        FieldCase{1, 5, {920409, kHuge, 1, 2, 3, 0, 0}, {920409, 0, 1, 2, 3, 0, 0},
                  "Numeric error OVERFLOW\t (132) occurred while processsing ticker for \n"
                  "IBM for date 920409. Field in error was HIGH.\nRun MSU TEST on symbol.\n"
                  "\nSetting HIGH field to 0\n"},
        // Two faults, in field order; a 5-field security's open is not checked.
        FieldCase{1, 5, {920409, 1, -kHuge, 2, kSignalling, kHuge, 0}, {920409, 1, 0, 2, 0, kHuge, 0},
                  "Numeric error OVERFLOW\t (132) occurred while processsing ticker for \n"
                  "IBM for date 920409. Field in error was LOW.\nRun MSU TEST on symbol.\n"
                  "\nSetting LOW field to 0\n"
                  "Numeric error INVALID\t (129) occurred while processsing ticker for \n"
                  "IBM for date 920409. Field in error was VOLUME.\nRun MSU TEST on symbol.\n"
                  "\nSetting VOLUME field to 0\n"},
        FieldCase{1, 7, {920409, 1, 1, 1, 1, 1, kInfinite}, {920409, 1, 1, 1, 1, 1, 0},
                  "Numeric error OVERFLOW\t (132) occurred while processsing ticker for \n"
                  "IBM for date 920409. Field in error was OPEN INTEREST.\nRun MSU TEST on symbol.\n"
                  "\nSetting OPEN INTEREST field to 0\n"},
        // Just below the limit, and the settings that check nothing.
        FieldCase{1, 7, {920409, 8.0e37f, 1, 1, 1, 1, 1}, {920409, 8.0e37f, 1, 1, 1, 1, 1}, ""},
        FieldCase{2, 5, {920409, kHuge, 1, 2, 3, 0, 0}, {920409, kHuge, 1, 2, 3, 0, 0}, ""},
        FieldCase{0, 5, {920409, kHuge, 1, 2, 3, 0, 0}, {920409, kHuge, 1, 2, 3, 0, 0}, ""}));

}  // namespace
