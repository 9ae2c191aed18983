// The update journal is trusted only as far as it checks: a forged or
// damaged journal is set aside and nothing is updated; a reports-only run
// leaves a pending journal for the next update; a link planted where the
// journal is written never leads the write elsewhere.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "tests/support/journal_bytes.h"
#include "tests/support/msp_bytes.h"
#include "tests/support/test_files.h"

namespace {

namespace chr = std::chrono;
using msp::Day;

using msp::stored_date;

// 131 calendar days of IBM from 1 January 2026, 5 of T, and the F9.DAT of
// a security whose MASTER entry was deleted.
struct DataBase {
  TempDir dir;
  std::vector<Day> ibm;

  // Builds the directory on disk and then runs zanrun once over it, so each test starts from files
  // the loader has already accepted. A constructor cannot use the ASSERT macros, which return a
  // value-less return, so a failed first run is reported by EXPECT and the test goes on.
  DataBase() {
    std::filesystem::create_directory(dir.file("D0"));
    const chr::sys_days first = chr::sys_days{chr::year{2026} / 1 / 1};
    // Stepping through real calendar days keeps the dates valid across month ends. The 131st day
    // is 11 May 2026, stored as 1260511, which is why update() sends 1260512 as the next one.
    for (int i = 0; i < 131; ++i)
      ibm.push_back(msp::day(static_cast<float>(stored_date(first + chr::days{i})),
                             10.0f + static_cast<float>(i % 9), 100.0f + static_cast<float>(i)));
    const std::vector<Day> t = msp::days_range(1260101, 5);
    // The dates in each MASTER record must agree with the first and last day of its data file, so
    // those of IBM are taken from the vector itself.
    write_file(dir.file("D0/MASTER"),
               msp::master_header(2, 2) +
                   msp::master_record(1, "IBM", "IBM", 5, ibm.front().date, ibm.back().date) +
                   msp::master_record(2, "T", "T", 5, 1260101, 1260105));
    write_file(dir.file("D0/F1.DAT"), msp::data_file(ibm, 5));
    write_file(dir.file("D0/F2.DAT"), msp::data_file(t, 5));
    // No MASTER record names file 9, so nothing but its presence in the directory shows that these
    // three days exist.
    write_file(dir.file("D0/F9.DAT"), msp::data_file(msp::days_range(1250101, 3), 5));
    write_file(dir.file("zan.cnf"),
               crlf("DATA_FORMAT 0\nASCII_OUTPUT_FORMAT 2\nMSP_DATA_DIR0 D0\n"));
    EXPECT_EQ(run_program(ZANRUN_PATH, {"-r"}, zanrun_options(dir.path())).status, 0);
  }

  std::map<std::string, std::string> files() const { return directory_files(dir.file("D0")); }

  // The next day of IBM and of T, appended.
  RunResult update(const std::vector<std::string>& extra = {}) {
    // The file is written anew on each call, so a second update sends the same two quotes. Both
    // dates follow directly on the stored ones: 1260511 to 1260512 for IBM, 1260105 to 1260106 for
    // T.
    write_file(dir.file("QUOTES.PRN"),
               crlf(quote_line("IBM", 1260512, 30, 3000) + quote_line("T", 1260106, 31, 3100)));
    std::vector<std::string> args = extra;
    args.insert(args.end(), {"-a", "QUOTES.PRN"});
    return run_program(ZANRUN_PATH, args, zanrun_options(dir.path()));
  }
};

// Takes the day by value, so the history held by the fixture keeps its own close.
Day with_close(Day day, float close) {
  day.close = close;
  return day;
}

// The bytes are made by a function because most cases need the history of the DataBase built for
// that case.
struct Forged {
  const char* name;
  std::function<std::string(const std::vector<Day>& ibm)> bytes;
};

// Each entry is meant to break one rule and keep the others, so that a refusal can be traced to
// that rule. The position given to rewrite counts the records that stay before the new ones: 130
// replaces the last day of IBM, 131 adds after it.
const Forged kForged[] = {
    {"position past the end of the file",
     [](const auto&) {
       return journal_file::rewrite("D0", "IBM", 5000, {msp::day(1260512, 1, 1)});
     }},
    {"more records than a run writes (924 KB)",
     [](const auto&) {
       // At 28 bytes a day, 33000 days make the 924 KB of the name. The dates rise by one each
       // time and position 131 is the end of the file, so neither order nor position is at fault.
       std::vector<Day> days;
       for (int i = 0; i < 33000; ++i)
         days.push_back(msp::day(static_cast<float>(1260512 + i), 1, 1));
       return journal_file::rewrite("D0", "IBM", 131, days);
     }},
    {"a day dated zero",
     [](const auto&) { return journal_file::rewrite("D0", "IBM", 131, {msp::day(0, 1, 1)}); }},
    {"a whole history cut to one record",
     [](const auto& ibm) { return journal_file::rewrite("D0", "IBM", 0, {ibm.back()}); }},
    {"a NaN price",
     [](const auto& ibm) {
       // Date and position are those of the real last day; the close alone is unusable.
       return journal_file::rewrite(
           "D0", "IBM", 130, {with_close(ibm.back(), std::numeric_limits<float>::quiet_NaN())});
     }},
    {"days out of date order",
     [](const auto& ibm) {
       // The two last days change places. The first of them still follows ibm[128], so the fault
       // lies between the new records and not where they join the old.
       return journal_file::rewrite("D0", "IBM", 129, {ibm[130], ibm[129]});
     }},
    {"a first day not after the record before it",
     [](const auto& ibm) {
       // The two days rise among themselves, but ibm[10] is 1260111 and the record kept before it
       // is ibm[129], 1260510.
       return journal_file::rewrite("D0", "IBM", 130, {ibm[10], ibm[130]});
     }},
    {"a security the directory does not hold",
     [](const auto& ibm) { return journal_file::rewrite("D0", "XYZ", 0, {ibm[0]}); }},
    {"an addition that would delete a data file holding days",
     [](const auto&) {
       // If this were carried out a file would vanish from D0, which the comparison of snapshots
       // by name would show.
       return journal_file::addition("D0", "NEW", {1, 2});
     }},
    {"a checksum that does not hold",
     [](const auto& ibm) {
       std::string bytes = journal_file::rewrite("D0", "IBM", 130, {with_close(ibm.back(), 99)});
       // One bit is turned after the checksum was made, so the length stays right and the sum no
       // longer matches.
       bytes[90] = static_cast<char>(bytes[90] ^ 1);
       return bytes;
     }},
    {"a journal cut short",
     [](const auto& ibm) {
       std::string bytes = journal_file::rewrite("D0", "IBM", 130, {with_close(ibm.back(), 99)});
       return bytes.substr(0, bytes.size() - 1);
     }},
    {"a journal without its checksum",
     [](const auto& ibm) {
       // The body still bears the mark of the newer form, which promises a checksum that is not
       // there.
       return journal_file::rewrite_body("D0", "IBM", 130, {with_close(ibm.back(), 99)});
     }},
    {"a journal of the first form (no checksum) that does not fit",
     [](const auto& ibm) {
       std::string bytes = journal_file::rewrite_body("D0", "IBM", 0, {ibm.back()});
       // Byte 6 tells the form of the journal. With '1' no checksum is expected, so this one has
       // to be refused for its content: it would cut 131 days to one.
       bytes[6] = '1';
       return bytes;
     }},
};

TEST(ForgedJournal, IsSetAsideAndNothingIsUpdated) {
  for (const Forged& forged : kForged) {
    SCOPED_TRACE(forged.name);
    // A new data base for each case, because a case leaves ZANUPD.BAD and an updated F1.DAT
    // behind.
    DataBase db;
    const std::string journal = forged.bytes(db.ibm);
    write_file(db.dir.file("ZANUPD.JNL"), journal);
    const auto before = db.files();
    RunResult r = db.update();
    EXPECT_EQ(r.status, 255) << r.out;
    EXPECT_NE(r.out.find("ZANRUN - nothing updated; the journal was kept as ZANUPD.BAD\n"),
              std::string::npos)
        << r.out;
    // Compared inside EXPECT_TRUE so that a failure prints the short message and not the binary
    // content of every file.
    EXPECT_TRUE(db.files() == before) << "the data base changed";
    EXPECT_FALSE(path_exists(db.dir.file("ZANUPD.JNL")));
    EXPECT_TRUE(read_file(db.dir.file("ZANUPD.BAD")) == journal);
    // With the journal aside, the update goes ahead.
    RunResult again = db.update();
    EXPECT_EQ(again.status, 0) << again.out;
    // The 131 days of the fixture and the one day of the quote file.
    EXPECT_EQ(msp::read_days(read_file(db.dir.file("D0/F1.DAT")), 5).size(), 132u);
    EXPECT_TRUE(path_exists(db.dir.file("D0/F9.DAT")));
  }
}

// A journal left by a stopped run: the last day of IBM rewritten.
TEST(PendingJournal, ReportsOnlyLeavesItForTheNextUpdate) {
  DataBase db;
  const std::string journal =
      journal_file::rewrite("D0", "IBM", 130, {with_close(db.ibm.back(), 99)});
  write_file(db.dir.file("ZANUPD.JNL"), journal);
  const auto before = db.files();
  // The run has to mention the journal and still end with status 0, without touching the data base
  // or the journal.
  RunResult report = run_program(ZANRUN_PATH, {"-r"}, zanrun_options(db.dir.path()));
  EXPECT_EQ(report.status, 0) << report.out;
  EXPECT_NE(report.out.find(
                "ZANRUN - an interrupted update is pending in ZANUPD.JNL; run ZANRUN without -r to "
                "complete it\n"),
            std::string::npos)
      << report.out;
  EXPECT_TRUE(db.files() == before) << "a reports-only run wrote the data base";
  EXPECT_TRUE(read_file(db.dir.file("ZANUPD.JNL")) == journal);

  RunResult update = db.update();
  EXPECT_EQ(update.status, 0) << update.out;
  EXPECT_NE(update.out.find("ZANRUN - completing the interrupted update of IBM in D0\n"),
            std::string::npos)
      << update.out;
  const std::vector<Day> days = msp::read_days(read_file(db.dir.file("D0/F1.DAT")), 5);
  // Asserted, because the next line reads element 130. The count is 131 days with the last one
  // rewritten, plus the new day.
  ASSERT_EQ(days.size(), 132u);
  // The fixture holds no value of 99, so this close can have come from the journal alone.
  EXPECT_EQ(days[130].close, 99);
  EXPECT_FALSE(path_exists(db.dir.file("ZANUPD.JNL")));
}

// A journal of the first form, left by a stopped run of an earlier build,
// is still completed when it fits.
TEST(PendingJournal, OneOfTheFirstFormIsCompleted) {
  DataBase db;
  std::string journal =
      journal_file::rewrite_body("D0", "IBM", 130, {with_close(db.ibm.back(), 99)});
  // Body without checksum and '1' in byte 6: the same marking as the refused case in kForged, but
  // here the record fits the history.
  journal[6] = '1';
  write_file(db.dir.file("ZANUPD.JNL"), journal);
  RunResult update = db.update();
  EXPECT_EQ(update.status, 0) << update.out;
  const std::vector<Day> days = msp::read_days(read_file(db.dir.file("D0/F1.DAT")), 5);
  ASSERT_EQ(days.size(), 132u);
  EXPECT_EQ(days[130].close, 99);
  EXPECT_FALSE(path_exists(db.dir.file("ZANUPD.JNL")));
}

// A journal in the data directory, as this build writes it, belongs to
// that directory whatever path its text holds: a run from another current
// directory, naming the directory by another spelling, completes it.
TEST(JournalBesideTheData, IsCompletedByARunFromAnywhere) {
  DataBase db;
  const std::string journal = journal_file::rewrite(
      "D0", "IBM", 130, {with_close(db.ibm.back(), 99)}, journal_file::kBesideData);
  write_file(db.dir.file("D0/ZANUPD.JNL"), journal);
  TempDir other;
  write_file(other.file("zan.cnf"), crlf("DATA_FORMAT 0\nASCII_OUTPUT_FORMAT 2\nMSP_DATA_DIR0 " +
                                         db.dir.file("D0") + "/.\n"));
  RunResult report = run_program(ZANRUN_PATH, {"-r"}, zanrun_options(other.path()));
  EXPECT_EQ(report.status, 0) << report.out;
  EXPECT_NE(report.out.find("ZANRUN - an interrupted update is pending in " + db.dir.file("D0") +
                            "/./ZANUPD.JNL; run ZANRUN without -r"),
            std::string::npos)
      << report.out;
  EXPECT_TRUE(read_file(db.dir.file("D0/ZANUPD.JNL")) == journal);

  write_file(other.file("QUOTES.PRN"), crlf(quote_line("T", 1260106, 31, 3100)));
  RunResult r = run_program(ZANRUN_PATH, {"-a", "QUOTES.PRN"}, zanrun_options(other.path()));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("ZANRUN - completing the interrupted update of IBM in "), std::string::npos)
      << r.out;
  const std::vector<Day> days = msp::read_days(read_file(db.dir.file("D0/F1.DAT")), 5);
  ASSERT_EQ(days.size(), 131u);
  EXPECT_EQ(days.back().close, 99);
  EXPECT_FALSE(path_exists(db.dir.file("D0/ZANUPD.JNL")));
  // The first directory's run finds nothing left to set aside.
  RunResult first = db.update();
  EXPECT_EQ(first.status, 0) << first.out;
  EXPECT_EQ(msp::read_days(read_file(db.dir.file("D0/F1.DAT")), 5).size(), 132u);
}

// One that does not fit is set aside where it lies, and nothing is updated.
TEST(JournalBesideTheData, OneThatDoesNotFitIsSetAsideInItsDirectory) {
  DataBase db;
  const std::string journal =
      journal_file::rewrite("D0", "IBM", 0, {db.ibm.back()}, journal_file::kBesideData);
  const auto before = db.files();
  write_file(db.dir.file("D0/ZANUPD.JNL"), journal);
  RunResult r = db.update();
  EXPECT_EQ(r.status, 255) << r.out;
  EXPECT_NE(r.out.find("ZANRUN - D0/ZANUPD.JNL does not fit the data file it names\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("ZANRUN - nothing updated; the journal was kept as D0/ZANUPD.BAD\n"),
            std::string::npos)
      << r.out;
  auto after = db.files();
  EXPECT_TRUE(after.erase("ZANUPD.BAD") == 1 && after.erase("ZANUPD.JNL") == 0);
  EXPECT_TRUE(after == before) << "the data base changed";
  EXPECT_TRUE(read_file(db.dir.file("D0/ZANUPD.BAD")) == journal);
}

// ZANUPD.TMP as a link to a file the user can write: the journal is made
// as a file of its own, and the linked file keeps its bytes.
TEST(PlantedLink, TheJournalNeverWritesThroughIt) {
  DataBase db;
  TempDir elsewhere;
  write_file(elsewhere.file("precious"), "precious bytes\n");
  ASSERT_EQ(symlink(elsewhere.file("precious").c_str(), db.dir.file("D0/ZANUPD.TMP").c_str()), 0);
  // The last day of IBM replaced: a rewrite in place, with its journal.
  write_file(db.dir.file("QUOTES.PRN"),
             crlf(quote_line("IBM", static_cast<int>(db.ibm.back().date), 77, 7700)));
  RunResult r = run_program(ZANRUN_PATH, {"-a", "QUOTES.PRN"}, zanrun_options(db.dir.path()));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(read_file(elsewhere.file("precious")), "precious bytes\n");
  EXPECT_FALSE(std::filesystem::is_symlink(db.dir.file("D0/ZANUPD.TMP")));
  EXPECT_FALSE(path_exists(db.dir.file("D0/ZANUPD.JNL")));
  const std::vector<Day> days = msp::read_days(read_file(db.dir.file("D0/F1.DAT")), 5);
  ASSERT_EQ(days.size(), 131u);
  EXPECT_EQ(days.back().close, 77);
}

}  // namespace
