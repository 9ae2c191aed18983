#include "io/metastock/xmaster.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "io/metastock/metastock_store.h"
#include "platform/console.h"
#include "tests/support/msp_extended_bytes.h"

namespace {

using msp::day;

// A full MASTER (255 securities, no data files needed), its EMASTER, and an
// XMASTER of two seven-field securities with their F<n>.MWD files.
class XmasterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master = msp::master_header(255, 255);
    emaster = msx::emaster_header(255, 255);
    for (int n = 1; n <= 255; ++n) {
      master += msp::master_record(n, "M" + std::to_string(n), "NAME", 7, 1260401, 1260402);
      emaster += msx::emaster_record(n, "M" + std::to_string(n), "NAME", 7, 1260401, 1260402);
    }
    xmaster = msx::xmaster_header(2, 258) +
              msx::xmaster_record(256, "XA", "EXTRA A", 7, 1260401, 1260402) +
              msx::xmaster_record(257, "XB", "EXTRA B", 7, 1260401, 1260402);
    write_file(dir.file("Master"), master);
    write_file(dir.file("Emaster"), emaster);
    write_file(dir.file("Xmaster"), xmaster);
    mwd = msp::data_file({day(1260401, 10, 100), day(1260402, 11, 110)}, 7);
    write_file(dir.file("F256.MWD"), mwd);
    write_file(dir.file("F257.MWD"), mwd);
  }
  MasterHandle* open() { return store.open_master(dir.path().c_str()); }
  FileHandle* add(MasterHandle* m, const char* symbol) {
    SecurityRecord s;
    std::strcpy(s.symbol, symbol);
    std::strcpy(s.name, "NEW ONE");
    s.field_count = 7;
    s.master_flag = ' ';
    s.first_date = s.last_date = 1260405;
    return store.create_security(m, s);
  }
  std::string file(const char* name) { return read_file(dir.file(name)); }

  TempDir dir;
  RecordingConsole console;
  MspStore store{console};
  std::string master, emaster, xmaster, mwd;
};

TEST_F(XmasterTest, TheWalkGoesOnIntoXmasterAndItsSecuritiesOpen) {
  MasterHandle* m = open();
  ASSERT_NE(m, nullptr);
  SecurityRecord s;
  int count = 0;
  while (store.next_security(m, s) && s.file_number < 256) ++count;
  EXPECT_EQ(count, 255);
  EXPECT_STREQ(s.symbol, "XA");
  EXPECT_STREQ(s.name, "EXTRA A");
  EXPECT_EQ(s.file_number, 256);
  EXPECT_EQ(s.field_count, 7);
  EXPECT_EQ(s.first_date, 1260401.0f);
  EXPECT_EQ(s.last_date, 1260402.0f);
  EXPECT_EQ(s.master_index, 256);
  EXPECT_EQ(store.listed_file_name(m, s), "F256.MWD");
  ASSERT_NE(store.next_security(m, s), 0);
  EXPECT_STREQ(s.symbol, "XB");
  const int32_t hint = s.master_offset;
  EXPECT_EQ(hint, 0x40000000 | 300);
  EXPECT_EQ(store.next_security(m, s), 0);

  // Found by its hint, by no hint, and by a hint gone stale.
  for (int32_t tried : {hint, 0, 53 * 3, 0x40000000 | 150}) {
    FileHandle* f = store.open_security(m, "XB", tried);
    ASSERT_NE(f, nullptr) << tried;
    SecurityRecord held;
    store.get_security(f, held);
    EXPECT_EQ(held.file_number, 257);
    EXPECT_EQ(held.master_offset, hint);
    EXPECT_EQ(held.last_record, 3);
    PriceRecord price;
    ASSERT_EQ(store.read_price(f, price), 1);
    EXPECT_EQ(price.date, 1260401.0f);
    EXPECT_EQ(price.close, 10.0f);
    store.close_security(f);
  }
  EXPECT_EQ(store.open_security(m, "XC", 0), nullptr);
  store.close_master(m);
  EXPECT_EQ(console.text(), "");
}

TEST_F(XmasterTest, WritesGoToTheMwdFileAndTheXmasterDates) {
  MasterHandle* m = open();
  FileHandle* f = store.open_security(m, "XB", 0);
  ASSERT_NE(f, nullptr);
  PriceRecord price;
  price.date = 1260403;
  price.high = 13;
  ASSERT_EQ(store.seek_price(f, 0, kSeekEnd), 0);
  ASSERT_EQ(store.write_price(f, price), 28);
  store.close_security(f);
  store.close_master(m);

  std::vector<msp::Day> days = msp::read_days(file("F257.MWD"), 7);
  ASSERT_EQ(days.size(), 3u);
  EXPECT_EQ(days[2].date, 1260403.0f);
  EXPECT_EQ(days[2].high, 13.0f);
  put_u32(xmaster, 2 * 150 + 116, 20260403);
  EXPECT_EQ(msx::differences(xmaster, file("Xmaster")), "");
  EXPECT_EQ(file("Master"), master);
  EXPECT_EQ(file("Emaster"), emaster);
  EXPECT_EQ(file("F256.MWD"), mwd);
}

TEST_F(XmasterTest, ANewSecurityGoesIntoXmasterOnceMasterIsFull) {
  MasterHandle* m = open();
  FileHandle* f = add(m, "NEWX");
  ASSERT_NE(f, nullptr);
  SecurityRecord held;
  store.get_security(f, held);
  EXPECT_EQ(held.file_number, 258);
  EXPECT_EQ(held.master_offset, 0x40000000 | 450);
  PriceRecord price;
  price.date = 1260406;
  ASSERT_EQ(store.write_price(f, price), 28);
  store.close_security(f);
  EXPECT_NE(store.open_security(m, "NEWX", held.master_offset), nullptr);
  store.close_master(m);

  std::string expected = msx::xmaster_header(3, 259) + xmaster.substr(150) +
                         msx::xmaster_record(258, "NEWX", "NEW ONE", 7, 1260406, 1260406);
  expected.replace(3 * 150 + 80, 8, std::string(8, '\0'));  // nothing to copy there
  EXPECT_EQ(msx::differences(expected, file("Xmaster")), "");
  EXPECT_EQ(msp::read_days(file("F258.MWD"), 7).size(), 1u);
  EXPECT_EQ(get_u16(file("F258.MWD"), 2), 2);
  EXPECT_FALSE(path_exists(dir.file("F258.DOP")));
  EXPECT_EQ(file("Master"), master);
  EXPECT_EQ(file("Emaster"), emaster);
  EXPECT_EQ(console.text(), "");
}

TEST_F(XmasterTest, AnEmasterDirectoryGetsAnXmasterWhenMasterIsFull) {
  for (const char* name : {"Xmaster", "F256.MWD", "F257.MWD"})
    std::filesystem::remove(dir.file(name));
  MasterHandle* m = open();
  FileHandle* f = add(m, "NEWX");
  ASSERT_NE(f, nullptr);
  store.close_security(f);
  store.close_master(m);
  std::string expected(150, '\0');
  expected.replace(0, 4, "\x5D\xFE\x58\x4D");
  expected.replace(6, 4, msx::kStamp);
  put_u16(expected, 10, 1);
  put_u16(expected, 14, 1);
  put_u16(expected, 18, 257);
  std::string record = msx::xmaster_record(256, "NEWX", "NEW ONE", 7, 1260405, 1260405);
  record.replace(80, 8, std::string(8, '\0'));
  EXPECT_EQ(msx::differences(expected + record, file("XMASTER")), "");
  EXPECT_EQ(get_u16(file("F256.MWD"), 2), 1);
}

// An XMASTER that a creation stopped before its header was whole (no
// bytes, or the first bytes of that header) holds nothing: the first
// addition makes it whole in its place, under its own spelling.  Beside a
// data file of its numbers it may have held securities: it is told, left
// as it is, and the addition is refused as a failure.
TEST_F(XmasterTest, AnUnfinishedXmasterIsMadeWholeWhenNothingCanBeLost) {
  std::string header(150, '\0');
  header.replace(0, 4, "\x5D\xFE\x58\x4D");
  header.replace(6, 4, msx::kStamp);
  put_u16(header, 18, 256);
  std::string whole = header;
  put_u16(whole, 10, 1);
  put_u16(whole, 14, 1);
  put_u16(whole, 18, 257);
  std::string record = msx::xmaster_record(256, "NEWX", "NEW ONE", 7, 1260405, 1260405);
  record.replace(80, 8, std::string(8, '\0'));
  whole += record;
  struct Case {
    const char* what;
    std::string bytes;
    const char* beside;  // a data file of XMASTER's numbers, or nullptr
    bool completed;
  };
  const Case cases[] = {
      {"empty", "", nullptr, true},
      {"header begun", header.substr(0, 40), nullptr, true},
      {"header all but whole", header.substr(0, 149), nullptr, true},
      {"empty beside a data file", "", "f300.mwd", false},
      {"other bytes", std::string(40, '\x01'), nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"Xmaster", "F256.MWD", "F257.MWD", "f300.mwd"})
      std::filesystem::remove(dir.file(name));
    write_file(dir.file("Xmaster"), c.bytes);
    if (c.beside) write_file(dir.file(c.beside), mwd);
    console.cells.clear();
    MasterHandle* m = open();
    ASSERT_NE(m, nullptr);
    FileHandle* f = add(m, "NEWX");
    if (c.completed) {
      ASSERT_NE(f, nullptr);
      store.close_security(f);
      store.close_master(m);
      EXPECT_FALSE(store.take_refusal());
      EXPECT_EQ(console.text(), "");
      EXPECT_EQ(msx::differences(whole, file("Xmaster")), "");
      EXPECT_FALSE(path_exists(dir.file("XMASTER")));
      EXPECT_FALSE(path_exists(dir.file("Xmaster.zannew")));
      EXPECT_EQ(get_u16(file("F256.MWD"), 2), 1);
      continue;
    }
    EXPECT_EQ(f, nullptr);
    store.close_master(m);
    EXPECT_TRUE(store.take_refusal());
    EXPECT_EQ(console.text(), "ZAN - " + dir.file("Xmaster") +
                                  " is left alone (it lacks the XMASTER mark): its securities are "
                                  "not updated\r\n"
                                  "ZAN - NEWX not added to " +
                                  dir.path() + ": MASTER holds 255 securities\r\n");
    EXPECT_EQ(file("Xmaster"), c.bytes);
    EXPECT_FALSE(path_exists(dir.file("F256.MWD")));
  }
  EXPECT_EQ(file("Master"), master);
  EXPECT_EQ(file("Emaster"), emaster);
}

// An unfinished XMASTER that cannot be made whole (a directory stands in
// the way of the name it is written under) is told by its own spelling,
// left as it is, and the failed write noted.
TEST_F(XmasterTest, AnUnfinishedXmasterThatCannotBeMadeWholeIsToldByItsName) {
  for (const char* name : {"F256.MWD", "F257.MWD"}) std::filesystem::remove(dir.file(name));
  write_file(dir.file("Xmaster"), "");
  std::filesystem::create_directory(dir.file("Xmaster.zannew"));
  MasterHandle* m = open();
  EXPECT_EQ(add(m, "NEWX"), nullptr);
  EXPECT_NE(store.take_write_failure(), 0);
  store.close_master(m);
  EXPECT_EQ(console.text(), "ZAN - Unable to create " + dir.file("Xmaster") + "\r\n");
  EXPECT_EQ(file("Xmaster"), "");
  EXPECT_FALSE(path_exists(dir.file("XMASTER")));
  EXPECT_FALSE(path_exists(dir.file("F256.MWD")));
}

// Two XMASTER securities on one F<n>.MWD are never opened, as in MASTER.
TEST_F(XmasterTest, SecuritiesThatShareAnMwdFileAreNeverOpened) {
  xmaster = msx::xmaster_header(2, 258) +
            msx::xmaster_record(256, "XA", "EXTRA A", 7, 1260401, 1260402) +
            msx::xmaster_record(256, "XB", "EXTRA B", 7, 1260401, 1260402);
  write_file(dir.file("Xmaster"), xmaster);
  MasterHandle* m = open();
  for (const char* symbol : {"XA", "XB"}) {
    EXPECT_EQ(store.open_security(m, symbol, 0), nullptr) << symbol;
    EXPECT_TRUE(store.take_refusal()) << symbol;
  }
  store.close_master(m);
  EXPECT_EQ(console.text(), "ZAN - " + dir.file("F256.MWD") +
                                " is named by more than one security (XA, XB): they are not "
                                "updated\r\n");
  EXPECT_EQ(file("F256.MWD"), mwd);
  EXPECT_EQ(file("Xmaster"), xmaster);
}

// Data files an addition that never reached XMASTER's header left behind:
// an empty one is taken again, one with records is kept and passed over.
TEST_F(XmasterTest, LeftoverDataFilesAreReusedOnlyWhenEmpty) {
  write_file(dir.file("F258.MWD"), msp::data_file({}, 7));
  write_file(dir.file("f259.mwd"), mwd);
  MasterHandle* m = open();
  FileHandle* f = add(m, "NEWX");
  ASSERT_NE(f, nullptr);
  SecurityRecord held;
  store.get_security(f, held);
  EXPECT_EQ(held.file_number, 258);
  store.close_security(f);
  f = add(m, "NEWY");
  ASSERT_NE(f, nullptr);
  store.get_security(f, held);
  EXPECT_EQ(held.file_number, 260);
  store.close_security(f);
  store.close_master(m);
  EXPECT_EQ(file("f259.mwd"), mwd);
  EXPECT_EQ(get_u16(file("Xmaster"), 18), 261);
}

// A FIFO in the place of a free number's data file is no leftover: it is
// never opened so as to wait for a writer, and the number is passed over.
TEST_F(XmasterTest, AFifoInTheWayOfANumberIsPassedOverWithoutWaiting) {
  ASSERT_EQ(mkfifo(dir.file("F258.MWD").c_str(), 0600), 0);
  alarm(10);  // a blocking open would end the test program here
  MasterHandle* m = open();
  FileHandle* f = add(m, "NEWX");
  alarm(0);
  ASSERT_NE(f, nullptr);
  SecurityRecord held;
  store.get_security(f, held);
  EXPECT_EQ(held.file_number, 259);
  store.close_security(f);
  store.close_master(m);
}

// XMASTER files that cannot be trusted: said once, left as they are, their
// securities left out, and a full MASTER takes no more.
TEST_F(XmasterTest, ADamagedXmasterIsToldOnceAndLeftAlone) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  std::string unmarked = xmaster;
  unmarked[1] = '\0';
  std::string counts = xmaster;
  put_u16(counts, 14, 3);
  const Case cases[] = {
      {"mark", unmarked, "it lacks the XMASTER mark"},
      {"counts", counts, "its two record counts differ"},
      {"short", xmaster.substr(0, 300), "it holds fewer records than it counts"},
  };
  for (const Case& c : cases) {
    write_file(dir.file("Xmaster"), c.bytes);
    const size_t told = console.text().size();
    MasterHandle* m = open();
    ASSERT_NE(m, nullptr) << c.what;
    MasterHandle* again = open();
    SecurityRecord s;
    int count = 0;
    while (store.next_security(m, s)) ++count;
    EXPECT_EQ(count, 255) << c.what;
    EXPECT_EQ(store.open_security(m, "XA", 0), nullptr) << c.what;
    EXPECT_EQ(add(m, "NEWX"), nullptr) << c.what;
    // Its quotes are kept out for what the directory holds: a failed run.
    EXPECT_TRUE(store.take_refusal()) << c.what;
    store.close_master(again);
    store.close_master(m);
    EXPECT_EQ(file("Xmaster"), c.bytes) << c.what;
    EXPECT_EQ(console.text().substr(told), "ZAN - " + dir.file("Xmaster") + " is left alone (" +
                                               c.reason +
                                               "): its securities are not updated\r\n"
                                               "ZAN - NEWX not added to " +
                                               dir.path() + ": MASTER holds 255 securities\r\n")
        << c.what;
  }
  EXPECT_EQ(file("Master"), master);
  EXPECT_EQ(file("Emaster"), emaster);
}

TEST(XmasterFormat, DatesConvertBetweenTheTwoForms) {
  EXPECT_EQ(yyyymmdd_of(1260409), 20260409u);
  EXPECT_EQ(yyyymmdd_of(920409), 19920409u);
  EXPECT_EQ(yyyymmdd_of(0), 0u);
  EXPECT_EQ(yyyymmdd_of(-5), 0u);
  EXPECT_EQ(date_of_yyyymmdd(20260409), 1260409.0f);
  EXPECT_EQ(date_of_yyyymmdd(0), 0.0f);
  EXPECT_EQ(field_count_of_bits(0x7F), 7);
  EXPECT_EQ(field_count_of_bits(0x1F), 5);
  EXPECT_EQ(data_file_name(255), "F255.DAT");
  EXPECT_EQ(data_file_name(256), "F256.MWD");
}

}  // namespace
