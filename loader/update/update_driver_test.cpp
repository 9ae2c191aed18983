#include "loader/update/update_driver.h"

#include <gtest/gtest.h>

#include "tests/support/update_test_fixture.h"

namespace {

TEST(UpdateDriver, BatchesOfOneSymbolAreMergedSeparately) {
  UpdateFixture f;
  std::string d0 = f.make_directory(
      "d0", {{"IBM", msp::days_range(1260401, 2)}, {"T", msp::days_range(1260401, 2)}});
  f.open({d0});
  // IBM comes back after T, so its security is flushed, then located and loaded a second time. The
  // last batch must see what the first one wrote: 2 days on file, 2 from the first batch and 1
  // from the last make 5.
  ASSERT_EQ(f.update(quote_line("IBM", 1260403, 3, 30) + quote_line("IBM", 1260404, 4, 40) +
                     quote_line("T", 1260403, 5, 50) + quote_line("IBM", 1260405, 6, 60)),
            0);
  std::vector<msp::Day> ibm = f.days_of(d0, 1), t = f.days_of(d0, 2);
  ASSERT_EQ(ibm.size(), 5u);
  EXPECT_EQ(ibm[4], msp::day(1260405, 6, 60));
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(f.report.line_counter, 5 + 3);  // one report line a batch
}

TEST(UpdateDriver, StaleIndexEntryIsFoundInItsDirectory) {
  UpdateFixture f;
  std::string d0 = f.make_directory("d0", {{"T", msp::days_range(1260401, 1)}});
  std::string d1 = f.make_directory("d1", {{"IBM", msp::days_range(1260401, 1)}});
  f.open({d0, d1});
  SymbolSummary s = f.summary_of("IBM");
  ASSERT_EQ(s.directory, 1);
  s.directory = 0;  // as if the index had been made with another setup
  // locate_security tries the indexed directory 0 first, finds no IBM there and goes on through
  // the directories. It then corrects both the directory and the offset; 53 is the first
  // security's record, right behind the 53-byte MASTER header.
  index_write_summary(f.index, s);
  ASSERT_EQ(f.update(quote_line("IBM", 1260402, 3, 30)), 0);
  EXPECT_EQ(f.days_of(d1, 1).size(), 2u);
  s = f.summary_of("IBM");
  EXPECT_EQ(s.directory, 1);
  EXPECT_EQ(s.master_offset, 53);
}

TEST(UpdateDriver, UnusableAndMissingSymbolsAreSkipped) {
  UpdateFixture f;
  f.settings.SKIP_MISSING_SYMBOLS = 1;
  std::string d0 = f.make_directory("d0", {{"IBM", msp::days_range(1260401, 1)}});
  f.open({d0});
  ASSERT_EQ(f.update(quote_line("LONGSYMBOL", 1260402, 3, 30) + quote_line("NEW", 1260402, 3, 30) +
                     quote_line("IBM", 1260402, 3, 30)),
            0);
  EXPECT_NE(f.console.text().find("LONGSYMBOL is longer than 8 characters"), std::string::npos);
  // With SKIP_MISSING_SYMBOLS set, a missing symbol is dropped before any question and without a
  // message.
  EXPECT_EQ(f.console.text().find("NEW"), std::string::npos);
  EXPECT_EQ(f.days_of(d0, 1).size(), 2u);
  SymbolSummary s;
  EXPECT_EQ(index_lookup(f.index, "NEW", s), 0);
  // The first 8 characters of LONGSYMBOL: a symbol cut to fit must not reach the index either.
  EXPECT_EQ(index_lookup(f.index, "LONGSYMB", s), 0);
}

// The re-sort message: once a file, for a line older than the line before
// it of the same symbol; a new symbol starts its dates afresh.
TEST(UpdateDriver, LinesOutOfDateOrderAreToldOnceAFile) {
  struct Case {
    std::vector<std::pair<const char*, int>> lines;
    size_t told;
  };
  // The first case steps back three times but is told once, since the flag lasts for the whole
  // file. In the third only T's 1260408 after 1260410 counts; IBM's 1260407 opens a new batch,
  // where the previous date is 0 again.
  const Case cases[] = {
      {{{"IBM", 1260410}, {"IBM", 1260409}, {"IBM", 1260408}, {"IBM", 1260407}}, 1},
      {{{"IBM", 1260410}, {"T", 1260409}, {"T", 1260410}}, 0},
      {{{"IBM", 1260408}, {"IBM", 1260409}, {"T", 1260410}, {"T", 1260408}, {"IBM", 1260407}}, 1},
  };
  const std::string message = "\r\nASCII input not in date order. Will re-sort.\r\n";
  for (const Case& c : cases) {
    UpdateFixture f;
    std::string d0 = f.make_directory(
        "d0", {{"IBM", msp::days_range(1260401, 2)}, {"T", msp::days_range(1260401, 2)}});
    f.open({d0});
    std::string lines;
    for (const auto& [symbol, date] : c.lines) lines += quote_line(symbol, date, 3, 30);
    f.console.cells.clear();
    ASSERT_EQ(f.update(lines), 0);
    const std::string text = f.console.text();
    size_t told = 0;
    for (size_t at = text.find(message); at != std::string::npos; at = text.find(message, at + 1))
      ++told;
    EXPECT_EQ(told, c.told) << lines;
  }
}

TEST(UpdateDriver, UnreadableInterchangeFile) {
  UpdateFixture f;
  std::string d0 = f.make_directory("d0", {});
  f.open({d0});
  EXPECT_EQ(update_from_interchange(*f.run, f.dir.file("NONE.PRN").c_str()), -1);
}

TEST(UpdateDriver, ReportsOnlyChangesNoDataFile) {
  UpdateFixture f;
  std::string d0 = f.make_directory("d0", {{"IBM", msp::days_range(1260401, 3)}, {"EMPTY", {}}});
  // Read before the run opens the directory, so a change made by opening would show too.
  const std::string master = read_file(d0 + "/MASTER"), data = read_file(d0 + "/F1.DAT");
  f.open({d0});
  f.run->reports_only = true;
  EXPECT_EQ(report_all_securities(*f.run), 0);
  EXPECT_EQ(read_file(d0 + "/MASTER"), master);
  EXPECT_EQ(read_file(d0 + "/F1.DAT"), data);
  EXPECT_EQ(f.report.line_counter, 5 + 1);  // the empty security is skipped
  // Three days give 4, because last_record also counts the data file's header record.
  EXPECT_EQ(f.summary_of("IBM").last_record, 4);
}

}  // namespace

namespace {

TEST(UpdateDriver, SymbolsThatCannotBeStored) {
  struct Case {
    int format;
    const char* symbol;
    bool usable;
  };
  // Only format 1 makes the symbol a file name, so BRK/A passes in format 0. The length limit
  // holds for both.
  for (Case c :
       {Case{0, "BRK/A", true}, Case{1, "BRK/A", false}, Case{1, "..", false}, Case{1, ".", false},
        Case{1, "..A", true}, Case{0, "ABCDEFGHI", false}, Case{1, "ABCDEFGH", true}}) {
    UpdateFixture f;
    f.settings.DATA_FORMAT = static_cast<short>(c.format);
    std::string d0 = f.make_directory("d0", {});
    f.open({d0});
    f.console.cells.clear();
    EXPECT_EQ(symbol_is_usable(*f.run, c.symbol), c.usable) << c.format << " " << c.symbol;
    EXPECT_EQ(f.console.text().find(c.symbol) != std::string::npos, !c.usable) << c.symbol;
  }
}

}  // namespace

namespace {

// A symbol-less file whose symbol question got no answer applies nothing;
// a layout with open and open interest makes 7-field securities.
TEST(UpdateDriver, SymbolLessFileWithoutAnswerAndSevenFields) {
  UpdateFixture f;
  f.set_answers("");
  f.settings.ASCII_OUTPUT_FORMAT = 7;
  std::string d0 = f.make_directory("d0", {});
  f.open({d0});
  write_file(f.dir.file("QUOTES.TXT"), crlf("\"04/09/26\",1,2,0.5,1.5,100,7\n"));
  ASSERT_EQ(update_from_interchange(*f.run, f.dir.file("QUOTES.TXT").c_str()), 0);
  EXPECT_EQ(get_u16(read_file(d0 + "/MASTER"), 0), 0);

  f.settings.ASCII_OUTPUT_FORMAT = 3;
  std::fclose(f.answers);
  f.set_answers("IBM CORP\n1\n");
  // The run and its reader each hold the answers pointer; one left unchanged would still point to
  // the closed stream.
  f.run->answers = f.reader.answers = f.answers;
  ASSERT_EQ(f.update("IBM,1260409,1,2,0.5,1.5,100,7\n"), 0);
  std::string master = read_file(d0 + "/MASTER");
  ASSERT_EQ(get_u16(master, 0), 1);
  // Seven fields of 4 bytes make a 28-byte record.
  EXPECT_EQ(master[53 + 3], 28);
  EXPECT_EQ(master[53 + 4], 7);
  // The open, first among the line's prices, is stored after the volume.
  EXPECT_EQ(f.days_of(d0, 1, 7), (std::vector<msp::Day>{{1260409, 2, 0.5f, 1.5f, 100, 1, 7}}));
}

}  // namespace
