#include "io/data_store.h"

#include <gtest/gtest.h>

#include "io/metastock/metastock_store.h"
#include "io/pro/pro_store.h"
#include "platform/console.h"

namespace {

TEST(DataStore, SelectsMetaStockForFormatZeroAndProFilesForFormatOne) {
  RecordingConsole console;
  auto metastock = select_data_store(0, console);
  EXPECT_NE(dynamic_cast<MspStore*>(metastock.get()), nullptr);
  auto pro = select_data_store(1, console);
  EXPECT_NE(dynamic_cast<ProStore*>(pro.get()), nullptr);
  EXPECT_EQ(select_data_store(7, console), nullptr);
  EXPECT_EQ(console.text(), "");
}

TEST(DataStore, WhatEachFormatCanHold) {
  RecordingConsole console;
  auto metastock = select_data_store(0, console);
  auto pro = select_data_store(1, console);
  // Dates are YYYMMDD counted from 1900: 821231 is 31 December 1982 and 1720916 is 16 September
  // 2072. The refused dates lie one day outside these.
  struct Case {
    float date;
    bool pro_holds;
  } dates[] = {{821231, true}, {920410, true}, {1720916, true}, {821230, false}, {1720917, false}};
  for (const Case& c : dates) {
    EXPECT_EQ(metastock->date_refusal(c.date), "") << c.date;
    EXPECT_EQ(pro->date_refusal(c.date).empty(), c.pro_holds) << c.date;
  }
  EXPECT_EQ(pro->date_refusal(821230), "a .PRO file holds dates from 821231 to 1720916");

  struct SymbolCase {
    const char* symbol;
    bool pro_accepts;
  } symbols[] = {{"BRK/A", false}, {".", false}, {"..", false}, {"..A", true}, {"IBM", true}};
  for (const SymbolCase& c : symbols) {
    EXPECT_TRUE(metastock->accepts_symbol(c.symbol)) << c.symbol;
    EXPECT_EQ(pro->accepts_symbol(c.symbol), c.pro_accepts) << c.symbol;
  }
  // One buffer serves both calls, so MetaStock, which leaves it unchanged, must go first.
  char captured[9] = "BRK/A B";
  metastock->make_storable_symbol(captured, sizeof captured);
  EXPECT_STREQ(captured, "BRK/A B");
  pro->make_storable_symbol(captured, sizeof captured);
  EXPECT_STREQ(captured, "BRK-A_B");

  EXPECT_TRUE(metastock->keeps_security_names());
  EXPECT_FALSE(pro->keeps_security_names());
}

}  // namespace
