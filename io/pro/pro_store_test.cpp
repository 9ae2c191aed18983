#include "io/pro/pro_store.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/console.h"
#include "tests/support/pro_bytes.h"
#include "tests/support/test_files.h"

namespace {

// One 26-byte record by hand: day number, open, high, low, close, volume,
// open interest.
std::string day_record(uint16_t day, float close, float volume = 1000) {
  const float reals[6] = {close - 1, close + 1, close - 2, close, volume, 0};
  return pro::record(day, reals);
}

PriceRecord price(float date, float close) {
  PriceRecord p;
  p.date = date;
  p.open = close - 1;
  p.high = close + 1;
  p.low = close - 2;
  p.close = close;
  p.volume = 500;
  p.open_interest = 3;
  return p;
}

class ProStoreTest : public ::testing::Test {
 protected:
  TempDir dir;
  RecordingConsole console;
  ProStore store{console};

  std::string path(const std::string& name) const { return dir.file(name); }
  MasterHandle* open() { return store.open_master(dir.path().c_str()); }

  std::vector<std::string> walk(MasterHandle* m, std::vector<SecurityRecord>* records = nullptr) {
    std::vector<std::string> symbols;
    SecurityRecord security;
    while (store.next_security(m, security)) {
      symbols.push_back(security.symbol);
      if (records) records->push_back(security);
    }
    return symbols;
  }
};

TEST_F(ProStoreTest, TheWalkListsProFilesOfAnyCaseSortedByName) {
  write_file(path("MSFT.PRO"), day_record(3387, 20) + day_record(3390, 21));
  write_file(path("ibm.pro"), day_record(6210, 100));
  write_file(path("AAPL.Pro"), "");
  write_file(path("ABCDEFGH.PRO"), day_record(15805, 5));
  write_file(path("NOTES.TXT"), "x");
  write_file(path("TOOLONGNAME.PRO"), day_record(1, 1));
  write_file(path(".PRO"), day_record(1, 1));
  std::filesystem::create_directory(path("DIR.PRO"));
  ASSERT_EQ(mkfifo(path("PIPE.PRO").c_str(), 0600), 0);

  // Files are walked in the order of their names as found; each names the
  // security of its symbol in upper case.
  MasterHandle* m = open();
  ASSERT_NE(m, nullptr);
  std::vector<SecurityRecord> records;
  EXPECT_EQ(walk(m, &records), (std::vector<std::string>{"AAPL", "ABCDEFGH", "MSFT", "IBM"}));
  ASSERT_EQ(records.size(), 4u);

  // The files are read for their dates; an empty one has none.
  EXPECT_EQ(records[0].last_record, 1);
  EXPECT_EQ(records[0].first_date, 0);
  EXPECT_EQ(records[1].first_date, 1260409);
  EXPECT_EQ(records[2].first_date, 920409);
  EXPECT_EQ(records[2].last_date, 920412);
  EXPECT_EQ(records[2].last_record, 3);
  EXPECT_EQ(records[3].last_date, 1000101);
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_STREQ(records[i].name, records[i].symbol);
    EXPECT_EQ(records[i].period, 'D');
    EXPECT_EQ(records[i].field_count, 7);
    EXPECT_EQ(records[i].file_number, 0);
    EXPECT_EQ(records[i].master_offset, static_cast<int32_t>(i + 1));
  }
  EXPECT_EQ(store.listed_file_name(m, records[3]), "ibm.pro");
  EXPECT_EQ(store.listed_file_name(m, records[0]), "AAPL.Pro");

  // A rewind starts the walk again, and sees files added since.
  write_file(path("AA.PRO"), "");
  EXPECT_EQ(store.seek_master(m, 0, kSeekStart), 0);
  EXPECT_EQ(walk(m).front(), "AA");
  store.seek_master(m, 3, kSeekStart);
  EXPECT_EQ(walk(m), (std::vector<std::string>{"MSFT", "IBM"}));
  EXPECT_EQ(store.close_master(m), 0);
}

TEST_F(ProStoreTest, AnEmptyDirectoryOpensAndAMissingOneDoesNot) {
  MasterHandle* m = open();
  ASSERT_NE(m, nullptr);
  SecurityRecord security;
  EXPECT_EQ(store.next_security(m, security), 0);
  EXPECT_EQ(store.open_master(path("missing").c_str()), nullptr);
  write_file(path("plain"), "");
  EXPECT_EQ(store.open_master(path("plain").c_str()), nullptr);
}

// The first and last dates of an opened security, for files shorter and
// longer than the records read ahead from the end.
TEST_F(ProStoreTest, AnOpenedSecurityTellsItsFirstAndLastDates) {
  struct Case {
    int records;
    float last_date;
  };
  const Case cases[] = {{1, 920409}, {2, 1000101}, {64, 1000101}, {65, 1000101}, {300, 1000101}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    std::string bytes = day_record(3387, 100);
    for (int i = 1; i < c.records - 1; ++i)
      bytes += day_record(static_cast<uint16_t>(3388 + i), 100);
    if (c.records > 1) bytes += day_record(6210, 100);
    write_file(path("IBM.PRO"), bytes);
    MasterHandle* m = open();
    FileHandle* f = store.open_security(m, "IBM", 0);
    ASSERT_NE(f, nullptr);
    SecurityRecord security;
    store.get_security(f, security);
    EXPECT_EQ(security.last_record, c.records + 1);
    EXPECT_EQ(security.first_date, 920409);
    EXPECT_EQ(security.last_date, c.last_date);
    store.close_security(f);
    store.close_master(m);
  }
}

TEST_F(ProStoreTest, ASecurityReadsRecordByRecordToItsEnd) {
  // Three whole records and the start of a fourth, which counts for nothing.
  write_file(path("IBM.PRO"), day_record(3387, 100) + day_record(3388, 101) +
                                  day_record(6210, 102) + std::string(10, '\x7f'));
  MasterHandle* m = open();
  FileHandle* f = store.open_security(m, "IBM", 0);
  ASSERT_NE(f, nullptr);
  SecurityRecord security;
  store.get_security(f, security);
  EXPECT_STREQ(security.symbol, "IBM");
  EXPECT_EQ(security.last_record, 4);
  EXPECT_EQ(security.first_date, 920409);
  EXPECT_EQ(security.last_date, 1000101);

  std::vector<float> closes;
  PriceRecord p;
  while (store.read_price(f, p) == 1) closes.push_back(p.close);
  EXPECT_EQ(closes, (std::vector<float>{100, 101, 102}));
  EXPECT_EQ(store.tell_price(f), 3);

  EXPECT_EQ(store.seek_price(f, -1, kSeekEnd), 0);
  ASSERT_EQ(store.read_price(f, p), 1);
  EXPECT_EQ(p.date, 1000101);
  EXPECT_EQ(p.open, 101);
  EXPECT_EQ(p.high, 103);
  EXPECT_EQ(p.low, 100);
  EXPECT_EQ(p.volume, 1000);
  EXPECT_EQ(store.seek_price(f, -2, kSeekCurrent), 0);
  EXPECT_EQ(store.tell_price(f), 1);
  // Nothing before the first record, no gap past the end.
  EXPECT_EQ(store.seek_price(f, -2, kSeekCurrent), -1);
  EXPECT_EQ(store.seek_price(f, 1, kSeekEnd), -1);
  EXPECT_EQ(store.seek_price(f, 0, 7), -1);
  EXPECT_EQ(store.tell_price(f), 1);
  EXPECT_EQ(store.close_security(f), 0);
  // Only read: the file is as it was, partial record and all.
  EXPECT_EQ(read_file(path("IBM.PRO")).size(), 3u * 26 + 10);

  // Any case of the name is the same security; another symbol is not there.
  f = store.open_security(m, "ibm", 0);
  ASSERT_NE(f, nullptr);
  store.close_security(f);
  EXPECT_EQ(store.open_security(m, "IB", 0), nullptr);
}

TEST_F(ProStoreTest, ANewSecurityIsWrittenRecordByRecord) {
  MasterHandle* m = open();
  SecurityRecord added;
  std::strcpy(added.symbol, "BRK-A");
  std::strcpy(added.name, "BRK-A");
  added.field_count = 5;
  FileHandle* f = store.create_security(m, added);
  ASSERT_NE(f, nullptr);
  SecurityRecord security;
  store.get_security(f, security);
  EXPECT_EQ(security.last_record, 1);
  EXPECT_EQ(security.first_date, 0);

  ASSERT_EQ(store.write_price(f, price(1000229, 50)), 1);
  ASSERT_EQ(store.write_price(f, price(1260409, 51)), 1);
  store.get_security(f, security);
  EXPECT_EQ(security.last_record, 3);
  EXPECT_EQ(security.first_date, 1000229);
  EXPECT_EQ(security.last_date, 1260409);
  EXPECT_EQ(store.close_security(f), 0);

  const std::string bytes = read_file(path("BRK-A.PRO"));
  ASSERT_EQ(bytes.size(), 52u);
  EXPECT_EQ(get_u16(bytes, 0), 6269);
  EXPECT_EQ(get_u16(bytes, 26), 15805);
  const float expected[6] = {49, 51, 48, 50, 500, 3};  // open high low close volume oi
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(ieee_at(bytes, 2 + 4 * i), expected[i]) << "field " << i;
    EXPECT_EQ(ieee_at(bytes, 28 + 4 * i), expected[i] + (i < 4 ? 1 : 0)) << "field " << i;
  }
}

TEST_F(ProStoreTest, TheRecordWrittenLastEndsTheFile) {
  write_file(path("XYZ.PRO"),
             day_record(100, 1) + day_record(101, 2) + day_record(102, 3) + day_record(103, 4));
  MasterHandle* m = open();
  FileHandle* f = store.open_security(m, "XYZ", 0);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(store.seek_price(f, 1, kSeekStart), 0);
  ASSERT_EQ(store.write_price(f, price(830412, 9)), 1);
  SecurityRecord security;
  store.get_security(f, security);
  EXPECT_EQ(security.last_record, 3);
  PriceRecord p;
  EXPECT_EQ(store.read_price(f, p), 0);
  store.close_security(f);

  const std::string bytes = read_file(path("XYZ.PRO"));
  ASSERT_EQ(bytes.size(), 52u);
  EXPECT_EQ(bytes.substr(0, 26), day_record(100, 1));
  EXPECT_EQ(get_u16(bytes, 26), 102);
  EXPECT_EQ(ieee_at(bytes, 26 + 14), 9);
}

TEST_F(ProStoreTest, LongFilesReadTheSameForwardAndBackAndAfterAWrite) {
  std::string bytes;
  for (int day = 1; day <= 3000; ++day)
    bytes += day_record(static_cast<uint16_t>(day), static_cast<float>(day));
  write_file(path("LONG.PRO"), bytes);
  MasterHandle* m = open();
  FileHandle* f = store.open_security(m, "LONG", 0);
  ASSERT_NE(f, nullptr);
  PriceRecord p;
  int expected = 1;
  while (store.read_price(f, p) == 1) EXPECT_EQ(p.close, expected++);
  EXPECT_EQ(expected, 3001);
  // From the end back, one record at a time, as the update looks for its place.
  store.seek_price(f, 0, kSeekEnd);
  for (expected = 3000; store.tell_price(f) > 0; --expected) {
    store.seek_price(f, -1, kSeekCurrent);
    ASSERT_EQ(store.read_price(f, p), 1);
    ASSERT_EQ(p.close, expected);
    store.seek_price(f, -1, kSeekCurrent);
  }
  EXPECT_EQ(expected, 0);
  // A record written where records were read is what reads back.
  store.seek_price(f, 1500, kSeekStart);
  ASSERT_EQ(store.write_price(f, price(830412, 7)), 1);
  store.seek_price(f, 1499, kSeekStart);
  ASSERT_EQ(store.read_price(f, p), 1);
  EXPECT_EQ(p.close, 1500);
  ASSERT_EQ(store.read_price(f, p), 1);
  EXPECT_EQ(p.close, 7);
  EXPECT_EQ(store.read_price(f, p), 0);
  store.close_security(f);
  EXPECT_EQ(read_file(path("LONG.PRO")).size(), 1501u * 26);
}

// A rewrite that overwrites records and makes the file longer, where the
// file may not grow (RLIMIT_FSIZE at its size): the write fails part way,
// and the store puts back the records it wrote over and the file's length,
// so the file is exactly as it was and the failure says nothing changed.
TEST_F(ProStoreTest, AFailedRewriteLeavesTheFileAsItWas) {
  std::string bytes;
  for (int day = 1; day <= 10; ++day)
    bytes += day_record(static_cast<uint16_t>(day * 2), static_cast<float>(day));
  write_file(path("IBM.PRO"), bytes);
  MasterHandle* m = open();
  FileHandle* f = store.open_security(m, "IBM", 0);
  ASSERT_NE(f, nullptr);
  std::vector<PriceRecord> prices(10);
  ASSERT_EQ(store.read_prices(f, prices.data(), 10), 10);
  // Day 15 put in: records 7 to 10 rewritten, one record longer.
  prices.insert(prices.begin() + 7, price(830115, 77));
  ASSERT_EQ(store.seek_price(f, 7, kSeekStart), 0);
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limited = saved;
  limited.rlim_cur = bytes.size();
  setrlimit(RLIMIT_FSIZE, &limited);
  const int32_t written = store.write_prices(f, prices.data() + 7, 4, 0);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(written, 0);
  EXPECT_FALSE(store.take_file_left_changed());
  store.close_security(f);
  EXPECT_TRUE(read_file(path("IBM.PRO")) == bytes);
}

// Records the caller holds as read are held without being compared only
// while their day numbers are the ones their dates are written as and
// nothing has been written since: day -3387 reads as 920409, which is
// written as day 3387, so its record is not held, whatever the caller says.
TEST_F(ProStoreTest, RecordsHeldAsReadAreTrustedOnlyInTheirOwnForm) {
  write_file(path("IBM.PRO"), day_record(3386, 99) + day_record(3387, 100) +
                                  day_record(static_cast<uint16_t>(-3388), 101) +
                                  day_record(3389, 102));
  MasterHandle* m = open();
  FileHandle* f = store.open_security(m, "IBM", 0);
  ASSERT_NE(f, nullptr);
  std::vector<PriceRecord> prices(4);
  ASSERT_EQ(store.read_prices(f, prices.data(), 4), 4);
  ASSERT_EQ(prices[2].date, 920410);
  for (int as_read : {0, 2, 4}) {
    ASSERT_EQ(store.seek_price(f, 0, kSeekStart), 0);
    EXPECT_EQ(store.held_prices(f, prices.data(), 4, as_read), 2) << as_read;
  }
  ASSERT_EQ(store.seek_price(f, 3, kSeekStart), 0);
  ASSERT_EQ(store.write_price(f, prices[3]), 1);
  prices[0].close = 7;  // a caller's slip after a write: compared, not trusted
  ASSERT_EQ(store.seek_price(f, 0, kSeekStart), 0);
  EXPECT_EQ(store.held_prices(f, prices.data(), 4, 4), 0);
  store.close_security(f);
}

TEST_F(ProStoreTest, DatesAFileCannotHoldAreRefusedAndNothingIsWritten) {
  write_file(path("OLD.PRO"), day_record(1, 1));
  MasterHandle* m = open();
  FileHandle* f = store.open_security(m, "OLD", 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(store.write_price(f, price(821130, 5)), 0);
  EXPECT_EQ(store.write_price(f, price(1720917, 5)), 0);
  EXPECT_EQ(store.write_price(f, price(920231, 5)), 0);
  EXPECT_EQ(store.tell_price(f), 0);
  store.close_security(f);
  EXPECT_EQ(read_file(path("OLD.PRO")), day_record(1, 1));
  EXPECT_NE(console.text().find("ZAN - OLD: the date 821130 cannot be stored in a .PRO file "
                                "(821231 to 1720916)\r\n"),
            std::string::npos);
}

TEST_F(ProStoreTest, AnExistingFileIsNeverReplaced) {
  write_file(path("ibm.PRO"), day_record(5, 5));
  MasterHandle* m = open();
  SecurityRecord added;
  std::strcpy(added.symbol, "IBM");
  EXPECT_EQ(store.create_security(m, added), nullptr);
  EXPECT_EQ(read_file(path("ibm.PRO")), day_record(5, 5));
  EXPECT_FALSE(path_exists(path("IBM.PRO")));
  EXPECT_NE(console.text().find("ZAN - IBM not added to " + dir.path() +
                                ": its .PRO file exists already\r\n"),
            std::string::npos);
}

TEST_F(ProStoreTest, SymbolsThatAreNoFileNamesNameNoFile) {
  std::filesystem::create_directory(path("sub"));
  write_file(path("sub/X.PRO"), day_record(5, 5));
  MasterHandle* m = open();
  write_file(path("NINECHARS.PRO"), day_record(5, 5));
  EXPECT_EQ(store.open_security(m, "NINECHARS", 0), nullptr);
  for (const char* symbol : {"sub/X", "/etc", ".", "..", ""}) {
    SCOPED_TRACE(symbol);
    EXPECT_EQ(store.open_security(m, symbol, 0), nullptr);
    SecurityRecord added;
    std::strncpy(added.symbol, symbol, 8);
    EXPECT_EQ(store.create_security(m, added), nullptr);
  }
  EXPECT_NE(console.text().find("ZAN - sub/X not added to " + dir.path() +
                                ": the symbol cannot be a file name\r\n"),
            std::string::npos);
  EXPECT_EQ(read_file(path("sub/X.PRO")), day_record(5, 5));
  EXPECT_FALSE(path_exists(path("..PRO")));
}

TEST_F(ProStoreTest, EachDirectoryKeepsItsOwnFilesAndScan) {
  std::filesystem::create_directory(path("one"));
  std::filesystem::create_directory(path("two"));
  write_file(path("one/AAA.PRO"), day_record(5, 5));
  write_file(path("two/BBB.PRO"), day_record(6, 6));
  write_file(path("two/CCC.PRO"), day_record(7, 7));
  MasterHandle* one = store.open_master(path("one").c_str());
  MasterHandle* two = store.open_master(path("two").c_str());
  EXPECT_EQ(walk(one), (std::vector<std::string>{"AAA"}));
  EXPECT_EQ(walk(two), (std::vector<std::string>{"BBB", "CCC"}));
  EXPECT_EQ(store.open_security(two, "AAA", 0), nullptr);
  FileHandle* f = store.open_security(one, "AAA", 0);
  ASSERT_NE(f, nullptr);
  store.close_security(f);

  SecurityRecord added;
  std::strcpy(added.symbol, "NEW");
  f = store.create_security(one, added);
  ASSERT_NE(f, nullptr);
  store.close_security(f);
  EXPECT_TRUE(path_exists(path("one/NEW.PRO")));
  EXPECT_FALSE(path_exists(path("two/NEW.PRO")));
}

using ProStoreDeathTest = ProStoreTest;

TEST_F(ProStoreDeathTest, MisuseStopsWithTheCheckThatFailed) {
  write_file(path("A.PRO"), day_record(5, 5));
  MasterHandle* m = open();
  EXPECT_EXIT(store.seek_master(m, 0, kSeekEnd), ::testing::ExitedWithCode(3),
              "Assertion failed: direction == SEEK_SET, file cpio, line [0-9]+\n");
  EXPECT_EXIT(store.close_security(nullptr), ::testing::ExitedWithCode(3),
              "Assertion failed: cp_filep != NULL, file cpio");
  ASSERT_NE(store.open_security(m, "A", 0), nullptr);
  EXPECT_EXIT(store.open_security(m, "A", 0), ::testing::ExitedWithCode(3),
              "Assertion failed: cp_filep == NULL, file cpio");
}

}  // namespace
