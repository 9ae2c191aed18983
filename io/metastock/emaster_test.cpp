#include "io/metastock/emaster.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "io/metastock/metastock_store.h"
#include "platform/console.h"
#include "tests/support/msp_extended_bytes.h"

namespace {

using msp::day;

class EmasterTest : public ::testing::Test {
 protected:
  // MASTER and EMASTER of two five-field securities, each with two days.
  void SetUp() override {
    master = msp::master_header(2, 2) + msp::master_record(1, "AAA", "ALPHA", 5, 1260401, 1260402) +
             msp::master_record(2, "BBB", "BETA", 5, 1260401, 1260402);
    emaster = msx::emaster_header(2, 2) +
              msx::emaster_record(1, "AAA", "ALPHA", 5, 1260401, 1260402) +
              msx::emaster_record(2, "BBB", "BETA", 5, 1260401, 1260402);
    days = {day(1260401, 10, 100), day(1260402, 11, 110)};
  }
  void write_directory() {
    write_file(dir.file("MASTER"), master);
    write_file(dir.file("EMASTER"), emaster);
    write_file(dir.file("F1.DAT"), msp::data_file(days, 5));
    write_file(dir.file("F2.DAT"), msp::data_file(days, 5));
  }
  MasterHandle* open() { return store.open_master(dir.path().c_str()); }
  // Appends one day to the symbol's data file.
  void append(MasterHandle* m, const char* symbol, float date) {
    FileHandle* f = store.open_security(m, symbol, 0);
    ASSERT_NE(f, nullptr) << symbol;
    PriceRecord price;
    price.date = date;
    price.close = 12;
    ASSERT_EQ(store.seek_price(f, 0, kSeekEnd), 0);
    ASSERT_NE(store.write_price(f, price), 0);
    store.close_security(f);
  }
  FileHandle* add(MasterHandle* m, const char* symbol, const char* name, float date) {
    SecurityRecord s;
    std::strcpy(s.symbol, symbol);
    std::strcpy(s.name, name);
    s.field_count = 5;
    s.master_flag = ' ';
    s.first_date = s.last_date = date;
    return store.create_security(m, s);
  }
  std::string file(const char* name) { return read_file(dir.file(name)); }

  TempDir dir;
  RecordingConsole console;
  MspStore store{console};
  std::string master, emaster;
  std::vector<msp::Day> days;
};

TEST_F(EmasterTest, ChangedDatesAndNewSecuritiesGoToBothFiles) {
  write_directory();
  MasterHandle* m = open();
  ASSERT_NE(m, nullptr);
  append(m, "BBB", 1260403);
  // Record 1 of EMASTER: only its last date, an IEEE real.
  std::string expected_dates = emaster;
  put_u32(expected_dates, 2 * 192 + 72, ieee_bits(1260403));
  EXPECT_EQ(msx::differences(expected_dates, file("EMASTER")), "");
  EXPECT_EQ(msp::from_mbf(get_u32(file("MASTER"), 2 * 53 + 29)), 1260403.0f);

  // A new security: the record at index 2 of both files, both headers.
  FileHandle* f = add(m, "NEW", "NEW ONE", 1260405);
  ASSERT_NE(f, nullptr);
  PriceRecord price;
  price.date = 1260406;  // the first day written sets both dates
  ASSERT_NE(store.write_price(f, price), 0);
  store.close_security(f);
  store.close_master(m);

  std::string expected = msx::emaster_header(3, 3) +
                         msx::emaster_record(1, "AAA", "ALPHA", 5, 1260401, 1260402) +
                         msx::emaster_record(2, "BBB", "BETA", 5, 1260401, 1260403) +
                         msx::emaster_record(3, "NEW", "NEW ONE", 5, 1260406, 1260406);
  EXPECT_EQ(msx::differences(expected, file("EMASTER")), "");
  std::string new_master = file("MASTER");
  EXPECT_EQ(get_u16(new_master, 0), 3);
  EXPECT_EQ(get_u16(new_master, 2), 3);
  EXPECT_EQ(new_master.size(), 4 * 53u);
  EXPECT_EQ(new_master[3 * 53], 3);
  EXPECT_EQ(msp::from_mbf(get_u32(new_master, 3 * 53 + 25)), 1260406.0f);
  EXPECT_EQ(console.text(), "");
}

// EMASTER files that do not agree with MASTER: said once, then left
// exactly as found while MASTER is updated as before.
TEST_F(EmasterTest, AnEmasterOutOfStepIsToldOnceAndNeverWritten) {
  struct Case {
    const char* what;
    std::string emaster;
    const char* reason;
  };
  const std::string records = emaster.substr(192);
  const Case cases[] = {
      {"count", msx::emaster_header(3, 2) + records, "the record counts differ"},
      {"highest", msx::emaster_header(2, 9) + records, "the highest file numbers differ"},
      {"short", msx::emaster_header(2, 2) + records.substr(0, 192),
       "it holds fewer records than it counts"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directory(dir.path());
    emaster = c.emaster;
    write_directory();
    const size_t told = console.text().size();
    MasterHandle* m = open();
    ASSERT_NE(m, nullptr) << c.what;
    MasterHandle* again = open();
    append(m, "AAA", 1260403);
    FileHandle* f = add(m, "NEW", "NEW ONE", 1260405);
    ASSERT_NE(f, nullptr) << c.what;
    store.close_security(f);
    store.close_master(again);
    store.close_master(m);
    EXPECT_EQ(file("EMASTER"), c.emaster) << c.what;
    EXPECT_EQ(get_u16(file("MASTER"), 0), 3) << c.what;
    EXPECT_EQ(console.text().substr(told), "ZAN - " + dir.file("EMASTER") +
                                               " does not match MASTER (" + c.reason +
                                               "): only MASTER is kept up to date\r\n")
        << c.what;
  }
}

// Makes a file refuse to be opened for writing, for root too: the
// append-only attribute where the file system keeps it (opening for
// reading and writing then fails for every user), else the permissions.
// The attribute is taken off again at the end, so the file can go.
class WriteRefused {
 public:
  explicit WriteRefused(const std::string& path) : path_(path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      int append_only = flags | FS_APPEND_FL;
      appended_ = ioctl(fd, FS_IOC_SETFLAGS, &append_only) == 0;
    }
    if (fd >= 0) ::close(fd);
    if (!appended_) std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  }
  ~WriteRefused() {
    if (!appended_) return;
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_APPEND_FL;
      ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0) ::close(fd);
  }
  // Whether opening for writing fails now.
  bool holds() const {
    int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return true;
    ::close(fd);
    return false;
  }

 private:
  std::string path_;
  bool appended_ = false;
};

TEST_F(EmasterTest, AnEmasterThatCannotBeWrittenBesideAWritableMasterIsLeftAlone) {
  write_directory();
  WriteRefused refused(dir.file("EMASTER"));
  if (!refused.holds())
    GTEST_SKIP() << "neither the append-only attribute nor permissions hold here";
  MasterHandle* m = open();
  ASSERT_NE(m, nullptr);
  append(m, "AAA", 1260403);
  store.close_master(m);
  EXPECT_EQ(file("EMASTER"), emaster);
  EXPECT_EQ(console.text(),
            "ZAN - " + dir.file("EMASTER") +
                " does not match MASTER (it cannot be written): only MASTER is kept "
                "up to date\r\n");
}

TEST_F(EmasterTest, RecordsThatDoNotPairAreLeftAlone) {
  // Record 0 names another data file: it is never written; record 1 is.
  emaster[192 + 2] = 7;
  write_directory();
  MasterHandle* m = open();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(console.text(), "ZAN - " + dir.file("EMASTER") +
                                ": records that do not match MASTER (1) are left as they are\r\n");
  append(m, "AAA", 1260403);
  EXPECT_EQ(file("EMASTER"), emaster);
  append(m, "BBB", 1260404);
  put_u32(emaster, 2 * 192 + 72, ieee_bits(1260404));
  EXPECT_EQ(msx::differences(emaster, file("EMASTER")), "");
  store.close_master(m);
}

TEST_F(EmasterTest, AnAdditionStoppedBetweenTheHeadersIsCompleted) {
  // MASTER counts the third security; EMASTER holds its record but its
  // header still counts two.
  master = msp::master_header(3, 3) + master.substr(53) +
           msp::master_record(3, "CCC", "GAMMA", 5, 1260401, 1260402);
  emaster += msx::emaster_record(3, "CCC", "GAMMA", 5, 1260401, 1260402);
  write_directory();
  write_file(dir.file("F3.DAT"), msp::data_file(days, 5));
  MasterHandle* m = open();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(console.text(), "");
  std::string after = file("EMASTER");
  EXPECT_EQ(get_u16(after, 0), 3);
  EXPECT_EQ(get_u16(after, 2), 3);
  EXPECT_EQ(after.substr(4), emaster.substr(4));
  append(m, "CCC", 1260403);
  EXPECT_EQ(ieee_at(file("EMASTER"), 3 * 192 + 72), 1260403.0f);
  store.close_master(m);
}

// A directory of MASTER alone: the same bytes as ever, and no new files.
TEST_F(EmasterTest, ADirectoryOfMasterAloneGetsNoNewFiles) {
  write_directory();
  std::filesystem::remove(dir.file("EMASTER"));
  MasterHandle* m = open();
  ASSERT_NE(m, nullptr);
  append(m, "BBB", 1260403);
  FileHandle* f = add(m, "NEW", "NEW ONE", 1260405);
  ASSERT_NE(f, nullptr);
  store.close_security(f);
  store.close_master(m);

  std::string new_record = msp::master_record(3, "NEW", "NEW ONE", 5, 1260405, 1260405);
  std::string expected = msp::master_header(3, 3) + master.substr(53, 53) +
                         msp::master_record(2, "BBB", "BETA", 5, 1260401, 1260403) + new_record;
  // The symbol's tail stays blank in a new record, as in every record.
  expected.replace(3 * 53 + 44, 7, std::string(7, ' '));
  EXPECT_EQ(msx::differences(expected, file("MASTER")), "");
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"MASTER", "F1.DAT", "F2.DAT", "F3.DAT", "F3.DOP"}));
  EXPECT_EQ(console.text(), "");
}

TEST_F(EmasterTest, AFullMasterAloneTakesNoMore) {
  master = msp::master_header(255, 255);
  for (int n = 1; n <= 255; ++n)
    master += msp::master_record(n, "S" + std::to_string(n), "NAME", 5, 1260401, 1260402);
  write_file(dir.file("MASTER"), master);
  MasterHandle* m = open();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(add(m, "NEW", "NEW ONE", 1260405), nullptr);
  EXPECT_EQ(console.text(),
            "ZAN - NEW not added to " + dir.path() + ": MASTER holds 255 securities\r\n");
  store.close_master(m);
  EXPECT_EQ(file("MASTER"), master);
  EXPECT_FALSE(path_exists(dir.file("XMASTER")));
}

}  // namespace
