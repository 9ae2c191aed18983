// The built loader on captures of Dow Jones, GEnie, CompuServe and the
// Prodigy market screens: each capture is written here as the service
// showed it, and the interchange file (layout 3: symbol, date, open, high,
// low, close, volume, 0) is compared line by line.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "loader/capture/capture_service.h"
#include "tests/support/test_files.h"

namespace {

using Lines = std::vector<std::string>;

// A line of texts placed at columns (from 0), blanks between.
std::string placed(std::vector<std::pair<int, std::string>> fields) {
  std::string line;
  for (auto& [column, text] : fields) {
    if (line.size() < static_cast<size_t>(column)) line.resize(column, ' ');
    line.replace(column, text.size(), text);
  }
  return line + "\n";
}

// A text that ends just before column end.
std::pair<int, std::string> right(int end, const std::string& text) {
  return {end - static_cast<int>(text.size()), text};
}

::testing::AssertionResult contains(const std::string& text, const std::string& part) {
  if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << part << "\" not in:\n" << text;
}

std::string joined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The stored year (years since 1900) of today: quotes of screens that show
// no year are dated with it.
std::string this_year() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return std::to_string(local.tm_year);
}

struct LoaderResult {
  RunResult run;
  std::string interchange;
};

// Runs zanrun in a fresh directory on the named captures, with layout 3
// into OUT.PRN; no data directory is configured, so the run ends after
// the import.
LoaderResult run_loader(const std::vector<std::pair<std::string, std::string>>& captures,
                        const std::string& ticker_cnf = "") {
  TempDir dir;
  std::vector<std::string> args{"-f", "3", "-a", "OUT.PRN"};
  for (auto& [name, text] : captures) {
    write_file(dir.file(name), crlf(text));
    args.push_back(name);
  }
  if (!ticker_cnf.empty()) write_file(dir.file("ticker.cnf"), crlf(ticker_cnf));
  RunOptions options;
  options.directory = dir.path();
  LoaderResult result{run_program(ZANRUN_PATH, args, options), ""};
  // Without a data directory the run stops after the import.
  EXPECT_EQ(result.run.status, 253) << result.run.out << result.run.err;
  if (path_exists(dir.file("OUT.PRN"))) result.interchange = read_file(dir.file("OUT.PRN"));
  return result;
}

std::string hq_line(const std::string& date, const std::string& first, const std::string& second,
                    const std::string& close, const std::string& volume) {
  return placed(
      {{0, date}, right(20, first), right(31, second), right(42, close), right(54, volume)});
}

TEST(ServicesEndToEnd, DowJonesCapturesAndTheRecognitionOrder) {
  std::string hq =
      "Dow Jones News/Retrieval\nSTOCK IBM\n"
      "  DATE        HIGH        LOW        CLOSE      VOLUME\n" +
      hq_line("04/09/92", "98 1/4", "97", "98", "12345") +
      hq_line("04/10/92", "99", "97 1/2", "98 1/2", "2000") + "INDUSTRIALS\n" +
      hq_line("04/10/92", "3300.5", "3250.25", "3280", "1702");
  std::string tradeline =
      std::string("                            TRADELINE (R)\n") +
      "Issue:  gm    GENERAL MOTORS CORP\n" +
      placed({{0, "04/09/92  12345"}, {28, "40 1/4"}, {44, "39"}, {57, "39 1/2"}}) +
      placed({{0, "04/10/92  20000"}, {28, "41 38 40.5"}}) +
      placed({{0, "04/13/92  100"}, {28, "41 42 40"}});  // low above close
  // Lines of the //HQ form with no STOCK line: the //HQ parser, which comes
  // before //TRADELINE, claims them for the last //HQ security.
  std::string more = hq_line("04/13/92", "3310", "3260", "3300", "1800");
  LoaderResult r = run_loader({{"hq.cap", hq}, {"tradeline.cap", tradeline}, {"more.cap", more}});

  EXPECT_TRUE(contains(r.run.out, "ZAN - scanned 3 quotes in DOW JONES //HQ file HQ.CAP\n"));
  EXPECT_TRUE(
      contains(r.run.out, "ZAN - scanned 2 quotes in DOW JONES //TRADELINE file TRADELINE.CAP\n"));
  EXPECT_TRUE(contains(r.run.out, "ZAN: check following //TRADELINE quote\n04/13/92  100"));
  EXPECT_TRUE(contains(r.run.out, "ZAN - scanned 1 quotes in DOW JONES //HQ file MORE.CAP\n"));
  EXPECT_EQ(r.interchange, crlf(joined({
                               "DJ-30,920410,3280.000,3300.500,3250.250,3280.000,17020,0",
                               "DJ-30,920413,3300.000,3310.000,3260.000,3300.000,18000,0",
                               "GM,920409,39.500,40.250,39.000,39.500,123,0",
                               "GM,920410,40.500,41.000,38.000,40.500,200,0",
                               "IBM,920409,98.000,98.250,97.000,98.000,12345,0",
                               "IBM,920410,98.500,99.000,97.500,98.500,2000,0",
                           })));
}

// The GEnie closing-quotes header: type at 32, class at 35, layout letter
// at 45.
std::string closing_header(char letter) {
  std::string header = "Tick  Description               TP C Date  ";
  header.resize(45, ' ');
  return header + letter + " Volume\n";
}

TEST(ServicesEndToEnd, GenieClosingQuotesAndGenieQuotes) {
  std::string closing =
      "GEnie closing quotes\n" + closing_header('H') +
      placed({{0, "IBM   INTL BUSINESS MACHINES"}, {37, "01/02  98.25  97  98  12345"}}) +
      placed({{0, "IBM   INTL BUSINESS MACHINES"}, {37, "01/03  99  98  98.5  500"}}) +
      closing_header('B') +
      placed({{0, "XYZ XYZ CORP PFD"}, {32, "P"}, {35, "A"}, {37, "01/02 19.5 19.75 300"}}) +
      placed({{0, "XYZ XYZ CORP PFD"}, {32, "P"}, {35, "A"}, {37, "01/03 19.25 19.5 100"}});
  std::string quotes =
      "Welcome to GEnie Quotes\n"
      "CUSIP      TICKER  ISSUER                 ISSUE DESCRIPTION\n"
      "370442105  gm      GENERAL MOTORS CORP    COM\n"
      "920409, 12345, 40.25, 39, 39.5\n"
      "920410, 20000, 41, 38, 40.5\n";
  // GEnie Quotes stay after their ticker line: a later file of dated lines
  // alone is claimed for the same security.
  std::string later = "920413, 15000, 41.5, 40, 41\n";
  LoaderResult r =
      run_loader({{"closing.cap", closing}, {"quotes.cap", quotes}, {"later.cap", later}});
  std::string year = this_year();
  EXPECT_TRUE(
      contains(r.run.out, "ZAN - scanned 4 quotes in GENIE CLOSING QUOTES file CLOSING.CAP\n"));
  EXPECT_TRUE(contains(r.run.out, "ZAN - scanned 2 quotes in GENIE QUOTES file QUOTES.CAP\n"));
  EXPECT_TRUE(contains(r.run.out, "ZAN - scanned 1 quotes in GENIE QUOTES file LATER.CAP\n"));
  EXPECT_EQ(r.interchange, crlf(joined({
                               "GM,920409,39.500,40.250,39.000,39.500,12345,0",
                               "GM,920410,40.500,41.000,38.000,40.500,20000,0",
                               "GM,920413,41.000,41.500,40.000,41.000,15000,0",
                               "IBM," + year + "0102,98.000,98.250,97.000,98.000,12345,0",
                               "IBM," + year + "0103,98.500,99.000,98.000,98.500,500,0",
                               "XYZ.A," + year + "0102,19.750,19.750,19.500,19.750,300,0",
                               "XYZ.A," + year + "0103,19.500,19.500,19.250,19.500,100,0",
                           })));
}

// A QQUOTE answer: volume, high, low, last and change ending before
// columns 33, 43, 53, 62 and 70; the update at 71.
std::string answer(const std::string& name, const Lines& numbers, const std::string& update) {
  return placed({{0, name},
                 right(33, numbers[0]),
                 right(43, numbers[1]),
                 right(53, numbers[2]),
                 right(62, numbers[3]),
                 right(70, numbers[4]),
                 {71, update}});
}

TEST(ServicesEndToEnd, CompuServeQquoteAndCim) {
  std::string qquote =
      "CompuServe Information Service\n"
      "Quick Quote QQUOTE\n"
      "Issue: ibm,xyz,gm\n"
      "Name                       Volume    Hi/Ask   Low/Bid     Last  Change Update\n"
      "------------------------------------------------------------------------------\n" +
      answer("INTL BUSINESS MACH", {"12345", "98.25", "97", "98", "+1"}, "1/02") +
      "XYZ not found.\n" +
      answer("GENERAL MOTORS CORP", {"500", "40", "39", "39.5", "-0.25"}, "10:42");
  std::string cim =
      " Ticker   Volume      High       Low      Last     Change    Update\n" +
      placed({{1, "F"}, {9, " 7000       5          4          4.5       +0.5"}, {61, " 1/02"}}) +
      placed({{1, ""}, {9, " 7000       5          4          4.5       +0.5"}, {61, " 1/02"}});
  // Once a CIM table has begun, its lines are taken in later files too.
  std::string later =
      placed({{1, "T"}, {9, " 9000       30         29         29.5      0"}, {61, " 1/02"}});
  LoaderResult r = run_loader({{"qquote.cap", qquote}, {"cim.cap", cim}, {"later.cap", later}});
  std::string year = this_year();
  EXPECT_TRUE(
      contains(r.run.out, "ZAN - scanned 2 quotes in CIS QQUOTES/BASICQUOTES file QQUOTE.CAP\n"));
  EXPECT_TRUE(contains(r.run.out, "ZAN - scanned 1 quotes in CIM QUOTES file CIM.CAP\n"));
  EXPECT_TRUE(contains(r.run.out, "ZAN - scanned 1 quotes in CIM QUOTES file LATER.CAP\n"));
  EXPECT_EQ(r.interchange, crlf(joined({
                               "F," + year + "0102,4.500,5.000,4.000,4.500,7000,0",
                               "GM," + year + "0102,39.500,40.000,39.000,39.500,500,0",
                               "IBM," + year + "0102,98.000,98.250,97.000,98.000,12345,0",
                               "T," + year + "0102,29.500,30.000,29.000,29.500,9000,0",
                           })));
}

// What the parsers remember lives for the whole run: a capture file goes on
// from where the one before it left off.  A line that several of GEnie
// Quotes, QQUOTE and CIM take belongs to the last of them.
TEST(ServicesEndToEnd, ParserStateOutlivesTheCaptureFile) {
  // Prodigy: the screen kind, the banner's date and the NYSE composite of
  // the first file serve the second.
  std::string first =
      "PRODIGY (R) interactive personal service 4/10/92 4:35 PM\n"
      "Stock        Last/    Change     Open       High       Low      Volume\n"
      "NYSE\n"
      "  NYSE Comp   229.14\n";
  std::string second = placed({{0, "IBM"},
                               {10, "  12 3/8"},
                               {29, "        12"},
                               {40, "    12 1/2"},
                               {51, "    12 1/4"},
                               {64, "    105300"}}) +
                       "NYSE\n"
                       "  NYSE Volume  170.2\n";
  LoaderResult prodigy = run_loader({{"p1.cap", first}, {"p2.cap", second}});
  EXPECT_TRUE(contains(prodigy.run.out, "ZAN - scanned 3 quotes in PRODIGY QUOTE file P2.CAP\n"));
  EXPECT_EQ(prodigy.interchange, crlf(joined({
                                     "IBM,920410,12.000,12.500,12.250,12.375,1053,0",
                                     "NVOL,920410,170200.000,170200.000,170200.000,170200.000,0,0",
                                     "NYSE,920410,229.140,229.140,229.140,229.140,170200,0",
                                 })));

  // //TRADELINE: an issue of one file, its quotes in the next.  QQUOTE: the
  // rest of an issue list, and the day of the last dated answer for an
  // answer that shows a time.  A dashed line that GEnie Quotes (after its
  // heading) and QQUOTE both take makes the file a QQUOTE file.
  std::string issue =
      "                            TRADELINE (R)\n"
      "Issue:  gm    GENERAL MOTORS CORP\n";
  std::string tradeline =
      placed({{0, "04/09/92  12345"}, {28, "40 1/4"}, {44, "39"}, {57, "39 1/2"}});
  std::string qquote =
      "Quick Quote QQUOTE\n"
      "Issue: ibm,xyz,xyz\n" +
      answer("INTL BUSINESS MACH", {"12345", "98.25", "97", "98", "+1"}, "1/02");
  std::string genie =
      "Welcome to GEnie Quotes\n"
      "CUSIP      TICKER  ISSUER                 ISSUE DESCRIPTION\n";
  std::string shared = std::string(40, '-') + "\n" +
                       answer("XYZ CORP", {"500", "40", "39", "39.5", "-0.25"}, "10:42");
  LoaderResult r = run_loader({{"t1.cap", issue},
                               {"t2.cap", tradeline},
                               {"q1.cap", qquote},
                               {"g1.cap", genie},
                               {"c1.cap", shared}});
  std::string year = this_year();
  EXPECT_TRUE(contains(r.run.out, "ZAN - scanned 1 quotes in DOW JONES //TRADELINE file T2.CAP\n"));
  EXPECT_TRUE(contains(r.run.out, "ZAN - scanned 0 quotes in GENIE QUOTES file G1.CAP\n"));
  EXPECT_TRUE(
      contains(r.run.out, "ZAN - scanned 1 quotes in CIS QQUOTES/BASICQUOTES file C1.CAP\n"));
  EXPECT_EQ(r.interchange, crlf(joined({
                               "GM,920409,39.500,40.250,39.000,39.500,123,0",
                               "IBM," + year + "0102,98.000,98.250,97.000,98.000,12345,0",
                               "XYZ," + year + "0102,39.500,40.000,39.000,39.500,500,0",
                           })));
}

TEST(ServicesEndToEnd, ProdigyMarketScreenUnderRenamedTickers) {
  std::string screen =
      "PRODIGY (R) interactive personal service 4/10/92 4:35 PM\n"
      "NYSE\n"
      "  NYSE Comp   229.14\n"
      "  NYSE Volume  170.2\n"
      "  Up Vol  85.3  New Highs  45\n"
      "  Dn Vol  60.1  New Lows  20\n"
      "Advance/Decline\n"
      "  900\n"
      "  700\n"
      "Copyright 1992 Prodigy Services Co.\n";
  LoaderResult r = run_loader({{"market.cap", screen}}, "NYSE = NYA\nNYNHNL = HILO\nnyad ADV\n");
  EXPECT_TRUE(contains(r.run.out, "ZAN - scanned 10 quotes in PRODIGY QUOTE file MARKET.CAP\n"));
  EXPECT_EQ(r.interchange, crlf(joined({
                               "ADV,920410,900.000,900.000,900.000,900.000,0,0",
                               "HILO,920410,25.000,25.000,25.000,25.000,0,0",
                               "NVOL,920410,170200.000,170200.000,170200.000,170200.000,0,0",
                               "NYA,920410,229.140,229.140,229.140,229.140,170200,0",
                               "NYDE,920410,700.000,700.000,700.000,700.000,0,0",
                               "NYNH,920410,45.000,45.000,45.000,45.000,0,0",
                               "NYNL,920410,20.000,20.000,20.000,20.000,0,0",
                               "SPND,920410,60100.000,60100.000,60100.000,60100.000,0,0",
                               "SPNU,920410,85300.000,85300.000,85300.000,85300.000,0,0",
                           })));
}

// Every listed service recognises a capture of its own and names itself
// in the summary line.  A service added to the list needs its sample here.
TEST(ServicesEndToEnd, EveryListedServiceRecognisesItsOwnCapture) {
  struct Sample {
    const char* service;
    std::string capture;
    int quotes;
  };
  const std::string closing_line =
      placed({{0, "IBM   INTL BUSINESS MACHINES"}, {37, "01/02  98.25  97  98  12345"}});
  const Sample samples[] = {
      {"PRODIGY QUOTE",
       "PRODIGY (R) interactive personal service 4/10/92 4:35 PM\n"
       "Stock        Last/    Change     Open       High       Low      Volume\n"
       "IBM         12 3/8                   12     12 1/2     12 1/4       105300\n",
       1},
      {"DOW JONES //HQ",
       "STOCK IBM\n  DATE        HIGH        LOW        CLOSE      VOLUME\n" +
           hq_line("04/09/92", "98 1/4", "97", "98", "12345"),
       1},
      {"DOW JONES //TRADELINE",
       "                            TRADELINE (R)\nIssue:  gm    GENERAL MOTORS CORP\n" +
           placed({{0, "04/09/92  12345"}, {28, "40 1/4"}, {44, "39"}, {57, "39 1/2"}}),
       1},
      {"GENIE CLOSING QUOTES", closing_header('H') + closing_line + closing_line, 2},
      {"GENIE QUOTES",
       "Welcome to GEnie Quotes\n"
       "CUSIP      TICKER  ISSUER                 ISSUE DESCRIPTION\n"
       "370442105  gm      GENERAL MOTORS CORP    COM\n"
       "920409, 12345, 40.25, 39, 39.5\n",
       1},
      {"CIS QQUOTES/BASICQUOTES",
       "Quick Quote QQUOTE\nIssue: ibm\n" +
           answer("INTL BUSINESS MACH", {"12345", "98.25", "97", "98", "+1"}, "1/02"),
       1},
      {"CIM QUOTES",
       " Ticker   Volume      High       Low      Last     Change    Update\n" +
           placed(
               {{1, "F"}, {9, " 7000       5          4          4.5       +0.5"}, {61, " 1/02"}}),
       1},
      {"CSV", "Date,Open,High,Low,Close,Volume\n2026-04-09,1,2,1,2,100\n", 1},
      {"METASTOCK ASCII", "<TICKER>,<DTYYYYMMDD>,<CLOSE>\nIBM,20260409,1\n", 1},
  };
  for (const CaptureServiceEntry* entry : capture_services()) {
    const Sample* sample = nullptr;
    for (const Sample& candidate : samples)
      if (std::string(candidate.service) == entry->name) sample = &candidate;
    if (!sample) {
      ADD_FAILURE() << "no sample capture of " << entry->name;
      continue;
    }
    LoaderResult r = run_loader({{"sample.cap", sample->capture}});
    EXPECT_TRUE(contains(r.run.out, "ZAN - scanned " + std::to_string(sample->quotes) +
                                        " quotes in " + entry->name + " file SAMPLE.CAP\n"));
  }
}

}  // namespace
