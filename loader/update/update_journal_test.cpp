#include "loader/update/update_journal.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/journal_bytes.h"
#include "tests/support/update_test_fixture.h"

namespace {

// Gives the journal without its checksum, the form decode_journal takes and encode_journal
// returns.
std::string rewrite_journal(const std::string& path, const std::string& symbol, int start,
                            const std::vector<msp::Day>& days) {
  return journal_file::rewrite_body(path, symbol, start, days);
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
  // Cuts to nothing, to the magic alone, and to one byte short of the single record the count
  // promises: 78 + 8 + 28 = 114 bytes, cut to 113.
  for (size_t cut : {size_t{0}, size_t{8}, bytes.size() - 1})
    EXPECT_FALSE(decode_journal(bytes.substr(0, cut), journal));
  std::string wrong_kind = bytes;
  wrong_kind[8] = 'X';
  EXPECT_FALSE(decode_journal(wrong_kind, journal));
  // The 32 bytes after the 78-byte head are the 256 file-number bits, so byte 78 holds the bits of
  // F0 to F7.
  std::string addition = journal_file::head('C', "D0", "NEW") + std::string(32, '\0');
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
  // The half date sorts between days[2] and days[3], and a 32-bit real holds it exactly. The old
  // days[3] is now missing from the disk, and only the journal's records can bring it back.
  torn[3] = msp::day(1260403.5f, 7, 70);
  write_file(d0 + "/F1.DAT", msp::data_file(torn, 5));
  std::vector<msp::Day> tail = {msp::day(1260403.5f, 7, 70), days[3], days[4]};
  write_file(f.dir.file(kJournalFileName), journal_file::rewrite(d0, "IBM", 3, tail));
  f.open({d0});
  EXPECT_TRUE(replay_update_journal(*f.run)) << f.console.text();
  // Three records before position 3 stay untouched and the three saved ones follow, so the file
  // grows from five days to six.
  std::vector<msp::Day> expected = {days[0], days[1], days[2], tail[0], days[3], days[4]};
  EXPECT_EQ(f.days_of(d0, 1), expected);
  EXPECT_FALSE(path_exists(f.dir.file(kJournalFileName)));
  EXPECT_NE(f.console.text().find("ZANRUN - completing the interrupted update of IBM in "),
            std::string::npos);
}

// The journal of a directory is the one that lies in it, whatever path its
// text names; one of the current-directory form names its directory under
// any spelling.
TEST(UpdateJournal, EachPlaceIsCompletedInTheDirectoryItBelongsTo) {
  UpdateFixture f;
  std::vector<msp::Day> days = msp::days_range(1260401, 5);
  std::string d0 = f.make_directory("d0", {{"IBM", days}});
  std::string d1 = f.make_directory("d1", {{"T", days}});
  const std::vector<msp::Day> ibm_tail = {msp::day(1260405, 7, 70)};
  const std::vector<msp::Day> t_tail = {msp::day(1260405, 8, 80)};
  write_file(d0 + "/" + kJournalFileName,
             journal_file::rewrite("/nowhere", "IBM", 4, ibm_tail, journal_file::kBesideData));
  write_file(f.dir.file(kJournalFileName), journal_file::rewrite("./d1/.", "T", 4, t_tail));
  f.open({d0, f.dir.path() + "/./d1"});
  EXPECT_TRUE(replay_update_journal(*f.run)) << f.console.text();
  EXPECT_EQ(f.days_of(d0, 1).back(), ibm_tail[0]);
  EXPECT_EQ(f.days_of(d1, 1).back(), t_tail[0]);
  EXPECT_FALSE(path_exists(d0 + "/" + kJournalFileName));
  EXPECT_FALSE(path_exists(f.dir.file(kJournalFileName)));
}

TEST(UpdateJournal, StoppedAdditionLosesItsDataFile) {
  UpdateFixture f;
  std::string d0 = f.make_directory("d0", {{"IBM", msp::days_range(1260401, 2)}});
  write_file(d0 + "/F2.DAT", msp::data_file({}, 5));  // left by the stopped addition
  write_file(d0 + "/f7.dat", std::string(20, '\0'));  // there before it
  // F1 and F7 are noted as present before, which leaves F2.DAT as the one file the addition can
  // have made; it holds no price record, so it may be removed.
  write_file(f.dir.file(kJournalFileName), journal_file::addition(d0, "NEW", {1, 7}));
  f.open({d0});
  EXPECT_TRUE(replay_update_journal(*f.run)) << f.console.text();
  EXPECT_FALSE(path_exists(d0 + "/F2.DAT"));
  EXPECT_TRUE(path_exists(d0 + "/f7.dat"));
  EXPECT_TRUE(path_exists(d0 + "/F1.DAT"));
  EXPECT_FALSE(path_exists(f.dir.file(kJournalFileName)));
}

TEST(UpdateJournal, ChecksumIsCrc32) {
  EXPECT_EQ(journal_checksum("123456789"), 0xCBF43926u);  // the standard check value
  std::string bytes = seal_journal("journal");
  EXPECT_EQ(bytes.size(), 11u);
  std::string copy = bytes;
  EXPECT_TRUE(unseal_journal(copy));
  EXPECT_EQ(copy, "journal");
  // Flips one bit in each byte in turn, the seven of the text and the four of the checksum; a
  // CRC-32 detects every single-bit change.
  for (size_t at = 0; at < bytes.size(); ++at) {
    std::string damaged = bytes;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
    EXPECT_FALSE(unseal_journal(damaged)) << at;
  }
}

TEST(UpdateJournal, UnusableJournals) {
  UpdateFixture f;
  std::string d0 = f.make_directory("d0", {});
  // Another directory than any configured: kept.
  write_file(f.dir.file(kJournalFileName), journal_file::rewrite("/elsewhere", "IBM", 0, {}));
  f.open({d0});
  EXPECT_FALSE(replay_update_journal(*f.run));
  EXPECT_TRUE(path_exists(f.dir.file(kJournalFileName)));
  EXPECT_NE(
      f.console.text().find("ZANRUN - nothing updated; remove ZANUPD.JNL to go on without it\r\n"),
      std::string::npos);
  // Damaged: set aside, and nothing is updated.
  write_file(f.dir.file(kJournalFileName), "ZANJNL2");
  EXPECT_FALSE(replay_update_journal(*f.run));
  EXPECT_FALSE(path_exists(f.dir.file(kJournalFileName)));
  EXPECT_EQ(read_file(f.dir.file("ZANUPD.BAD")), "ZANJNL2");
  EXPECT_NE(f.console.text().find("ZANRUN - " + f.dir.file(kJournalFileName) + " is damaged\r\n"),
            std::string::npos);
  // A second one does not replace the first kept.
  write_file(f.dir.file(kJournalFileName), "ZANJNL2!");
  EXPECT_FALSE(replay_update_journal(*f.run));
  EXPECT_EQ(read_file(f.dir.file("ZANUPD.BAD")), "ZANJNL2");
  EXPECT_EQ(read_file(f.dir.file("ZANUPD.B01")), "ZANJNL2!");
}

}  // namespace
