#include "loader/update/fault_screen.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Field values around the edge of the screen, of both signs: the largest
// magnitude passed and the next, the infinities, NaNs, and ordinary and
// tiny values.
float edge_value(std::mt19937& random) {
  constexpr uint32_t kPatterns[] = {0x00000000u, 0x3F800000u, 0x00000001u, 0x7E7FFFFFu,
                                    0x7E800000u, 0x7F7FFFFFu, 0x7F800000u, 0x7FC00000u,
                                    0x7F800001u, 0x447A0000u, 0x7E7FFFFEu, 0x7FFFFFFFu};
  const uint32_t bits =
      kPatterns[random() % std::size(kPatterns)] | (random() % 2 ? 0x80000000u : 0);
  return std::bit_cast<float>(bits);
}

// Records whose fields are ordinary but for a few edge values in any
// field, the date included (which the screen does not look at).
std::vector<PriceRecord> records_with_edges(std::mt19937& random, int32_t count, int edges) {
  std::vector<PriceRecord> records(static_cast<size_t>(count));
  for (PriceRecord& record : records) record = {920409, 98.25f, 97, 98, 12345, 97.5f, 10};
  for (int k = 0; k < edges && count > 0; ++k) {
    PriceRecord& record = records[random() % static_cast<uint32_t>(count)];
    float* fields[] = {&record.date,   &record.high, &record.low,          &record.close,
                       &record.volume, &record.open, &record.open_interest};
    *fields[random() % std::size(fields)] = edge_value(random);
  }
  return records;
}

TEST(FaultScreen, TheVectorFormsAnswerAsThePlainReference) {
  std::mt19937 random(27);
  for (int round = 0; round < 4000; ++round) {
    const int32_t count = static_cast<int32_t>(random() % 40);
    const std::vector<PriceRecord> records =
        records_with_edges(random, count, static_cast<int>(random() % 3));
    for (bool seven_fields : {false, true}) {
      ASSERT_EQ(records_may_fault(records.data(), count, seven_fields),
                fault_screen_reference::records_may_fault(records.data(), count, seven_fields))
          << "round " << round << ", " << count << " records, seven fields " << seven_fields;
      for (int32_t i = 0; i < count; ++i)
        ASSERT_EQ(
            record_may_fault(records[static_cast<size_t>(i)], seven_fields),
            fault_screen_reference::record_may_fault(records[static_cast<size_t>(i)], seven_fields))
            << "round " << round << ", record " << i << ", seven fields " << seven_fields;
    }
  }
}

TEST(FaultScreen, TheReferencePassesOnlyMagnitudesUpToAQuarterOfTheLargestReal) {
  struct Case {
    uint32_t bits;
    bool may_fault;
  };
  const Case cases[] = {
      {0x7E7FFFFFu, false},  // FLT_MAX / 4: doubling twice stays finite
      {0x7E800000u, true},  {0xFE800000u, true},  {0x7F800000u, true},  // infinity
      {0x7FC00000u, true},                                              // NaN
      {0x00000001u, false}, {0x80000000u, false},
  };
  for (const Case& test : cases) {
    for (int field = 0; field < 6; ++field) {
      PriceRecord record{920409, 1, 1, 1, 1, 1, 1};
      float* fields[] = {&record.high,   &record.low,  &record.close,
                         &record.volume, &record.open, &record.open_interest};
      *fields[field] = std::bit_cast<float>(test.bits);
      // Open and open interest count with seven fields only.
      const bool looked_at = field < 4;
      EXPECT_EQ(fault_screen_reference::record_may_fault(record, false),
                test.may_fault && looked_at)
          << std::hex << test.bits << " in field " << field;
      EXPECT_EQ(fault_screen_reference::record_may_fault(record, true), test.may_fault)
          << std::hex << test.bits << " in field " << field;
    }
  }
}

}  // namespace
