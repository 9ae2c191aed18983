#include "io/metastock/metastock_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/console.h"
#include "tests/support/msp_bytes.h"
#include "tests/support/test_files.h"

namespace {

// MBF bytes of the values the fixtures use, worked out by hand.
const std::string k920409("\x90\xB5\x60\x94", 4);
const std::string k920410("\xA0\xB5\x60\x94", 4);
const std::string k920413("\xD0\xB5\x60\x94", 4);
const std::string k1260409("\xC8\xDB\x19\x95", 4);
const std::string k100("\x00\x00\x48\x87", 4);
const std::string k101_5("\x00\x00\x4B\x87", 4);
const std::string k99_25("\x00\x80\x46\x87", 4);
const std::string k12345("\x00\xE4\x40\x8E", 4);
const std::string k1("\x00\x00\x00\x81", 4);
const std::string k25("\x00\x00\x48\x85", 4);
const std::string k7("\x00\x00\x60\x83", 4);
const std::string kZero(4, '\0');

// The header's last byte is set so that a test sees it carried through.
std::string master_header(int count, int highest) {
  return msp::master_header(count, highest, '\x87');
}

struct Entry {
  int file_number;
  std::string name;
  std::string symbol;
  char period = 'D';
  int fields = 7;
  std::string first = k920409;
  std::string last = k920413;
  int length = -1;  // record length; -1: 4 x fields
};

// Byte 1 and bytes 44..50 are set, as real MASTER files have them.
std::string master_record(const Entry& e) {
  return msp::master_record(msp::MasterFields{e.file_number, e.name, e.symbol, e.period, e.fields,
                                              e.first, e.last, e.length, '\x65', ' '});
}

std::string master_file(const std::vector<Entry>& entries, int highest) {
  std::string bytes = master_header(static_cast<int>(entries.size()), highest);
  for (const Entry& e : entries) bytes += master_record(e);
  return bytes;
}

std::string data_file(int fields, int last_record,
                      const std::vector<std::vector<std::string>>& rows) {
  return msp::data_file_records(fields, last_record, rows);
}

class MspioTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir.file(name); }
  MasterHandle* open() { return store.open_master(dir.path().c_str()); }

  TempDir dir;
  RecordingConsole console;
  MspStore store{console};
};

using MspioDeathTest = MspioTest;

TEST_F(MspioTest, WalkSkipsDeletedEntriesAndNamesBlankSymbols) {
  std::vector<Entry> entries = {
      {1, "INTL BUS MACH", "IBM"},
      {2, "OLD ENTRY", "OLD", 'd'},
      {3, std::string(1, '\0') + "NUL NAME", "NUL"},
      {4, "GENERAL MOTORS CO", "", 'D', 5, k920410, k1260409},
      {5, "DELETED LAST", "DEL", '*'},
  };
  write_file(path("master"), master_file(entries, 5));  // found in any case
  MasterHandle* m = open();
  ASSERT_NE(m, nullptr);

  struct Expected {
    const char* symbol;
    const char* name;
    int file_number, fields, offset, index;
    float first, last;
  };
  const Expected expected[] = {
      {"IBM", "INTL BUS MACH", 1, 7, 53, 1, 920409, 920413},
      {"NUL", "", 3, 7, 159, 3, 920409, 920413},
      {"GENERAL", "GENERAL MOTORS C", 4, 5, 212, 4, 920410, 1260409},
  };
  SecurityRecord s;
  for (const Expected& e : expected) {
    ASSERT_NE(store.next_security(m, s), 0) << e.symbol;
    EXPECT_STREQ(s.symbol, e.symbol);
    EXPECT_STREQ(s.name, e.name);
    EXPECT_EQ(s.file_number, e.file_number);
    EXPECT_EQ(s.field_count, e.fields);
    EXPECT_EQ(s.master_offset, e.offset);
    EXPECT_EQ(s.master_index, e.index);
    EXPECT_EQ(s.first_date, e.first);
    EXPECT_EQ(s.last_date, e.last);
    EXPECT_EQ(s.period, 'D');
    EXPECT_EQ(s.master_flag, ' ');
    EXPECT_EQ(s.last_record, 0);
    EXPECT_EQ(s.master, m);
  }
  EXPECT_EQ(store.next_security(m, s), 0);  // the deleted last entry ends the walk

  // The search goes on past the name that starts with NUL, as the walk does.
  write_file(path("F1.DAT"), data_file(7, 1, {}));
  write_file(path("F4.DAT"), data_file(5, 1, {}));
  FileHandle* ibm = store.open_security(m, "IBM", 0);
  ASSERT_NE(ibm, nullptr);
  store.close_security(ibm);
  FileHandle* general = store.open_security(m, "GENERAL", 0);
  ASSERT_NE(general, nullptr);
  store.get_security(general, s);
  EXPECT_EQ(s.file_number, 4);
  store.close_security(general);
  EXPECT_EQ(store.open_security(m, "ibm", 0), nullptr);  // case matters
  EXPECT_EQ(store.open_security(m, "OLD", 0), nullptr);  // deleted
  EXPECT_EQ(store.close_master(m), 0);
}

TEST_F(MspioTest, SymbolsLongerThanEightCharactersAreWalkedWholeAndNeverFound) {
  std::string master = master_header(3, 3);
  std::string ten = master_record({1, "LONG TEN", "ASRLONGS"});
  ten.replace(44, 2, "YM");
  std::string fourteen = master_record({2, "LONG FOURTEEN", "ABCDEFGH"});
  fourteen.replace(44, 6, "IJKLMN");
  write_file(path("MASTER"), master + ten + fourteen + master_record({3, "EIGHT", "ASRLONGS"}));
  for (int n = 1; n <= 3; ++n)
    write_file(path("F" + std::to_string(n) + ".DAT"), data_file(7, 1, {}));
  MasterHandle* m = open();
  ASSERT_NE(m, nullptr);
  SecurityRecord s;
  ASSERT_NE(store.next_security(m, s), 0);
  EXPECT_STREQ(s.symbol, "ASRLONGS");
  EXPECT_STREQ(s.long_symbol, "ASRLONGSYM");
  ASSERT_NE(store.next_security(m, s), 0);
  EXPECT_STREQ(s.long_symbol, "ABCDEFGHIJKLMN");
  ASSERT_NE(store.next_security(m, s), 0);
  EXPECT_STREQ(s.long_symbol, "");
  // The search for the 8 characters finds the security of exactly those.
  FileHandle* f = store.open_security(m, "ASRLONGS", 0);
  ASSERT_NE(f, nullptr);
  store.get_security(f, s);
  EXPECT_EQ(s.file_number, 3);
  store.close_security(f);
  EXPECT_EQ(store.open_security(m, "ABCDEFGH", 0), nullptr);
  EXPECT_EQ(store.close_master(m), 0);
}

TEST_F(MspioTest, DataFilesAreKnownByTheirNumbersOnly) {
  write_file(path("MASTER"), master_header(0, 0));
  for (const char* name :
       {"F1.DAT", "f7.dat", "F01.DAT", "F0.DAT", "F256.DAT", "F3.DATX", "F2.DOP"})
    write_file(path(name), "x");
  MasterHandle* m = open();
  ASSERT_NE(m, nullptr);
  DataFileSet present = store.present_data_files(m);
  EXPECT_EQ(present.count(), 2u);
  EXPECT_TRUE(present[1] && present[7]);
  EXPECT_TRUE(store.remove_data_file(m, 7));
  EXPECT_FALSE(path_exists(path("f7.dat")));
  EXPECT_FALSE(store.remove_data_file(m, 2));  // only its F2.DOP is there
  EXPECT_TRUE(path_exists(path("F01.DAT")));
  EXPECT_EQ(store.present_data_files(m).count(), 1u);
  EXPECT_EQ(store.close_master(m), 0);
}

TEST_F(MspioTest, SeeksTheWalkWithEachOrigin) {
  write_file(path("MASTER"), master_file({{1, "A", "A"}, {2, "B", "B"}, {3, "C", "C"}}, 3));
  MasterHandle* m = open();
  ASSERT_NE(m, nullptr);
  SecurityRecord s;
  EXPECT_EQ(store.seek_master(m, 0, kSeekEnd), 3 * 53);  // the last record
  ASSERT_TRUE(store.next_security(m, s));
  EXPECT_STREQ(s.symbol, "C");
  EXPECT_EQ(store.seek_master(m, -2, kSeekCurrent), 2 * 53);
  ASSERT_TRUE(store.next_security(m, s));
  EXPECT_STREQ(s.symbol, "B");
  EXPECT_EQ(store.seek_master(m, 0, kSeekStart), 53);
  ASSERT_TRUE(store.next_security(m, s));
  EXPECT_STREQ(s.symbol, "A");
  // A search between two steps does not move the walk.
  write_file(path("F3.DAT"), data_file(7, 1, {}));
  FileHandle* c = store.open_security(m, "C", 0);
  ASSERT_NE(c, nullptr);
  store.close_security(c);
  ASSERT_TRUE(store.next_security(m, s));
  EXPECT_STREQ(s.symbol, "B");
  // A position before the first record is refused and changes nothing.
  EXPECT_EQ(store.seek_master(m, -5, kSeekCurrent), -1);
  ASSERT_TRUE(store.next_security(m, s));
  EXPECT_STREQ(s.symbol, "C");
  store.close_master(m);
}

TEST_F(MspioTest, CountsAreCutToTheRecordsInTheFile) {
  std::string bytes = master_file({{1, "A", "A"}, {2, "B", "B"}}, 2);
  put_u16(bytes, 0, 40);          // the header claims 40 records
  bytes += std::string(20, 'x');  // and a torn record follows
  write_file(path("MASTER"), bytes);
  MasterHandle* m = open();
  ASSERT_NE(m, nullptr);
  SecurityRecord s;
  EXPECT_TRUE(store.next_security(m, s));
  EXPECT_TRUE(store.next_security(m, s));
  EXPECT_FALSE(store.next_security(m, s));
  store.close_master(m);

  write_file(path("MASTER"), std::string("\x05\x00\x01", 3));  // header cut short
  m = open();
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(store.next_security(m, s));
  store.close_master(m);

  std::filesystem::remove(path("MASTER"));
  EXPECT_EQ(open(), nullptr);
  EXPECT_EQ(store.open_master(""), nullptr);
}

TEST_F(MspioDeathTest, ADirectoryOpenedTwiceSharesOneHandleReleasedOnce) {
  write_file(path("MASTER"), master_file({{1, "A", "A"}}, 1));
  MasterHandle* first = open();
  MasterHandle* second = store.open_master((dir.path() + "/").c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(store.close_master(first), 0);
  EXPECT_EQ(store.close_master(second), 0);
  EXPECT_EXIT(store.close_master(first), ::testing::ExitedWithCode(3),
              "Assertion failed: m->master_fp >= 0, file mspio, line [0-9]+\n");
  EXPECT_EXIT(store.close_master(nullptr), ::testing::ExitedWithCode(3),
              "Assertion failed: \\(m\\), file mspio, line");
  EXPECT_EXIT(store.close_security(nullptr), ::testing::ExitedWithCode(3),
              "Assertion failed: f, file mspio, line");
}

// A seek from no known origin stops the run with 255, told on the console;
// the walk stays where it was.
TEST_F(MspioTest, BadMasterSeekOriginStopsTheRun) {
  write_file(path("MASTER"), master_file({{1, "A", "A"}, {2, "B", "B"}}, 2));
  MasterHandle* m = open();
  ASSERT_NE(m, nullptr);
  SecurityRecord security;
  ASSERT_EQ(store.next_security(m, security), 1);
  EXPECT_FALSE(store.stop_status().stopped());
  EXPECT_EQ(store.seek_master(m, 0, 3), -1);
  EXPECT_TRUE(store.stop_status().stopped());
  EXPECT_EQ(store.stop_status().exit_status(), 255);
  EXPECT_EQ(console.text(), "MSP_MASTER_SEEK - error in direction\n");
  ASSERT_EQ(store.next_security(m, security), 1);
  EXPECT_STREQ(security.symbol, "B");
  store.close_master(m);
}

// A seek from no known origin stops the run with 255, told on the console;
// the position stays where it was.
TEST_F(MspioTest, BadFileSeekOriginStopsTheRun) {
  write_file(path("MASTER"), master_file({{1, "A", "A"}}, 1));
  write_file(path("F1.DAT"), data_file(7, 1, {}));
  MasterHandle* m = open();
  ASSERT_NE(m, nullptr);
  FileHandle* f = store.open_security(m, "A", 0);
  ASSERT_NE(f, nullptr);
  const int32_t before = store.tell_price(f);
  EXPECT_FALSE(store.stop_status().stopped());
  EXPECT_EQ(store.seek_price(f, 0, 7), -1);
  EXPECT_TRUE(store.stop_status().stopped());
  EXPECT_EQ(store.stop_status().exit_status(), 255);
  EXPECT_EQ(console.text(), "MSP_FILE_SEEK - error in direction\n");
  EXPECT_EQ(store.tell_price(f), before);
  store.close_security(f);
  store.close_master(m);
}

TEST_F(MspioTest, CreatesASevenFieldSecurityInAnEmptyMaster) {
  write_file(path("MASTER"), master_header(0, 0));
  MasterHandle* m = open();
  ASSERT_NE(m, nullptr);
  SecurityRecord s;
  std::strcpy(s.symbol, "ABCDEFGH");
  std::strcpy(s.name, "A NEW SECURITY");
  s.period = 'd';
  s.field_count = 7;
  s.master_flag = '*';
  s.first_date = 920409;
  s.last_date = 920409;
  FileHandle* f = store.create_security(m, s);
  ASSERT_NE(f, nullptr);

  std::string expected_data(28, '\0');
  expected_data[2] = 1;
  EXPECT_EQ(read_file(path("F1.DAT")), expected_data);
  EXPECT_EQ(read_file(path("F1.DOP")),
            "\"DATE\",0,0\r\n\"OPEN\",3,0\r\n\"HIGH\",3,0\r\n\"LOW\",3,0\r\n\"CLOSE\",3,0\r\n"
            "\"VOL\",0,0\r\n\"OI\",0,0\r\n");

  std::string master = read_file(path("MASTER"));
  ASSERT_EQ(master.size(), 106u);
  std::string expected_header = master_header(1, 1);
  EXPECT_EQ(master.substr(0, 53), expected_header);
  std::string record(53, '\0');
  record[0] = 1;
  record[1] = '\x65';
  record[3] = 28;
  record[4] = 7;
  record.replace(7, 16, "A NEW SECURITY  ");
  record.replace(25, 4, k920409);
  record.replace(29, 4, k920409);
  record[33] = 'D';
  record.replace(36, 8, "ABCDEFGH");
  record.replace(44, 7, "       ");
  record[51] = '*';
  EXPECT_EQ(master.substr(53), record);

  SecurityRecord got;
  store.get_security(f, got);
  EXPECT_EQ(got.last_record, 1);
  EXPECT_EQ(got.master_offset, 53);
  EXPECT_EQ(store.tell_price(f), 0);

  // Price record 0 sets both dates; the next only the last date.
  PriceRecord p;
  p.date = 920410;
  p.open = 99.25f;
  p.high = 101.5f;
  p.low = 25;
  p.close = 100;
  p.volume = 12345;
  p.open_interest = 7;
  EXPECT_EQ(store.write_price(f, p), 28);
  p.date = 920413;
  EXPECT_EQ(store.write_price(f, p), 28);
  store.close_security(f);
  std::string data = read_file(path("F1.DAT"));
  ASSERT_EQ(data.size(), 84u);
  EXPECT_EQ(get_u16(data, 2), 3);
  EXPECT_EQ(data.substr(28, 28), k920410 + k99_25 + k101_5 + k25 + k100 + k12345 + k7);
  master = read_file(path("MASTER"));
  EXPECT_EQ(master.substr(53 + 25, 8), k920410 + k920413);

  // The same symbol again is refused and changes nothing.
  EXPECT_EQ(store.create_security(m, s), nullptr);
  EXPECT_EQ(read_file(path("MASTER")), master);
  store.close_master(m);
}

TEST_F(MspioTest, ANewRecordCopiesTheLastRecordReadButBlanksTheSymbolTail) {
  std::string old = master_record({1, "OLD", "OLD"});
  old[2] = '\x11';
  old[5] = '\x22';
  old[23] = '\x33';
  old[34] = '\x44';
  old.replace(44, 7, "LONGSYM");
  old[52] = '\x55';
  std::string bytes = master_header(1, 1) + old;
  write_file(path("MASTER"), bytes);
  MasterHandle* m = open();
  SecurityRecord s;
  std::strcpy(s.symbol, "NEW");
  std::strcpy(s.name, "NEW ONE");
  s.field_count = 5;
  FileHandle* f = store.create_security(m, s);
  ASSERT_NE(f, nullptr);
  store.close_security(f);
  std::string record = read_file(path("MASTER")).substr(106);
  ASSERT_EQ(record.size(), 53u);
  EXPECT_EQ(record[0], 2);
  EXPECT_EQ(record[2], '\x11');
  EXPECT_EQ(record[3], 20);
  EXPECT_EQ(record[4], 5);
  EXPECT_EQ(record[5], '\x22');
  EXPECT_EQ(record[23], '\x33');
  EXPECT_EQ(record[34], '\x44');
  EXPECT_EQ(record.substr(36, 15), "NEW            ");
  EXPECT_EQ(record[52], '\x55');
  EXPECT_EQ(read_file(path("F2.DOP")),
            "\"DATE\",0,0\r\n\"HIGH\",3,0\r\n\"LOW\",3,0\r\n\"CLOSE\",3,0\r\n\"VOL\",0,0\r\n");
  store.close_master(m);
}

TEST_F(MspioTest, ReadsAndWritesAFiveFieldFile) {
  write_file(path("MASTER"), master_file({{2, "FIVE", "FIVE", 'D', 5, k920409, k920410}}, 2));
  write_file(
      path("F2.DAT"),
      data_file(5, 3, {{k920409, k101_5, k99_25, k100, k12345}, {k920410, k100, k25, k1, kZero}}));
  MasterHandle* m = open();
  FileHandle* f = store.open_security(m, "FIVE", 0);
  ASSERT_NE(f, nullptr);
  PriceRecord p;
  p.open = 5;
  p.open_interest = 5;
  ASSERT_EQ(store.read_price(f, p), 1);
  EXPECT_EQ(p.date, 920409);
  EXPECT_EQ(p.high, 101.5f);
  EXPECT_EQ(p.low, 99.25f);
  EXPECT_EQ(p.close, 100);
  EXPECT_EQ(p.volume, 12345);
  EXPECT_EQ(p.open, 0);
  EXPECT_EQ(p.open_interest, 0);
  ASSERT_EQ(store.read_price(f, p), 1);
  EXPECT_EQ(p.close, 1);
  EXPECT_EQ(store.read_price(f, p), 0);  // at the end: index unchanged
  EXPECT_EQ(store.tell_price(f), 2);

  EXPECT_EQ(store.seek_price(f, -1, kSeekEnd), 0);
  EXPECT_EQ(store.tell_price(f), 1);
  EXPECT_EQ(store.seek_price(f, -1, kSeekCurrent), 0);
  ASSERT_EQ(store.read_price(f, p), 1);
  EXPECT_EQ(p.date, 920409);
  EXPECT_EQ(store.seek_price(f, -3, kSeekCurrent), -1);  // before the header
  EXPECT_EQ(store.tell_price(f), 1);
  EXPECT_EQ(store.seek_price(f, 0, kSeekEnd), 0);
  EXPECT_EQ(store.tell_price(f), 2);
  PriceRecord w;
  w.date = 920413;
  w.high = 7;
  w.low = 1;
  w.close = 25;
  w.volume = 100;
  w.open = 99.25f;  // not in a 5-field file
  w.open_interest = 12345;
  EXPECT_EQ(store.write_price(f, w), 20);
  store.close_security(f);
  std::string data = read_file(path("F2.DAT"));
  ASSERT_EQ(data.size(), 80u);
  EXPECT_EQ(get_u16(data, 2), 4);
  EXPECT_EQ(data.substr(60), k920413 + k7 + k1 + k25 + k100);
  std::string master = read_file(path("MASTER"));
  EXPECT_EQ(master.substr(53 + 25, 8), k920409 + k920413);  // first date kept
  store.close_master(m);
}

TEST_F(MspioTest, ALongFileReadsTheSameForwardBackAndAfterWrites) {
  const int count = 2600;  // more than two blocks of read-ahead
  write_file(path("MASTER"), master_file({{1, "LONG", "LONG"}}, 1));
  write_file(path("F1.DAT"), msp::data_file(msp::days_range(1000000, count), 7));
  MasterHandle* m = open();
  FileHandle* f = store.open_security(m, "LONG", 0);
  ASSERT_NE(f, nullptr);
  PriceRecord p;
  for (int i = 0; i < count; ++i) {
    ASSERT_EQ(store.read_price(f, p), 1) << i;
    ASSERT_EQ(p.date, 1000000 + i);
    ASSERT_EQ(p.close, 10 + i);
  }
  EXPECT_EQ(store.read_price(f, p), 0);
  EXPECT_EQ(store.tell_price(f), count);
  // Back from the end, as the search for where new days go walks.
  ASSERT_EQ(store.seek_price(f, 0, kSeekEnd), 0);
  for (int i = count - 1; i >= 0; --i) {
    ASSERT_EQ(store.seek_price(f, -1, kSeekCurrent), 0);
    ASSERT_EQ(store.read_price(f, p), 1) << i;
    ASSERT_EQ(p.date, 1000000 + i);
    ASSERT_EQ(store.seek_price(f, -1, kSeekCurrent), 0);
    ASSERT_EQ(store.tell_price(f), i);
  }
  // Records written inside what was read ahead are read back as written,
  // and the ones after them as they were.
  ASSERT_EQ(store.seek_price(f, 1500, kSeekStart), 0);
  ASSERT_EQ(store.read_price(f, p), 1);
  ASSERT_EQ(store.seek_price(f, 1500, kSeekStart), 0);
  PriceRecord w;
  w.date = 2000000;
  w.close = 3;
  EXPECT_EQ(store.write_price(f, w), 28);
  w.date = 2000001;
  EXPECT_EQ(store.write_price(f, w), 28);
  ASSERT_EQ(store.seek_price(f, 1499, kSeekStart), 0);
  for (float date : {1001499.0f, 2000000.0f}) {
    ASSERT_EQ(store.read_price(f, p), 1);
    EXPECT_EQ(p.date, date);
  }
  // The last record written is now the last record.
  ASSERT_EQ(store.read_price(f, p), 1);
  EXPECT_EQ(p.date, 2000001);
  EXPECT_EQ(store.read_price(f, p), 0);
  EXPECT_EQ(store.tell_price(f), 1502);
  store.close_security(f);
  const std::string data = read_file(path("F1.DAT"));
  EXPECT_EQ(get_u16(data, 2), 1503);
  EXPECT_EQ(msp::from_mbf(get_u32(data, 28 * 1502)), 2000001);
  store.close_master(m);
}

TEST_F(MspioTest, WritingAtAnIndexMakesItTheLastRecord) {
  write_file(path("MASTER"), master_file({{1, "SEVEN", "SEVEN"}}, 1));
  std::vector<std::vector<std::string>> rows(4, {k920409, k1, k1, k1, k1, k1, k1});
  write_file(path("F1.DAT"), data_file(7, 5, rows));
  MasterHandle* m = open();
  FileHandle* f = store.open_security(m, "SEVEN", 53);  // hint of the record
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(store.seek_price(f, 1, kSeekStart), 0);
  PriceRecord p;
  p.date = 920410;
  EXPECT_EQ(store.write_price(f, p), 28);
  SecurityRecord s;
  store.get_security(f, s);
  EXPECT_EQ(s.last_record, 3);  // k + 2
  store.close_security(f);
  std::string data = read_file(path("F1.DAT"));
  EXPECT_EQ(data.size(), 5u * 28);
  EXPECT_EQ(get_u16(data, 2), 3);
  store.close_master(m);
}

// A range written at once leaves the data file and MASTER exactly as the
// same records written one by one, whatever part of it the file held.
TEST_F(MspioTest, ARangeWrittenAtOnceEqualsRecordByRecordWrites) {
  struct Case {
    int start;  // first record written
    int count;  // records written
    int same;   // of them, the first ones equal to what the file holds
  } cases[] = {{0, 6, 6}, {0, 6, 2}, {0, 3, 3}, {2, 4, 1}, {4, 3, 1}, {6, 2, 0}, {0, 1, 0}};
  for (const Case& c : cases) {
    std::string results[2];
    for (int way = 0; way < 2; ++way) {
      TempDir d;
      write_file(d.file("MASTER"), master_file({{1, "SEVEN", "SEVEN"}}, 1));
      std::vector<std::vector<std::string>> rows;
      for (int i = 0; i < 6; ++i) rows.push_back({k920409, k1, k1, k1, k1, k1, k1});
      write_file(d.file("F1.DAT"), data_file(7, 7, rows));
      MspStore fresh{console};
      MasterHandle* m = fresh.open_master(d.path().c_str());
      FileHandle* f = fresh.open_security(m, "SEVEN", 0);
      ASSERT_NE(f, nullptr);
      std::vector<PriceRecord> prices(static_cast<size_t>(c.count));
      ASSERT_EQ(fresh.seek_price(f, c.start, kSeekStart), 0);
      for (int i = 0; i < c.count; ++i) {
        PriceRecord& p = prices[static_cast<size_t>(i)];
        if (i < c.same && c.start + i < 6)
          fresh.read_price(f, p);
        else
          p = PriceRecord{static_cast<float>(920500 + i), 3, 2, 2.5f, 900, 2, 7};
      }
      ASSERT_EQ(fresh.seek_price(f, c.start, kSeekStart), 0);
      if (way == 0) {
        for (const PriceRecord& p : prices) ASSERT_EQ(fresh.write_price(f, p), 28);
      } else {
        const int held = fresh.held_prices(f, prices.data(), c.count, 0);
        EXPECT_EQ(held, std::min(c.same, 6 - c.start)) << c.start << " " << c.count;
        ASSERT_EQ(fresh.write_prices(f, prices.data(), c.count, std::min(held, c.count - 1)),
                  c.count);
      }
      EXPECT_EQ(fresh.tell_price(f), c.start + c.count);
      fresh.close_security(f);
      fresh.close_master(m);
      results[way] = read_file(d.file("MASTER")) + "|" + read_file(d.file("F1.DAT"));
    }
    EXPECT_EQ(results[1], results[0]) << c.start << " " << c.count << " " << c.same;
  }
}

// Records the caller holds as read are held without being compared only
// while their bytes are the form they are written in and nothing has been
// written since: a word that reads as 0 (exponent 1) is written back as
// zeros, so its record is not held, whatever the caller says.
TEST_F(MspioTest, RecordsHeldAsReadAreTrustedOnlyInTheirOwnForm) {
  write_file(path("MASTER"), master_file({{1, "FIVE", "FIVE", 'D', 5}}, 1));
  const std::string odd("\x00\x00\x40\x01", 4);  // exponent 1: reads as 0
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 8; ++i) rows.push_back({k920409, k1, k1, k1, i == 5 ? odd : k1});
  write_file(path("F1.DAT"), data_file(5, 9, rows));
  MasterHandle* m = open();
  FileHandle* f = store.open_security(m, "FIVE", 0);
  ASSERT_NE(f, nullptr);
  std::vector<PriceRecord> prices(8);
  ASSERT_EQ(store.read_prices(f, prices.data(), 8), 8);
  ASSERT_EQ(prices[5].volume, 0.0f);
  for (int as_read : {0, 3, 8}) {
    ASSERT_EQ(store.seek_price(f, 0, kSeekStart), 0);
    EXPECT_EQ(store.held_prices(f, prices.data(), 8, as_read), 5) << as_read;
    ASSERT_EQ(store.seek_price(f, 6, kSeekStart), 0);
    EXPECT_EQ(store.held_prices(f, prices.data() + 6, 2, 2), 2);
  }
  // Changed in memory past what the caller counts as read: compared.
  prices[2].high = 7;
  ASSERT_EQ(store.seek_price(f, 0, kSeekStart), 0);
  EXPECT_EQ(store.held_prices(f, prices.data(), 8, 2), 2);
  // After a write nothing is taken as read.
  prices[2].high = 1;
  ASSERT_EQ(store.seek_price(f, 7, kSeekStart), 0);
  ASSERT_EQ(store.write_price(f, prices[7]), 20);
  prices[1].close = 9;  // a caller's slip: compared, not trusted
  ASSERT_EQ(store.seek_price(f, 0, kSeekStart), 0);
  EXPECT_EQ(store.held_prices(f, prices.data(), 8, 8), 1);
  store.close_security(f);
  store.close_master(m);
}

// MASTER is read once, when the directory is opened, and held for the run:
// searches and walks read no more of the file (bytes put into it by
// another program afterwards are not seen), and every change the run makes
// is written through to the file and seen by later searches.
TEST_F(MspioTest, MasterIsHeldForTheRunAndWrittenThrough) {
  write_file(path("MASTER"), master_file({{1, "ALPHA", "A"}, {2, "BETA", "B"}}, 2));
  std::vector<std::vector<std::string>> rows(1, {k920409, k1, k1, k1, k1, k1, k1});
  write_file(path("F1.DAT"), data_file(7, 2, rows));
  write_file(path("F2.DAT"), data_file(7, 2, rows));
  MasterHandle* m = open();
  ASSERT_NE(m, nullptr);
  const std::string as_opened = read_file(path("MASTER"));
  write_file(path("MASTER"), master_file({{1, "ALPHA", "X"}, {2, "BETA", "Y"}}, 2));
  FileHandle* f = store.open_security(m, "B", 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(store.open_security(m, "Y", 0), nullptr);
  PriceRecord p;
  p.date = 920420;
  ASSERT_EQ(store.seek_price(f, 0, kSeekEnd), 0);
  ASSERT_EQ(store.write_price(f, p), 28);
  store.close_security(f);
  // The record written is B's, over the bytes the file held when opened.
  std::string expected = as_opened;
  expected.replace(53 * 2 + 29, 4, read_file(path("MASTER")).substr(53 * 2 + 29, 4));
  EXPECT_EQ(read_file(path("MASTER")).substr(53 * 2), expected.substr(53 * 2));
  EXPECT_NE(expected, as_opened);
  ASSERT_EQ(store.seek_master(m, 1, kSeekStart), 53 * 2);
  SecurityRecord s;
  ASSERT_EQ(store.next_security(m, s), 1);
  EXPECT_STREQ(s.symbol, "B");
  EXPECT_EQ(s.last_date, 920420.0f);
  store.close_master(m);
}

TEST_F(MspioTest, AFileWithoutPricesReadsItsHeaderFromTheEnd) {
  write_file(path("MASTER"), master_file({{1, "EMPTY", "EMPTY"}}, 1));
  write_file(path("F1.DAT"), data_file(7, 1, {}));
  MasterHandle* m = open();
  FileHandle* f = store.open_security(m, "EMPTY", 9999);  // a stale hint
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(store.seek_price(f, -1, kSeekEnd), 0);
  PriceRecord p;
  p.close = 3;
  EXPECT_EQ(store.read_price(f, p), 1);
  EXPECT_EQ(p.date, 0);
  EXPECT_EQ(p.close, 0);
  // Writing over the header is refused.
  EXPECT_EQ(store.seek_price(f, -1, kSeekEnd), 0);
  EXPECT_EQ(store.write_price(f, p), 0);
  store.close_security(f);
  EXPECT_EQ(read_file(path("F1.DAT")), data_file(7, 1, {}));
  store.close_master(m);
}

TEST_F(MspioTest, CloseWritesBackOnlyAfterAWrite) {
  // A first date no conversion gives back as stored shows any rewrite.
  Entry e{1, "KEEP", "KEEP"};
  e.first = std::string("\x11\x22\x33\x01", 4);
  std::string master = master_file({e}, 1);
  write_file(path("MASTER"), master);
  std::string data = data_file(7, 2, {{k920409, k1, k1, k1, k1, k1, k1}});
  data[0] = '\x7E';
  write_file(path("F1.DAT"), data);
  MasterHandle* m = open();
  FileHandle* f = store.open_security(m, "KEEP", 0);
  ASSERT_NE(f, nullptr);
  PriceRecord p;
  EXPECT_EQ(store.read_price(f, p), 1);
  store.close_security(f);
  EXPECT_EQ(read_file(path("MASTER")), master);
  EXPECT_EQ(read_file(path("F1.DAT")), data);
  store.close_master(m);
}

// The last day written again as it was leaves MASTER untouched, not even
// rewritten with the same bytes (its time of change shows a write).
TEST_F(MspioTest, ADayWrittenAgainAsItWasLeavesMasterUnwritten) {
  Entry e{1, "SAME", "SAME"};
  e.last = k920409;
  const std::string master = master_file({e}, 1);
  write_file(path("MASTER"), master);
  write_file(path("F1.DAT"), data_file(7, 2, {{k920409, k1, k1, k1, k1, k1, k1}}));
  const timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path("MASTER").c_str(), old_times, 0), 0);
  MasterHandle* m = open();
  FileHandle* f = store.open_security(m, "SAME", 0);
  ASSERT_NE(f, nullptr);
  PriceRecord p;
  ASSERT_EQ(store.read_price(f, p), 1);
  ASSERT_EQ(store.seek_price(f, 0, kSeekStart), 0);
  EXPECT_EQ(store.write_price(f, p), 28);
  EXPECT_EQ(store.close_security(f), 0);
  struct stat info {};
  ASSERT_EQ(stat(path("MASTER").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(read_file(path("MASTER")), master);
  EXPECT_EQ(get_u16(read_file(path("F1.DAT")), 2), 2);
  store.close_master(m);
}

TEST_F(MspioTest, DamagedSecuritiesAreSkippedWithAMessageAndNeverWritten) {
  struct Case {
    const char* what;
    Entry entry;
    std::string data;  // empty: no F1.DAT
    const char* message;
  };
  const std::string two_rows = std::string(28, '\0') + std::string(28, '\x01');
  std::string negative = data_file(7, 0, {{k920409}});
  put_u16(negative, 2, 0xFFFF);
  const Case cases[] = {
      {"six fields", {1, "X", "X", 'D', 6}, data_file(6, 1, {}), "field count 6, record length 24"},
      {"length 0",
       {1, "X", "X", 'D', 7, k920409, k920409, 0},
       data_file(7, 1, {}),
       "field count 7, record length 0"},
      {"length off",
       {1, "X", "X", 'D', 7, k920409, k920409, 20},
       data_file(7, 1, {}),
       "field count 7, record length 20"},
      {"count past end",
       {1, "X", "X"},
       data_file(7, 9, {{k920409}}),
       "counts 9 records, the file holds 2"},
      {"count 0", {1, "X", "X"}, data_file(7, 0, {{k920409}}), "counts 0 records"},
      {"count negative", {1, "X", "X"}, negative, "counts -1 records"},
      {"truncated header", {1, "X", "X"}, std::string(10, '\0'), "the file holds 0"},
      {"no data file", {1, "X", "X"}, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string master = master_file({c.entry}, 1);
    write_file(path("MASTER"), master);
    std::filesystem::remove(path("F1.DAT"));
    if (!c.data.empty()) write_file(path("F1.DAT"), c.data);
    console.cells.clear();
    MasterHandle* m = open();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(store.open_security(m, "X", 0), nullptr);
    if (c.message)
      EXPECT_NE(console.text().find(c.message), std::string::npos) << console.text();
    else
      EXPECT_EQ(console.text(), "");
    // Not added again under its own symbol either.
    SecurityRecord s;
    std::strcpy(s.symbol, "X");
    s.field_count = 7;
    EXPECT_EQ(store.create_security(m, s), nullptr);
    store.close_master(m);
    EXPECT_EQ(read_file(path("MASTER")), master);
    if (!c.data.empty()) {
      EXPECT_EQ(read_file(path("F1.DAT")), c.data);
    }
  }
  // The walk passes over a record whose layout does not fit.
  write_file(path("MASTER"), master_file({{1, "BAD", "BAD", 'D', 6}, {2, "OK", "OK"}}, 2));
  MasterHandle* m = open();
  SecurityRecord s;
  ASSERT_TRUE(store.next_security(m, s));
  EXPECT_STREQ(s.symbol, "OK");
  EXPECT_FALSE(store.next_security(m, s));
  store.close_master(m);
}

// Two securities on one data file: each one's quotes would go over the
// other's days.  Neither is opened (the walk still lists both), told once
// with both symbols and the file, and the refusal is noted for the run's
// status; a deleted entry on the same number names no file.
TEST_F(MspioTest, SecuritiesThatShareADataFileAreNeverOpened) {
  const std::string days = data_file(7, 2, {{k920409}});
  write_file(path("MASTER"), master_file({{1, "INTL BUS MACH", "IBM"},
                                          {1, "AT AND T", "T"},
                                          {2, "OLD ENTRY", "OLD", 'd'},
                                          {2, "EXXON", "XON"}},
                                         2));
  write_file(path("F1.DAT"), days);
  write_file(path("F2.DAT"), days);
  MasterHandle* m = open();
  ASSERT_NE(m, nullptr);
  SecurityRecord s;
  int walked = 0;
  while (store.next_security(m, s)) ++walked;
  EXPECT_EQ(walked, 3);
  EXPECT_FALSE(store.take_refusal());
  for (const char* symbol : {"IBM", "T", "IBM"}) {
    SCOPED_TRACE(symbol);
    EXPECT_EQ(store.open_security(m, symbol, 0), nullptr);
    EXPECT_TRUE(store.take_refusal());
    EXPECT_FALSE(store.take_refusal());
  }
  EXPECT_EQ(console.text(), "ZAN - " + path("F1.DAT") +
                                " is named by more than one security (IBM, T): they are not "
                                "updated\r\n");
  FileHandle* f = store.open_security(m, "XON", 0);
  ASSERT_NE(f, nullptr);
  store.close_security(f);
  EXPECT_FALSE(store.take_refusal());
  // A new security takes a number that no record names.
  SecurityRecord added;
  std::strcpy(added.symbol, "NEW");
  added.field_count = 7;
  f = store.create_security(m, added);
  ASSERT_NE(f, nullptr);
  store.get_security(f, added);
  EXPECT_EQ(added.file_number, 3);
  store.close_security(f);
  store.close_master(m);
  EXPECT_EQ(read_file(path("F1.DAT")), days);
}

// A MASTER shorter than its header holds no record.  With no data file
// beside it the first addition writes the header; with data files beside
// it what it listed is not known: it is told, and takes no security.
TEST_F(MspioTest, AHeaderlessMasterTakesAdditionsOnlyWithoutDataFilesBesideIt) {
  SecurityRecord s;
  std::strcpy(s.symbol, "NEW");
  s.field_count = 7;
  for (const bool beside : {false, true}) {
    SCOPED_TRACE(beside);
    TempDir d;
    write_file(d.file("MASTER"), std::string(beside ? 0 : 30, '\0'));
    if (beside) write_file(d.file("f7.dat"), "kept");
    console.cells.clear();
    MasterHandle* m = store.open_master(d.path().c_str());
    ASSERT_NE(m, nullptr);
    FileHandle* f = store.create_security(m, s);
    if (!beside) {
      ASSERT_NE(f, nullptr);
      store.close_security(f);
      store.close_master(m);
      EXPECT_EQ(console.text(), "");
      EXPECT_FALSE(store.take_refusal());
      const std::string master = read_file(d.file("MASTER"));
      EXPECT_EQ(master.size(), 2u * 53);
      EXPECT_EQ(get_u16(master, 0), 1);
      continue;
    }
    EXPECT_EQ(f, nullptr);
    store.close_master(m);
    EXPECT_TRUE(store.take_refusal());
    EXPECT_EQ(console.text(), "ZAN - " + d.file("MASTER") +
                                  " is shorter than its header while data files stand beside it: "
                                  "no security is added to it\r\n"
                                  "ZAN - NEW not added to " +
                                  d.path() + ": MASTER has no header\r\n");
    EXPECT_EQ(read_file(d.file("MASTER")), "");
    EXPECT_EQ(read_file(d.file("f7.dat")), "kept");
  }
}

TEST_F(MspioTest, NewSecuritiesTakeOnlyFreeFileNumbers) {
  SecurityRecord s;
  std::strcpy(s.symbol, "NEW");
  s.field_count = 7;
  struct Case {
    const char* what;
    int highest;
    std::vector<int> record_numbers;
    std::vector<std::string> data_files;
    int expected;
  };
  const Case cases[] = {
      {"next after highest", 5, {1, 5}, {}, 6},
      {"highest at 255", 255, {1, 2, 255}, {"f3.dat", "F4.Dat"}, 5},
      {"next in use by a record", 2, {1, 2, 3}, {}, 4},
      {"next held by a data file", 2, {1, 2}, {"F3.DAT"}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    std::vector<Entry> entries;
    for (int n : c.record_numbers)
      entries.push_back({n, "S" + std::to_string(n), "S" + std::to_string(n)});
    write_file(d.file("MASTER"), master_file(entries, c.highest));
    for (const std::string& name : c.data_files) write_file(d.file(name), "kept");
    MasterHandle* m = store.open_master(d.path().c_str());
    FileHandle* f = store.create_security(m, s);
    ASSERT_NE(f, nullptr);
    SecurityRecord got;
    store.get_security(f, got);
    EXPECT_EQ(got.file_number, c.expected);
    store.close_security(f);
    store.close_master(m);
    std::string master = read_file(d.file("MASTER"));
    EXPECT_EQ(get_u16(master, 0), c.record_numbers.size() + 1);
    EXPECT_EQ(get_u16(master, 2), std::max(c.highest, c.expected));
    EXPECT_EQ(static_cast<uint8_t>(master[53 * (c.record_numbers.size() + 1)]), c.expected);
    EXPECT_TRUE(path_exists(d.file("F" + std::to_string(c.expected) + ".DAT")));
    for (const std::string& name : c.data_files) EXPECT_EQ(read_file(d.file(name)), "kept");
  }
}

TEST_F(MspioTest, AdditionsThatCannotBeMadeChangeNothing) {
  SecurityRecord s;
  std::strcpy(s.symbol, "NEW");
  s.field_count = 7;
  struct Case {
    const char* what;
    int records;
    int data_files_from;  // F<n>.DAT exist from this number on
    const char* message;
  };
  const Case cases[] = {
      {"full master", 255, 256, "ZAN - NEW not added to "},
      {"no free number", 200, 201, "no free file number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    std::vector<Entry> entries;
    for (int n = 1; n <= c.records; ++n) entries.push_back({n, "S", "S" + std::to_string(n)});
    std::string master = master_file(entries, c.records);
    write_file(d.file("MASTER"), master);
    for (int n = c.data_files_from; n <= 255; ++n)
      write_file(d.file("F" + std::to_string(n) + ".DAT"), "");
    console.cells.clear();
    MasterHandle* m = store.open_master(d.path().c_str());
    EXPECT_EQ(store.create_security(m, s), nullptr);
    EXPECT_NE(console.text().find(c.message), std::string::npos) << console.text();
    store.close_master(m);
    EXPECT_EQ(read_file(d.file("MASTER")), master);
  }
}

// A rewrite over counted records that would make the file longer, where
// the file may not grow (RLIMIT_FSIZE at its size): the write fails part
// way, and the records it wrote over are put back, so the file is as it
// was.
TEST_F(MspioTest, AFailedRewritePutsBackTheRecordsItWroteOver) {
  Entry ibm{1, "IBM", "IBM"};
  ibm.fields = 5;
  write_file(path("MASTER"), master_file({ibm}, 1));
  const std::string data = msp::data_file(msp::days_range(1260401, 10), 5);
  write_file(path("F1.DAT"), data);
  MasterHandle* m = open();
  ASSERT_NE(m, nullptr);
  FileHandle* f = store.open_security(m, "IBM", 0);
  ASSERT_NE(f, nullptr);
  std::vector<PriceRecord> prices(10);
  ASSERT_EQ(store.read_prices(f, prices.data(), 10), 10);
  for (PriceRecord& p : prices) p.close += 1;  // every day from record 6 on changed
  ASSERT_EQ(store.seek_price(f, 6, kSeekStart), 0);
  PriceRecord later = prices[9];
  later.date = 1260420;
  prices.push_back(later);
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limited = saved;
  limited.rlim_cur = data.size();
  setrlimit(RLIMIT_FSIZE, &limited);
  const int32_t written = store.write_prices(f, prices.data() + 6, 5, 0);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(written, 0);
  EXPECT_TRUE(read_file(path("F1.DAT")) == data);
  store.close_security(f);
  EXPECT_TRUE(read_file(path("F1.DAT")) == data);
  store.close_master(m);
}

TEST_F(MspioTest, ADataFileThatCannotBeMadeLeavesMasterAsItWas) {
  std::string master = master_file({{1, "A", "A"}}, 1);
  write_file(path("MASTER"), master);
  MasterHandle* m = open();
  ASSERT_NE(m, nullptr);
  SecurityRecord s;
  std::strcpy(s.symbol, "NEW");
  s.field_count = 7;
  // No file may grow: the new data file's header cannot be written.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit none = saved;
  none.rlim_cur = 0;
  setrlimit(RLIMIT_FSIZE, &none);
  FileHandle* f = store.create_security(m, s);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(f, nullptr);
  EXPECT_NE(console.text().find("ZAN - Unable to create " + dir.path() + "/F2.DAT\r\n"),
            std::string::npos)
      << console.text();
  EXPECT_FALSE(path_exists(path("F2.DAT")));
  EXPECT_EQ(read_file(path("MASTER")), master);
  // Afterwards the same addition goes through.
  f = store.create_security(m, s);
  ASSERT_NE(f, nullptr);
  store.close_security(f);
  store.close_master(m);
}

TEST_F(MspioTest, AFieldFileThatCannotBeMadeIsToldByItsUpperCasePath) {
  const std::string d = dir.file("data");
  std::filesystem::create_directory(d);
  write_file(d + "/MASTER", master_header(0, 0));
  std::filesystem::create_directory(d + "/F1.DOP");  // no file can take its name
  MasterHandle* m = store.open_master(d.c_str());
  ASSERT_NE(m, nullptr);
  SecurityRecord s;
  std::strcpy(s.symbol, "NEW");
  s.field_count = 5;
  FileHandle* f = store.create_security(m, s);
  ASSERT_NE(f, nullptr);  // made without it
  store.close_security(f);
  std::string shown = d + "/F1.DOP";
  for (char& c : shown) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(console.text(), "ZAN - Unable to create " + shown + "\r\n");
  EXPECT_TRUE(path_exists(d + "/F1.DAT"));
  store.close_master(m);
}

// A directory that MetaStock itself wrote: every security's dates in MASTER
// are those of the first and last records of its data file.
std::filesystem::path real_directory() {
  // The shared folder stands beside the source tree, or at its usual place.
  const std::filesystem::path candidates[] = {
      std::filesystem::path(ZAN_SOURCE_DIR) / "../shared/fixtures/metastock-equis",
      std::filesystem::path(ZAN_SOURCE_DIR) / "../../shared/fixtures/metastock-equis",
      "/work/shared/fixtures/metastock-equis",
  };
  for (const auto& candidate : candidates)
    if (std::filesystem::exists(candidate / "Master")) return candidate;
  return {};
}

TEST(MspioRealDirectory, MasterDatesMatchTheDataFiles) {
  const std::filesystem::path source = real_directory();
  if (source.empty()) GTEST_SKIP() << "no fixture directory";
  TempDir dir;
  std::filesystem::copy(
      source, dir.path(),
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  RecordingConsole console;
  MspStore store(console);
  MasterHandle* m = store.open_master(dir.path().c_str());
  ASSERT_NE(m, nullptr);
  int count = 0;
  SecurityRecord s;
  while (store.next_security(m, s)) {
    ++count;
    FileHandle* f = store.open_security(m, s.symbol, s.master_offset);
    ASSERT_NE(f, nullptr) << s.symbol;
    SecurityRecord held;
    store.get_security(f, held);
    EXPECT_EQ(held.master_offset, s.master_offset);
    ASSERT_GT(held.last_record, 1) << s.symbol;
    PriceRecord first, last;
    ASSERT_EQ(store.read_price(f, first), 1);
    ASSERT_EQ(store.seek_price(f, -1, kSeekEnd), 0);
    ASSERT_EQ(store.read_price(f, last), 1);
    EXPECT_EQ(first.date, s.first_date) << s.symbol;
    EXPECT_EQ(last.date, s.last_date) << s.symbol;
    EXPECT_GT(last.date, 1000000) << s.symbol;  // dates after 1999
    EXPECT_GE(last.high, last.low) << s.symbol;
    store.close_security(f);
  }
  EXPECT_EQ(count, 462);  // 255 in MASTER, 207 more in XMASTER
  EXPECT_EQ(console.text(), "");
  EXPECT_EQ(read_file(dir.file("Master")), read_file(source / "Master"));

  // A day appended to the first security: its F1.DAT and MASTER record
  // count and date it, and EMASTER's record its last date; nothing else in
  // either changes.
  std::string master_before = read_file(dir.file("Master"));
  std::string emaster_before = read_file(dir.file("Emaster"));
  std::string data_before = read_file(dir.file("F1.DAT"));
  FileHandle* f = store.open_security(m, "ASR", 0);
  ASSERT_NE(f, nullptr);
  PriceRecord day;
  day.date = 1260409;
  day.close = 100;
  ASSERT_EQ(store.seek_price(f, 0, kSeekEnd), 0);
  ASSERT_EQ(store.write_price(f, day), 28);
  store.close_security(f);
  store.close_master(m);
  std::string data = read_file(dir.file("F1.DAT"));
  ASSERT_EQ(data.size(), data_before.size() + 28);
  EXPECT_EQ(get_u16(data, 2), get_u16(data_before, 2) + 1);
  EXPECT_EQ(data.substr(data.size() - 28, 4), k1260409);
  std::string master_after = read_file(dir.file("Master"));
  EXPECT_EQ(master_after.substr(0, 53 + 29), master_before.substr(0, 53 + 29));
  EXPECT_EQ(master_after.substr(53 + 29, 4), k1260409);
  EXPECT_EQ(master_after.substr(53 + 33), master_before.substr(53 + 33));
  std::string emaster_after = read_file(dir.file("Emaster"));
  EXPECT_EQ(get_u32(emaster_after, 192 + 72), ieee_bits(1260409));
  emaster_after.replace(192 + 72, 4, emaster_before.substr(192 + 72, 4));
  EXPECT_EQ(emaster_after, emaster_before);
}

}  // namespace
