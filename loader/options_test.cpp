/*
 * Drives apply_options with argument lists typed as words and checks what the pass leaves behind:
 * the stop reason, the index of the first capture file, the settings and the console text. A fresh
 * OptionFixture backs each pass, so nothing carries over from one case to the next. The tables
 * cover number values, path lengths, stopping places and the export options. The other tests cover
 * options whose effect depends on what stands before or after them.
 */
#include "loader/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A run with a recording console, and an argv built from words.
struct OptionFixture {
  // The run is constructed from console and clock, so both have to be declared before it.
  RecordingConsole console;
  FixedClock clock{LocalTime{}};
  LoaderRun run{console, clock};
  std::vector<std::string> words;
  // Points into the strings of words, so words must stay unchanged while argv or a returned
  // OptionPass value is in use.
  std::vector<char*> argv;

  // Puts a program name at index 0, so the first argument given lands at argv[1], where the pass
  // begins. Unlike the argv of main, the array has no null pointer after its last word; argc is
  // its only bound.
  OptionPass apply(std::vector<std::string> arguments) {
    words = {"zanrun"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    argv.clear();
    for (std::string& word : words) argv.push_back(word.data());
    return apply_options(run, static_cast<int>(argv.size()), argv.data());
  }
};

// Each row lists all four values, so a row also proves that its option left the other three at
// their defaults. The day count shows the upper limit: 32767 is taken, while 32768 brings the
// message and 50. A missing value after -f or -c gives the same message as the value 0.
TEST(Options, NumberValues) {
  struct Case {
    std::vector<std::string> args;
    int layout, days, change, column;
    std::string message;
  } cases[] = {
      {{"-f", "3"}, 3, 50, 50, 1, ""},
      {{"-f"}, 0, 50, 50, 1, "'-f f' value invalid...defaulting to 0\r\n"},
      {{"-f", "0"}, 0, 50, 50, 1, "'-f f' value invalid...defaulting to 0\r\n"},
      {{"-N", "0"}, 0, 50, 50, 1, "'-N' value invalid...defaulting to 50\r\n"},
      {{"-N", "+7"}, 0, 7, 50, 1, ""},
      {{"-N", " 12abc"}, 0, 12, 50, 1, ""},
      {{"-N", "32767"}, 0, 32767, 50, 1, ""},
      {{"-N", "32768"}, 0, 50, 50, 1, "'-N' value invalid...defaulting to 50\r\n"},
      {{"-C", "x"}, 0, 50, 50, 1, "'-C' value invalid...defaulting to 50\r\n"},
      {{"-C", "-5"}, 0, 50, 50, 1, "'-C' value invalid...defaulting to 50\r\n"},
      {{"-C", "75"}, 0, 50, 75, 1, ""},
      {{"-c", "2"}, 0, 50, 50, 2, ""},
      {{"-c", "0"}, 0, 50, 50, 0, "'-f c' value invalid...defaulting to 0\r\n"},
      {{"-c"}, 0, 50, 50, 0, "'-f c' value invalid...defaulting to 0\r\n"},
  };
  for (const Case& c : cases) {
    OptionFixture f;
    OptionPass pass = f.apply(c.args);
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    EXPECT_EQ(pass.stop, OptionStop::none);
    // None of these rows names a capture file, so the index must equal argc: 3 for an option with
    // a value, 2 for a bare one.
    EXPECT_EQ(pass.first_capture, static_cast<int>(f.argv.size()));
    EXPECT_EQ(f.run.settings.ASCII_OUTPUT_FORMAT, c.layout);
    EXPECT_EQ(f.run.settings.AVERAGE_VOLUME_DAYS, c.days);
    EXPECT_EQ(f.run.settings.AVERAGE_CHANGE_PCTG, c.change);
    EXPECT_EQ(f.run.column_number, c.column);
    EXPECT_EQ(f.console.text(), c.message);
  }
}

// The word after the column number is taken as the symbol even when it looks like an option. The
// -s behind it must still be read as an option, which the skip setting proves.
TEST(Options, ColumnTakesASymbolEvenWithAMinus) {
  OptionFixture f;
  f.apply({"-c", "3", "-SPX", "-s"});
  EXPECT_EQ(f.run.column_number, 3);
  ASSERT_TRUE(f.run.column_symbol.has_value());
  EXPECT_EQ(*f.run.column_symbol, "-SPX");
  EXPECT_EQ(f.run.settings.SKIP_MISSING_SYMBOLS, 1);

  OptionFixture bare;
  bare.apply({"-c", "3"});
  EXPECT_FALSE(bare.run.column_symbol.has_value());
}

// The pass goes from left to right, and -H looks at the verify setting as it stands at that
// moment. With -H before -v the division therefore stays off, although verifying is on by the end.
TEST(Options, DivideVolumeOnlyAfterTheVerifySetting) {
  OptionFixture before;
  before.apply({"-H", "-v"});
  EXPECT_EQ(before.run.settings.VERIFY_MSP_FILES, 1);
  EXPECT_FALSE(before.run.divide_volume);

  OptionFixture after;
  after.apply({"-v", "-H"});
  EXPECT_TRUE(after.run.divide_volume);

  OptionFixture from_file;  // the verify setting as zan.cnf left it
  from_file.run.settings.VERIFY_MSP_FILES = 1;
  from_file.apply({"-H"});
  EXPECT_TRUE(from_file.run.divide_volume);
}

TEST(Options, InterchangeFileSettings) {
  OptionFixture named;
  // Cleared first, so that the 1 expected below can only come from the option.
  named.run.settings.SAVE_ASCII_OUTPUT = 0;
  named.apply({"-a", "out.prn"});
  EXPECT_STREQ(named.run.settings.ASCII_OUTPUT_FILE, "out.prn");
  EXPECT_EQ(named.run.settings.SAVE_ASCII_OUTPUT, 1);
  EXPECT_EQ(named.run.settings.APPEND_ASCII_OUTPUT, 0);

  OptionFixture bare;  // -a at the end changes nothing
  bare.run.settings.SAVE_ASCII_OUTPUT = 0;
  bare.apply({"-a"});
  EXPECT_STREQ(bare.run.settings.ASCII_OUTPUT_FILE, "ZANASC.PRN");
  EXPECT_EQ(bare.run.settings.SAVE_ASCII_OUTPUT, 0);

  OptionFixture append;  // -A sets the append setting even without a name
  append.run.settings.SAVE_ASCII_OUTPUT = 0;
  append.apply({"-A"});
  EXPECT_EQ(append.run.settings.APPEND_ASCII_OUTPUT, 1);
  EXPECT_EQ(append.run.settings.SAVE_ASCII_OUTPUT, 0);

  // The layout asked for with -f 2 is replaced by 9, and saving is turned on as well.
  OptionFixture nine;
  nine.run.settings.SAVE_ASCII_OUTPUT = 0;
  nine.apply({"-f", "2", "-I"});
  EXPECT_EQ(nine.run.settings.ASCII_OUTPUT_FORMAT, 9);
  EXPECT_EQ(nine.run.settings.SAVE_ASCII_OUTPUT, 1);
}

TEST(Options, FlagsAndDirectory) {
  OptionFixture f;
  // Starts at -1 so that the 0 expected below must have been written by the pass.
  f.run.run_result = -1;
  // The order matters here: -S comes after -s and has the last word, so the skip setting ends at
  // 0. The word after -d is used up as its value, and the pass goes on with -S.
  f.apply({"-!", "-s", "-r", "-d", "data/a", "-S", "-v"});
  EXPECT_TRUE(f.run.debug);
  EXPECT_EQ(f.console.text(), "Debug flag set\r\n");
  EXPECT_EQ(f.run.settings.ONLY_CREATE_RPTS, 1);
  EXPECT_EQ(f.run.run_result, 0);
  EXPECT_STREQ(f.run.settings.MSP_DATA_DIR[0], "data/a");
  EXPECT_EQ(f.run.settings.SKIP_MISSING_SYMBOLS, 0);
  EXPECT_EQ(f.run.settings.VERIFY_MSP_FILES, 1);
}

// Tries each path option at its limit and one character beyond. For -d, 59 letters pass and 60 are
// refused. A refused path must not be stored cut short: the old names and the save setting stay as
// they were.
TEST(Options, TooLongPathsAreRefusedWhole) {
  struct Case {
    std::string option;
    size_t longest;
  } cases[] = {{"-d", 59}, {"-a", 79}, {"-A", 79}};
  for (const Case& c : cases) {
    OptionFixture fits;
    std::string name(c.longest, 'p');
    EXPECT_EQ(fits.apply({c.option, name}).stop, OptionStop::none) << c.option;

    OptionFixture f;
    f.run.settings.SAVE_ASCII_OUTPUT = 0;
    // The -s at the end must have no effect, since a refusal ends the pass at once.
    OptionPass pass = f.apply({c.option, name + "q", "-s"});
    EXPECT_EQ(pass.stop, OptionStop::refused) << c.option;
    EXPECT_STREQ(f.run.settings.MSP_DATA_DIR[0], "");
    EXPECT_STREQ(f.run.settings.ASCII_OUTPUT_FILE, "ZANASC.PRN");
    EXPECT_EQ(f.run.settings.SAVE_ASCII_OUTPUT, 0);
    EXPECT_EQ(f.run.settings.SKIP_MISSING_SYMBOLS, 0);
    EXPECT_NE(f.console.text().find("longer than " + std::to_string(c.longest) + " characters"),
              std::string::npos);
  }
}

// In the first row argv is zanrun, -s, today.cap, -v, so the capture file has index 2 and the -v
// behind it is not applied. In the other rows the index is one past the option that stopped the
// pass, whether or not another word follows.
TEST(Options, WhereTheOptionPassStops) {
  struct Case {
    std::vector<std::string> args;
    OptionStop stop;
    int first_capture;
    std::string message;
  } cases[] = {
      {{"-s", "today.cap", "-v"}, OptionStop::none, 2, ""},
      {{"-h", "-s"}, OptionStop::usage, 2, ""},
      {{"-q"}, OptionStop::usage, 2, "ZANRUN - unknown flag q\r\n"},
      {{"-Q", "-s"}, OptionStop::usage, 2, "ZANRUN - unknown flag Q\r\n"},
      {{"-p", "-s"}, OptionStop::list_directory, 2, ""},
  };
  for (const Case& c : cases) {
    OptionFixture f;
    OptionPass pass = f.apply(c.args);
    EXPECT_EQ(pass.stop, c.stop) << c.args[0];
    EXPECT_EQ(pass.first_capture, c.first_capture) << c.args[0];
    EXPECT_EQ(f.console.text(), c.message);
    // Expects 1 just for the row that begins with -s; in the rows where -s follows the stopping
    // option it must stay unread.
    EXPECT_EQ(f.run.settings.SKIP_MISSING_SYMBOLS, c.args[0] == "-s" ? 1 : 0) << c.args[0];
    EXPECT_EQ(f.run.settings.VERIFY_MSP_FILES, 0) << c.args[0];
  }
  OptionFixture listing;
  listing.apply({"-p"});
  EXPECT_EQ(listing.run.settings.PRINT_DIRECTORY, 1);
}

}  // namespace

// The value is taken as it stands, so a lone "-" is a valid one, but an empty word is refused like
// a missing one. Options before the export count and later ones do not: -f 3 holds against the -f
// 2 that follows. A shortened name such as --expor is unknown.
TEST(Options, ExportOptionsEndThePassWithTheirValue) {
  struct Case {
    std::vector<std::string> args;
    OptionStop stop;
    std::string value;
    int layout;  // as the options before the export left it
    std::string message;
  } cases[] = {
      {{"--export", "all.prn"}, OptionStop::export_interchange, "all.prn", 0, ""},
      {{"-f", "3", "--export", "-", "-f", "2"}, OptionStop::export_interchange, "-", 3, ""},
      {{"-d", "charts", "--export-csv", "out", "capture"}, OptionStop::export_csv, "out", 0, ""},
      {{"--export"}, OptionStop::refused, "", 0, "ZANRUN - --export needs a FILE\r\n"},
      {{"--export-csv", ""}, OptionStop::refused, "", 0, "ZANRUN - --export-csv needs a DIR\r\n"},
      {{"--expor", "x"}, OptionStop::usage, "", 0, "ZANRUN - unknown option --expor\r\n"},
  };
  for (const Case& c : cases) {
    OptionFixture f;
    OptionPass pass = f.apply(c.args);
    SCOPED_TRACE(c.args[0]);
    EXPECT_EQ(pass.stop, c.stop);
    // A null value is compared as an empty string, because std::string cannot be built from a null
    // pointer.
    EXPECT_EQ(pass.value ? std::string(pass.value) : std::string(), c.value);
    EXPECT_EQ(f.run.settings.ASCII_OUTPUT_FORMAT, c.layout);
    EXPECT_EQ(f.console.text(), c.message);
  }
  OptionFixture f;
  f.apply({"-d", "charts", "--export", "x"});
  EXPECT_STREQ(f.run.settings.MSP_DATA_DIR[0], "charts");
}
