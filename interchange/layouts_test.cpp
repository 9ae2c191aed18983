#include "interchange/layouts.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The conversions a scan format makes ("%%" is none).
int conversions(const char* format) {
  int count = 0;
  for (const char* p = std::strchr(format, '%'); p; p = std::strchr(p + 2, '%'))
    if (p[1] != '%') ++count;
  return count;
}

bool reads(const InterchangeLayout& layout, LayoutField field) {
  for (int i = 0; i < layout.read_count; ++i)
    if (layout.read_fields[i] == field) return true;
  return false;
}

TEST(InterchangeLayouts, EveryRowHoldsTogether) {
  int previous = -1;
  for (const InterchangeLayout& layout : interchange_layouts()) {
    SCOPED_TRACE(layout.number);
    EXPECT_GT(layout.number, previous) << "rows in order of number, each once";
    previous = layout.number;
    EXPECT_TRUE(layout.record_fields == 5 || layout.record_fields == 7);
    if (layout.readable()) {
      // Each conversion of a scan format fills one field of the row.
      EXPECT_EQ(conversions(layout.scan), layout.read_count);
      if (layout.quoted_scan) {
        EXPECT_EQ(conversions(layout.quoted_scan), layout.read_count);
      }
      EXPECT_GE(layout.accepted[0], 1);
      EXPECT_LE(layout.accepted[0], layout.read_count);
      EXPECT_LE(layout.accepted[1], layout.read_count);
      // A date read as fields has all three; a number date its number.
      const bool fields = reads(layout, LayoutField::month) && reads(layout, LayoutField::day) &&
                          reads(layout, LayoutField::year);
      EXPECT_EQ(layout.date == LayoutDate::fields, fields);
      EXPECT_EQ(layout.date == LayoutDate::number, reads(layout, LayoutField::date_number));
    } else {
      EXPECT_EQ(layout.read_count, 0);
    }
    for (int i = 0; i < layout.written_count; ++i) {
      const LayoutField field = layout.written_fields[i];
      EXPECT_NE(field, LayoutField::month) << "dates are written whole";
      EXPECT_NE(field, LayoutField::day);
      EXPECT_NE(field, LayoutField::year);
    }
  }
}

// What the loader and the setup program ask of the layouts they know; a
// layout added to the table leaves these answers as they are.
TEST(InterchangeLayouts, WhatTheLoaderAndTheSetupProgramAsk) {
  for (int number : {0, 1, 2, 3, 6, 7, 8, 9, 99}) EXPECT_TRUE(layout_readable(number)) << number;
  for (int number : {4, 5, -1, 1000}) EXPECT_FALSE(layout_readable(number)) << number;
  for (int number : {0, 1, 2, 3, 4, 9}) {
    EXPECT_TRUE(layout_writable(number)) << number;
    EXPECT_EQ(written_interchange_layout(number).number, number);
  }
  for (int number : {5, 6, 7, 8, 99, -7, 1000}) {
    EXPECT_FALSE(layout_writable(number)) << number;
    EXPECT_EQ(written_interchange_layout(number).number, 9) << number;
  }
  EXPECT_TRUE(layout_dates_from_file_name(6));
  for (int number : {0, 2, 3, 4, 5, 7, 8, 9, 99}) EXPECT_FALSE(layout_dates_from_file_name(number));
  for (int number : {1, 3, 7, 9}) EXPECT_EQ(layout_record_fields(number), 7) << number;
  for (int number : {0, 2, 4, 5, 6, 8, 99, -1}) EXPECT_EQ(layout_record_fields(number), 5);
  EXPECT_EQ(find_interchange_layout(5), nullptr);
}

}  // namespace
