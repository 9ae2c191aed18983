#include "loader/update/update_journal.h"

#include <gtest/gtest.h>

#include <cstring>

#include "loader/update/update_test_fixture.h"

namespace {

// A journal written out byte by byte.
std::string journal_bytes(char kind, const std::string& path, const std::string& symbol) {
  std::string bytes("ZANJNL1\0", 8);
  bytes.push_back(kind);
  std::string field = path;
  field.resize(60, '\0');
  bytes += field;
  field = symbol;
  field.resize(9, '\0');
  bytes += field;
  return bytes;
}

void add_u32(std::string& bytes, uint32_t value) {
  std::string field(4, '\0');
  put_u32(field, 0, value);
  bytes += field;
}

void add_real(std::string& bytes, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  add_u32(bytes, bits);
}

std::string rewrite_journal(const std::string& path, const std::string& symbol, int start,
                            const std::vector<msp::Day>& days) {
  std::string bytes = journal_bytes('R', path, symbol);
  add_u32(bytes, static_cast<uint32_t>(start));
  add_u32(bytes, static_cast<uint32_t>(days.size()));
  for (const msp::Day& d : days)
    for (float v : {d.date, d.high, d.low, d.close, d.volume, d.open, d.open_interest}) add_real(bytes, v);
  return bytes;
}

TEST(UpdateJournal, DecodesWholeJournalsOnly) {
  std::string bytes = rewrite_journal("D0", "IBM", 3, {msp::day(1260404, 5, 50)});
  UpdateJournal journal;
  ASSERT_TRUE(decode_journal(bytes, journal));
  EXPECT_EQ(journal.kind, kJournalRewrite);
  EXPECT_EQ(journal.directory_path, "D0");
  EXPECT_EQ(journal.symbol, "IBM");
  EXPECT_EQ(journal.rewrite_start, 3);
  ASSERT_EQ(journal.records.size(), 1u);
  EXPECT_EQ(journal.records[0].close, 5);
  EXPECT_EQ(encode_journal(journal), bytes);
  for (size_t cut : {size_t{0}, size_t{8}, bytes.size() - 1}) EXPECT_FALSE(decode_journal(bytes.substr(0, cut), journal));
  std::string wrong_kind = bytes;
  wrong_kind[8] = 'X';
  EXPECT_FALSE(decode_journal(wrong_kind, journal));
  std::string addition = journal_bytes('C', "D0", "NEW") + std::string(32, '\0');
  addition[78] = 0x06;  // F1.DAT and F2.DAT were there
  ASSERT_TRUE(decode_journal(addition, journal));
  EXPECT_TRUE(journal.data_files[1] && journal.data_files[2]);
  EXPECT_EQ(journal.data_files.count(), 2u);
}

TEST(UpdateJournal, ReplayWritesTheSavedRecordsThenHeaderAndMaster) {
  UpdateFixture f;
  std::vector<msp::Day> days = msp::days_range(1260401, 5);
  std::string d0 = f.make_directory("d0", {{"IBM", days}});
  // As a stopped run leaves it: day 3 replaced by the new day 4 on disk,
  // the header still counting five records.
  std::vector<msp::Day> torn = days;
  torn[3] = msp::day(1260403.5f, 7, 70);
  write_file(d0 + "/F1.DAT", msp::data_file(torn, 5));
  std::vector<msp::Day> tail = {msp::day(1260403.5f, 7, 70), days[3], days[4]};
  write_file(f.dir.file(kJournalFileName), rewrite_journal(d0, "IBM", 3, tail));
  f.open({d0});
  EXPECT_TRUE(replay_update_journal(*f.run));
  std::vector<msp::Day> expected = {days[0], days[1], days[2], tail[0], days[3], days[4]};
  EXPECT_EQ(f.days_of(d0, 1), expected);
  EXPECT_FALSE(path_exists(f.dir.file(kJournalFileName)));
  EXPECT_NE(f.console.text().find("ZANRUN - completing the interrupted update of IBM in "), std::string::npos);
}

TEST(UpdateJournal, StoppedAdditionLosesItsDataFile) {
  UpdateFixture f;
  std::string d0 = f.make_directory("d0", {{"IBM", msp::days_range(1260401, 2)}});
  write_file(d0 + "/F2.DAT", std::string(20, '\0'));    // left by the stopped addition
  write_file(d0 + "/f7.dat", std::string(20, '\0'));    // there before it
  std::string bytes = journal_bytes('C', d0, "NEW") + std::string(32, '\0');
  bytes[78] = static_cast<char>(0x82);  // F1.DAT and F7.DAT
  write_file(f.dir.file(kJournalFileName), bytes);
  f.open({d0});
  replay_update_journal(*f.run);
  EXPECT_FALSE(path_exists(d0 + "/F2.DAT"));
  EXPECT_TRUE(path_exists(d0 + "/f7.dat"));
  EXPECT_TRUE(path_exists(d0 + "/F1.DAT"));
  EXPECT_FALSE(path_exists(f.dir.file(kJournalFileName)));
}

TEST(UpdateJournal, UnusableJournals) {
  UpdateFixture f;
  std::string d0 = f.make_directory("d0", {});
  // Another directory than any configured: kept.
  write_file(f.dir.file(kJournalFileName), rewrite_journal("/elsewhere", "IBM", 0, {}));
  f.open({d0});
  EXPECT_FALSE(replay_update_journal(*f.run));
  EXPECT_TRUE(path_exists(f.dir.file(kJournalFileName)));
  EXPECT_NE(f.console.text().find("ZANRUN - nothing updated; remove ZANUPD.JNL to go on without it\r\n"),
            std::string::npos);
  // Damaged: removed.
  write_file(f.dir.file(kJournalFileName), "ZANJNL1");
  EXPECT_TRUE(replay_update_journal(*f.run));
  EXPECT_FALSE(path_exists(f.dir.file(kJournalFileName)));
  EXPECT_NE(f.console.text().find("ZANRUN - ZANUPD.JNL is damaged and was removed\r\n"), std::string::npos);
}

}  // namespace
