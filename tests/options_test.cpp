// The loader's command line, run end to end: the usage screen, option
// values, the interchange file's name, layout, keeping and deletion, the
// stop when no data directory opens, and the elapsed-time line.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/msp_bytes.h"
#include "tests/support/test_files.h"

namespace {

// Compared as a whole with the program's output, so a change to the screen, down to a blank, has
// to be made here as well.
const std::string kUsage =
    "  Quorvane (ZANRUN)  Version 5.03 - Apr 09 1992\n"
    "  Loads MetaStock and Megatech files with Prodigy Quotes\n"
    "  USAGE: ZANRUN {-h} {-d [MSPdir]} {-q} {-a f0} {-p} {-v} f1 {..fn}\n"
    " where -h = this help screen\n"
    "      -a(or A) = create (or append to) an ASCII format output file\n"
    "      -d       = speci"
    "fication of the path to the M* data directory\n"
    "      -N [n]   = compute average open_int over [n] days (default 50)\n"
    "      -p       = print a summary report of all M*  files\n"
    "      -s       = skip symbols not contained in M*  MASTER file\n"
    "      -H       = do not divide open_int figures by 100\n"
    "  MSPdir       = the path to the MSP data directory (default DATA)\n"
    "  f0           = output file to contain \"ASCII formatted\" quotes\n"
    "  f1..fn       = files containing Prodigy quotes or\n"
    "                 Dow Jones Historical Quotes (//HQ)\n"
    " EXAMPLE : ZANRUN -d a:data_a -a to123.prn \\prodigy\\today\n"
    "   will convert Prodigy quotes in file 'today', update MSP data on drive a:\n"
    "        and create an ASCII output file to use in a spreadsheet\n";

// Printed when a run reaches the update, so its absence shows that the update was skipped. The
// figure is compared exactly, which is why Loader::run sets ZAN_FREE_MEMORY to a fixed value.
const std::string kSlots = "ZANRUN - memory available for 900 quotes per stock symbol\n";
const std::string kNoDirectory = "NO MSP MASTER FILES DEFINED..ZAN UPDATE DONE\n";

// Text placed so that its last character stands in column end (0-based).
void place(std::string& line, const std::string& text, size_t end) {
  // The line is widened with blanks when it is too short, and the text is then written over what
  // stands there. "98" with end 17 fills columns 16 and 17. The text may not be longer than end +
  // 1, or the start would wrap below zero.
  if (line.size() <= end) line.resize(end + 1, ' ');
  line.replace(end + 1 - text.size(), text.size(), text);
}

// A Prodigy stock screen of Friday 10 April 1992, 4:35 PM, with one quote
// of IBM: last 98, open 97 1/2, high 98 1/4, low 97, 1,234,500 shares.
std::string prodigy_capture() {
  // The figures are right-aligned under their headings, as on the screen. The tests expect this
  // quote as high 98.250, low 97.000, last 98.000 and volume 12345, which is the 1234500 shares in
  // hundreds.
  std::string quote = "IBM";
  place(quote, "98", 17);
  place(quote, "97 1/2", 39);
  place(quote, "98 1/4", 50);
  place(quote, "97", 61);
  place(quote, "1234500", 74);
  return crlf(
      "PRODIGY (R) interactive personal service 4/10/92 4:35 PM\n"
      "Stock        Last/    Change   Open       High       Low        Volume\n" +
      quote + "\n");
}

// Gives each test a directory of its own, in which zanrun runs and finds its configuration,
// captures and output by plain names.
struct Loader {
  TempDir dir;
  RunResult run(const std::vector<std::string>& args, const std::string& input = "") {
    RunOptions options;
    options.directory = dir.path();
    options.input = input;
    // The environment is fixed here so that the output does not depend on the memory or the
    // terminal of the machine running the test.
    options.env = {{"ZAN_FREE_MEMORY", "28000"}};
    options.unset_env = {"TERM"};
    return run_program(ZANRUN_PATH, args, options);
  }
  void config(const std::string& lines) { write_file(dir.file("zan.cnf"), crlf(lines)); }
  std::string file(const std::string& name) { return read_file(dir.file(name)); }
  bool exists(const std::string& name) { return path_exists(dir.file(name)); }
};

bool ends_with_elapsed_time(const std::string& out) {
  // The newline in front makes the message a line of its own, and the anchor makes it the last
  // one. The seconds vary from run to run, so their form alone is checked: blanks, digits and two
  // decimals.
  static const std::regex line("\nZANRUN - finished in +[0-9]+\\.[0-9]{2} seconds\n$");
  return std::regex_search(out, line);
}

TEST(LoaderOptions, UsageScreen) {
  struct Case {
    std::vector<std::string> args;
    // Whether zan.cnf exists matters for a run without arguments: with none the usage screen
    // appears, with one the run goes on to an update, as a later test shows.
    bool config;
    std::string before;
  } cases[] = {
      {{}, false, ""},
      {{"-h"}, false, ""},
      {{"-s", "-h", "today.cap"}, true, ""},
      {{"-q"}, true, "ZANRUN - unknown flag q\n"},
      {{"-Q", "today.cap"}, false, "ZANRUN - unknown flag Q\n"},
      {{"-!", "-x"}, true, "Debug flag set\nZANRUN - unknown flag x\n"},
  };
  for (const Case& c : cases) {
    Loader loader;
    if (c.config) loader.config("SAVE_ASCII_OUTPUT 1\n");
    RunResult result = loader.run(c.args);
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    EXPECT_EQ(result.status, 0);
    // Messages about flags come before the screen, and nothing may follow it. In the case with two
    // flags, -! is accepted and -x brings up the screen.
    EXPECT_EQ(result.out, c.before + kUsage);
    // Showing the screen ends the run: no interchange file is left, even when a capture file was
    // named.
    EXPECT_FALSE(loader.exists("ZANASC.PRN"));
  }
}

// There is no zan.cnf and no data directory here, so each run gets past its options and stops at
// the update with status 253. The last case gives valid values and must print no message.
TEST(LoaderOptions, InvalidValuesTakeTheDefaultAndNoDirectoryStops) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-f"}, "'-f f' value invalid...defaulting to 0\n"},
      {{"-N", "0"}, "'-N' value invalid...defaulting to 50\n"},
      {{"-C", "x"}, "'-C' value invalid...defaulting to 50\n"},
      {{"-c", "-1", "SPX"}, "'-f c' value invalid...defaulting to 0\n"},
      {{"-N", "20", "-C", "70"}, ""},
  };
  for (const Case& c : cases) {
    Loader loader;
    RunResult result = loader.run(c.args);
    SCOPED_TRACE(c.args[0]);
    EXPECT_EQ(result.status, 253);
    // The exact order is checked: the complaint about the value, then the memory line, then the
    // stop.
    EXPECT_EQ(result.out, c.message + kSlots + kNoDirectory);
    EXPECT_FALSE(loader.exists("zan.rpt"));
  }
}

// The configuration names no directory, so reaching the "no master files" stop proves that the
// empty command line was taken as an update and not as a call for the usage screen.
TEST(LoaderOptions, NoArgumentsWithConfigurationUpdatesFromTheInterchangeFile) {
  Loader loader;
  loader.config("QUIET_LEVEL 1\n");
  RunResult result = loader.run({});
  EXPECT_EQ(result.status, 253);
  EXPECT_EQ(result.out, kSlots + kNoDirectory);
}

// A reports-only run reads no interchange file, so it leaves one that it
// did not write, even with SAVE_ASCII_OUTPUT 0; one that it wrote goes.
TEST(LoaderOptions, ReportsOnlyRunKeepsAnInterchangeFileItDidNotWrite) {
  Loader loader;
  std::filesystem::create_directory(loader.dir.file("data"));
  // A MASTER with no securities is enough for the directory to open, which lets the run end with
  // status 0.
  write_file(loader.dir.file("data/MASTER"), msp::master_header(0, 0));
  loader.config("SAVE_ASCII_OUTPUT 0\nMSP_DATA_DIR0 data\n");
  const std::string old_lines = "IBM,920409,98.250,97.000,98.000,12345\r\n";
  write_file(loader.dir.file("ZANASC.PRN"), old_lines);

  RunResult reports = loader.run({"-r"});
  EXPECT_EQ(reports.status, 0);
  EXPECT_TRUE(ends_with_elapsed_time(reports.out)) << reports.out;
  // SAVE_ASCII_OUTPUT 0 alone must not delete the file: this run neither read nor wrote it.
  EXPECT_EQ(loader.file("ZANASC.PRN"), old_lines);

  write_file(loader.dir.file("today.cap"), prodigy_capture());
  // The same configuration with a capture file: the run now writes ZANASC.PRN itself, so the
  // setting applies and the file goes, with the old lines in it.
  RunResult imported = loader.run({"-r", "today.cap"});
  EXPECT_EQ(imported.status, 0);
  EXPECT_FALSE(loader.exists("ZANASC.PRN"));
}

TEST(LoaderOptions, UnknownDataFormatIsNamedBeforeTheStop) {
  Loader loader;
  // The directory is a good one, so the stop can be put down to the unknown format and not to a
  // missing data base.
  std::filesystem::create_directory(loader.dir.file("data"));
  write_file(loader.dir.file("data/MASTER"), msp::master_header(0, 0));
  loader.config("DATA_FORMAT 2\nMSP_DATA_DIR0 data\n");
  RunResult result = loader.run({});
  EXPECT_EQ(result.status, 253);
  EXPECT_EQ(result.out, "ZANRUN - DATA_FORMAT 2 is unknown: 0 is MetaStock, 1 is .PRO files\n" +
                            kSlots + kNoDirectory);
  EXPECT_FALSE(loader.exists("zan.rpt"));
}

// ZANASC.PRN is a name of the system's own: a file copied from DOS as
// zanasc.prn is the one the run appends to, reads and deletes.
TEST(LoaderOptions, TheDefaultInterchangeFileIsFoundWithoutCase) {
  // Two runs share one directory: the first appends to the lower-case file, the second reads it
  // and removes it.
  Loader loader;
  std::filesystem::create_directory(loader.dir.file("data"));
  write_file(loader.dir.file("data/MASTER"), msp::master_header(0, 0));
  write_file(loader.dir.file("today.cap"), prodigy_capture());
  const std::string old_line = "OLD,920409,1.000,1.000,1.000,0\r\n";
  write_file(loader.dir.file("zanasc.prn"), old_line);
  // The MASTER is empty, so IBM and OLD are both missing from it. SKIP_MISSING_SYMBOLS has them
  // passed over, and neither run has to ask about a new security.
  loader.config(
      "ASCII_OUTPUT_FORMAT 2\nAPPEND_ASCII_OUTPUT 1\nSKIP_MISSING_SYMBOLS 1\n"
      "MSP_DATA_DIR0 data\n");
  RunResult appended = loader.run({"today.cap"});
  EXPECT_EQ(appended.status, 0) << appended.out << appended.err;
  // On a file system that tells case apart, a second file in capitals would mean that the old one
  // had not been found.
  EXPECT_FALSE(loader.exists("ZANASC.PRN"));
  EXPECT_EQ(loader.file("zanasc.prn"), old_line + "IBM,920410,98.250,97.000,98.000,12345\r\n");

  // The second configuration drops the appending and sets SAVE_ASCII_OUTPUT to 0, so that the file
  // is deleted after the update has read it.
  loader.config(
      "ASCII_OUTPUT_FORMAT 2\nSKIP_MISSING_SYMBOLS 1\nSAVE_ASCII_OUTPUT 0\n"
      "MSP_DATA_DIR0 data\n");
  RunResult updated = loader.run({});
  EXPECT_EQ(updated.status, 0) << updated.out << updated.err;
  EXPECT_NE(updated.out.find("Processing quote file 'zanasc.prn'"), std::string::npos);
  EXPECT_FALSE(loader.exists("zanasc.prn"));  // read, then deleted
}

TEST(LoaderOptions, ConfiguredDirectoryWithoutDataBaseStops) {
  Loader loader;
  loader.config("MSP_DATA_DIR0 nodata\n");
  // Neither the directory on the command line nor the one in the configuration exists, so one
  // cannot stand in for the other.
  RunResult result = loader.run({"-d", "missing"});
  EXPECT_EQ(result.status, 253);
  EXPECT_NE(result.out.find(kNoDirectory), std::string::npos);
  EXPECT_FALSE(loader.exists("zan.rpt"));
}

TEST(LoaderOptions, OverlongPathsAreRefused) {
  struct Case {
    std::string option;
    size_t limit;
  } cases[] = {{"-d", 59}, {"-a", 79}, {"-A", 79}};
  for (const Case& c : cases) {
    Loader loader;
    // One character over the limit, 60 for -d and 80 for the output file names, tests the boundary
    // itself.
    std::string name(c.limit + 1, 'n');
    write_file(loader.dir.file("today.cap"), prodigy_capture());
    RunResult result = loader.run({c.option, name, "today.cap"});
    SCOPED_TRACE(c.option);
    EXPECT_EQ(result.status, 255);
    EXPECT_NE(result.out.find("longer than " + std::to_string(c.limit) + " characters"),
              std::string::npos);
    // A good capture is present, so a missing interchange file shows that the run stopped before
    // the import.
    EXPECT_FALSE(loader.exists("ZANASC.PRN"));  // nothing imported
  }
}

TEST(LoaderOptions, ListingWithoutFirstDirectory) {
  Loader loader;
  RunResult result = loader.run({"-p", "today.cap"});
  EXPECT_EQ(result.status, 255);
  // The output is compared whole, so the message has to be the first and last thing printed.
  EXPECT_EQ(result.out, "unable to find master \n");
  EXPECT_FALSE(loader.exists("ZANASC.PRN"));  // the capture after -p is not read
}

TEST(LoaderOptions, AsciiFileNameAndAppend) {
  Loader loader;
  write_file(loader.dir.file("today.cap"), prodigy_capture());
  RunResult created = loader.run({"-f", "2", "-a", "mine.prn", "today.cap"});
  // Without a data directory the update stops with 253, but the import comes before it, so the
  // interchange file is already written and can be checked.
  EXPECT_EQ(created.status, 253);
  EXPECT_EQ(loader.file("mine.prn"), "IBM,920410,98.250,97.000,98.000,12345\r\n");
  EXPECT_FALSE(loader.exists("ZANASC.PRN"));

  const std::string old_lines = "OLD,920409,1.000,1.000,1.000,0\r\n";
  // The content is replaced by a line the first run did not write, so the result shows that -A
  // kept what it found and put the new quote behind it.
  write_file(loader.dir.file("mine.prn"), old_lines);
  RunResult appended = loader.run({"-f", "2", "-A", "mine.prn", "today.cap"});
  EXPECT_EQ(appended.status, 253);
  EXPECT_EQ(loader.file("mine.prn"), old_lines + "IBM,920410,98.250,97.000,98.000,12345\r\n");
}

// A run whose import fails (a capture file is missing) skips the update
// and goes on to the deletion and the elapsed time.
TEST(LoaderOptions, InterchangeFileDeletedOnlyWhenSaveIsZero) {
  struct Case {
    std::vector<std::string> args;
    std::string kept;  // the file left, or "" when none
    std::string line;
    // clang-format off
  } cases[] = {
      {{"today.cap", "missing.cap"}, "", ""},
      {{"-a", "keep.prn", "today.cap", "missing.cap"}, "keep.prn",
       "\"IBM\",\"04/10/92\",98.250,97.000,98.000,12345\r\n"},
      {{"-I", "today.cap", "missing.cap"}, "ZANASC.PRN",
       "IBM,920410,97.500,98.250,97.000,98.000,12345,12345\r\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // SAVE_ASCII_OUTPUT is 0 in each case, so what differs is how the output was asked for: by
    // default the file goes, while a name given with -a or the use of -I keeps it.
    Loader loader;
    loader.config("SAVE_ASCII_OUTPUT 0\n");
    write_file(loader.dir.file("today.cap"), prodigy_capture());
    RunResult result = loader.run(c.args);
    SCOPED_TRACE(c.args[0]);
    // The missing second capture makes the import fail with 255, yet the quote from the first one
    // is already in the file.
    EXPECT_EQ(result.status, 255);
    EXPECT_TRUE(ends_with_elapsed_time(result.out)) << result.out;
    EXPECT_EQ(result.out.find(kSlots), std::string::npos);  // no update
    if (c.kept.empty()) {
      EXPECT_FALSE(loader.exists("ZANASC.PRN"));
    } else {
      // The whole content is compared, so the line format is checked too: quoted fields and a
      // dated string without -I, and with it the open price 97.500 in front and the volume twice.
      EXPECT_EQ(loader.file(c.kept), c.line);
    }
  }
}

TEST(LoaderOptions, OptionsAfterACaptureFileAreCaptureFiles) {
  Loader loader;
  write_file(loader.dir.file("today.cap"), prodigy_capture());
  RunResult result = loader.run({"-f", "2", "today.cap", "-v"});
  EXPECT_EQ(result.status, 255);
  // Once a capture file has been named, -v is no longer read as an option but opened as a file,
  // and its name appears in capitals in the messages.
  EXPECT_NE(result.out.find("ZAN - scanning file -V for quotes\n"), std::string::npos);
  EXPECT_NE(result.err.find("ZAN - Unable to open -V"), std::string::npos);
  // The failure on the second name leaves the quote already taken from today.cap in place.
  EXPECT_EQ(loader.file("ZANASC.PRN"), "IBM,920410,98.250,97.000,98.000,12345\r\n");
  EXPECT_TRUE(ends_with_elapsed_time(result.out));
}

}  // namespace
