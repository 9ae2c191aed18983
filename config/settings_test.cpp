/*
 * Pins down the keyword table of the settings, the file that default settings produce, and the
 * cutting of text values. The table is compared with a second list written out by hand, so a
 * changed order, binding or width must be changed in both places. The default file is compared
 * byte for byte, which covers the table and the writer together.
 */
#include "config/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/test_files.h"

namespace {

TEST(Settings, KeywordTableOrderAndBindings) {
  Settings s;
  ConfigKeywordTable table = config_keywords(s);
  // The sizes in the rows are plain 80 and 60 instead of the named constants, so changing a
  // constant shows up here.
  struct Row {
    const char* keyword;
    short* number;
    char* text;
    int size;
  } rows[] = {
      {"DATA_FORMAT", &s.DATA_FORMAT, nullptr, 0},
      {"AVERAGE_VOLUME_DAYS", &s.AVERAGE_VOLUME_DAYS, nullptr, 0},
      {"AVERAGE_CHANGE_PCTG", &s.AVERAGE_CHANGE_PCTG, nullptr, 0},
      {"FLAG_PRICE_CHANGE_PCTG", &s.FLAG_PRICE_CHANGE_PCTG, nullptr, 0},
      {"QUIET_LEVEL", &s.QUIET_LEVEL, nullptr, 0},
      {"SKIP_MISSING_SYMBOLS", &s.SKIP_MISSING_SYMBOLS, nullptr, 0},
      {"VERIFY_MSP_FILES", &s.VERIFY_MSP_FILES, nullptr, 0},
      {"PRINT_DIRECTORY", &s.PRINT_DIRECTORY, nullptr, 0},
      {"INVESTEXT_OUTPUT", &s.APPEND_ASCII_OUTPUT, nullptr, 0},
      {"FULL_FILE_VERIFY", &s.VERIFY_MSP_FILES, nullptr, 0},
      {"ONLY_CREATE_RPTS", &s.ONLY_CREATE_RPTS, nullptr, 0},
      {"ASCII_OUTPUT_FILE", nullptr, s.ASCII_OUTPUT_FILE, 80},
      {"ASCII_OUTPUT_FORMAT", &s.ASCII_OUTPUT_FORMAT, nullptr, 0},
      {"APPEND_ASCII_OUTPUT", &s.APPEND_ASCII_OUTPUT, nullptr, 0},
      {"RAW_QUOTE_FILE", nullptr, s.RAW_QUOTE_FILE, 80},
      {"MSP_DATA_DIR0", nullptr, s.MSP_DATA_DIR[0], 60},
      {"MSP_DATA_DIR1", nullptr, s.MSP_DATA_DIR[1], 60},
      {"MSP_DATA_DIR2", nullptr, s.MSP_DATA_DIR[2], 60},
      {"MSP_DATA_DIR3", nullptr, s.MSP_DATA_DIR[3], 60},
      {"MSP_DATA_DIR4", nullptr, s.MSP_DATA_DIR[4], 60},
      {"MSP_DATA_DIR5", nullptr, s.MSP_DATA_DIR[5], 60},
      {"MSP_DATA_DIR6", nullptr, s.MSP_DATA_DIR[6], 60},
      {"MSP_DATA_DIR7", nullptr, s.MSP_DATA_DIR[7], 60},
      {"MSP_DATA_DIR8", nullptr, s.MSP_DATA_DIR[8], 60},
      {"MSP_DATA_DIR9", nullptr, s.MSP_DATA_DIR[9], 60},
      {"MSP_DATA_DIR10", nullptr, s.MSP_DATA_DIR[10], 60},
      {"SAVE_ASCII_OUTPUT", &s.SAVE_ASCII_OUTPUT, nullptr, 0},
  };
  // This must stop the test on failure, since the loop indexes rows by the table's size.
  ASSERT_EQ(table.size(), std::size(rows));
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(rows[i].keyword);
    EXPECT_STREQ(table[i].keyword, rows[i].keyword);
    // A row with a number target must carry "%d" and one without it "%s".
    EXPECT_STREQ(table[i].format, rows[i].number ? "%d" : "%s");
    // Addresses are compared, not values: many settings share the default 0, and a swapped binding
    // would go unnoticed by value.
    EXPECT_EQ(table[i].number, rows[i].number);
    EXPECT_EQ(table[i].text, rows[i].text);
    if (rows[i].text) {
      EXPECT_EQ(table[i].text_size, rows[i].size);
    }
  }
}

// Of the 27 entries, 13 are texts (two file names and eleven directories). They are empty by
// default and write no line, which leaves the 14 numbers.
TEST(Settings, DefaultsWriteFourteenLines) {
  TempDir dir;
  Settings defaults;
  ConfigKeywordTable table = config_keywords(defaults);
  ASSERT_TRUE(write_keyword_file(dir.file("zan.cnf"), table));
  // The two shared settings appear twice, once under each name. Each line starts with a tab and
  // has a blank before the carriage return.
  EXPECT_EQ(read_file(dir.file("zan.cnf")),
            "\tDATA_FORMAT = 0 \r\n"
            "\tAVERAGE_VOLUME_DAYS = 50 \r\n"
            "\tAVERAGE_CHANGE_PCTG = 50 \r\n"
            "\tFLAG_PRICE_CHANGE_PCTG = 10 \r\n"
            "\tQUIET_LEVEL = 1 \r\n"
            "\tSKIP_MISSING_SYMBOLS = 0 \r\n"
            "\tVERIFY_MSP_FILES = 0 \r\n"
            "\tPRINT_DIRECTORY = 0 \r\n"
            "\tINVESTEXT_OUTPUT = 0 \r\n"
            "\tFULL_FILE_VERIFY = 0 \r\n"
            "\tONLY_CREATE_RPTS = 0 \r\n"
            "\tASCII_OUTPUT_FORMAT = 0 \r\n"
            "\tAPPEND_ASCII_OUTPUT = 0 \r\n"
            "\tSAVE_ASCII_OUTPUT = 1 \r\n");
}

TEST(Settings, TextSettingsAreCutToTheirWidth) {
  char target[6];
  // Filling with x first leaves no zero byte in the target, so a terminator found later was put
  // there by the call.
  std::memset(target, 'x', sizeof target);
  set_text_setting(target, sizeof target, "abcdefgh");
  EXPECT_STREQ(target, "abcde");
  // A shorter text over a longer one: the terminator after "ab" hides the old characters behind
  // it.
  set_text_setting(target, sizeof target, "ab");
  EXPECT_STREQ(target, "ab");
}

}  // namespace
