/*
 * Checks the keyword file reader and writer on real files in temporary directories, with a
 * Settings object bound through config_keywords as the target. The reading tests feed raw bytes in
 * and compare the stored values and the messages; the saving tests write a table and then look at
 * the exact bytes left on disk. A table points into its Settings, so a value read through it
 * appears in the object at once, and a value set in the object beforehand is what a save writes.
 */
#include "config/keyword_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "config/settings.h"
#include "tests/support/test_files.h"

namespace {

// Reads bytes as zan.cnf into settings; returns the messages reported.
std::string read_config(const std::string& bytes, Settings& settings, int* result = nullptr) {
  TempDir dir;
  write_file(dir.file("zan.cnf"), bytes);
  std::string messages;
  // The table holds pointers into settings, not values, so what is read lands in the caller's
  // object and stays there after the table is gone.
  ConfigKeywordTable table = config_keywords(settings);
  int read =
      read_keyword_file(dir.file("zan.cnf"), table, [&](const char* format, const char* text) {
        // The format brings its own newline and one "%s". Messages are joined with no separator,
        // so an expected string for several of them would be their plain concatenation.
        char line[256];
        std::snprintf(line, sizeof line, format, text);
        messages += line;
      });
  if (result) *result = read;
  return messages;
}

TEST(KeywordFile, ReadsLinesAsTheyAreWritten) {
  // A days value of 50 is the default and means the line stored nothing. Digits are taken up to
  // the first other character, so 12abc gives 12, while 40000 is over the 32767 of a short and is
  // refused instead of wrapped. Without a blank before it, "=30" becomes part of the keyword. Byte
  // 1A ends the reading, so the 9 after it is not seen. The literals are split after \x1A and \xBF
  // because a hex escape would otherwise swallow the A of AVERAGE.
  struct Case {
    std::string bytes;
    int days;
    std::string messages;
    // clang-format off
  } cases[] = {
      {"\tAVERAGE_VOLUME_DAYS = 30 \r\n", 30, ""},
      {"average_volume_days 30\r\n", 30, ""},
      {"  Average_Volume_Days\t30 and more\n", 30, ""},
      {"AVERAGE_VOLUME_DAYS 12abc\r\n", 12, ""},
      {"AVERAGE_VOLUME_DAYS -1\r\n", -1, ""},
      {"AVERAGE_VOLUME_DAYS +7", 7, ""},
      {"AVERAGE_VOLUME_DAYS 10\r\nAVERAGE_VOLUME_DAYS 20\r\n", 20, ""},
      {"AVERAGE_VOLUME_DAYS=30\r\n", 50, "INVALID KEYWORD 'AVERAGE_VOLUME_DAYS=30'\n"},
      {"AVERAGE_VOLUME_DAYS abc\r\n", 50, "INVALID VALUE for AVERAGE_VOLUME_DAYS\n"},
      {"AVERAGE_VOLUME_DAYS -\r\n", 50, "INVALID VALUE for AVERAGE_VOLUME_DAYS\n"},
      {"AVERAGE_VOLUME_DAYS 40000\r\n", 50, "INVALID VALUE for AVERAGE_VOLUME_DAYS\n"},
      {"average_volume_days\r\n", 50, "KEYWORD 'AVERAGE_VOLUME_DAYS' HAS NO VALUE\n"},
      {"average_volume_days =  \r\n", 50, "KEYWORD 'AVERAGE_VOLUME_DAYS' HAS NO VALUE\n"},
      {"VOLUME_DAYS 30\r\nAVERAGE_VOLUME_DAYS 31\r\n", 31, "INVALID KEYWORD 'VOLUME_DAYS'\n"},
      {"\r\n   \t\r\n\nAVERAGE_VOLUME_DAYS 9\r\n", 9, ""},
      {"AVERAGE_VOLUME_DAYS 8\r\n\x1A" "AVERAGE_VOLUME_DAYS 9\r\n", 8, ""},
      {"\xEF\xBB\xBF" "AVERAGE_VOLUME_DAYS 30\r\n", 30, ""},
      {"ZZ", 50, "INVALID KEYWORD 'ZZ'\n"},
      {"AVERAGE_VOLUME_DAYS 30\rQUIET_LEVEL 2\r\n", 30, ""},
      // A carriage return alone within a line separates like a blank.
      {"AVERAGE_VOLUME_DAYS\r20\r\n", 20, ""},
      {"\rAVERAGE_VOLUME_DAYS 21\r\n", 21, ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    // A new object for each row, so that a value left by one row cannot pass for the result of the
    // next.
    Settings settings;
    EXPECT_EQ(read_config(c.bytes, settings), c.messages) << c.bytes;
    EXPECT_EQ(settings.AVERAGE_VOLUME_DAYS, c.days) << c.bytes;
  }
}

TEST(KeywordFile, TextValues) {
  Settings settings;
  // 59 characters and the terminator fill a directory slot of 60 exactly; the same text with an x
  // added is one too long.
  std::string longest(59, 'd');
  std::string messages = read_config(
      "MSP_DATA_DIR0 = C:/MY DATA\r\n"
      "MSP_DATA_DIR1 " +
          longest +
          "\r\n"
          "MSP_DATA_DIR2 " +
          longest +
          "x\r\n"
          "ASCII_OUTPUT_FILE out.prn   \r\n",
      settings);
  // A text value is one word, so it ends at the first blank.
  EXPECT_STREQ(settings.MSP_DATA_DIR[0], "C:/MY");
  EXPECT_EQ(settings.MSP_DATA_DIR[1], longest);
  EXPECT_STREQ(settings.MSP_DATA_DIR[2], "");  // refused, not cut into another path
  EXPECT_EQ(messages, "INVALID VALUE for MSP_DATA_DIR2\n");
  EXPECT_STREQ(settings.ASCII_OUTPUT_FILE, "out.prn");
}

TEST(KeywordFile, SharedSettingsTakeTheLastLine) {
  // Both keywords point at the same short, so the later line decides whichever name it uses: 1 is
  // stored first, then 0 over it.
  Settings append;
  read_config("APPEND_ASCII_OUTPUT 1\r\nINVESTEXT_OUTPUT 0\r\n", append);
  EXPECT_EQ(append.APPEND_ASCII_OUTPUT, 0);

  Settings verify;
  read_config("VERIFY_MSP_FILES 0\r\nFULL_FILE_VERIFY 1\r\n", verify);
  EXPECT_EQ(verify.VERIFY_MSP_FILES, 1);

  TempDir dir;
  ConfigKeywordTable table = config_keywords(verify);
  ASSERT_TRUE(write_keyword_file(dir.file("zan.cnf"), table));
  std::string bytes = read_file(dir.file("zan.cnf"));
  // The writer puts out a line for each entry, so the shared value appears under both names. The
  // two lines agree, and reading them back in either order gives the same setting.
  EXPECT_NE(bytes.find("\tVERIFY_MSP_FILES = 1 \r\n"), std::string::npos);
  EXPECT_NE(bytes.find("\tFULL_FILE_VERIFY = 1 \r\n"), std::string::npos);
}

TEST(KeywordFile, LongLinesAreReadInPiecesOf126) {
  Settings settings;
  std::string first = "AVERAGE_VOLUME_DAYS 30";
  // The 22 characters are padded with blanks to 126, so the next piece begins exactly at
  // QUIET_LEVEL although no line end stands there. Read as a single line, QUIET_LEVEL 7 would be
  // ignored text after the value, like "30 and more" above.
  first.resize(126, ' ');
  read_config(first + "QUIET_LEVEL 7\r\n", settings);
  EXPECT_EQ(settings.AVERAGE_VOLUME_DAYS, 30);
  EXPECT_EQ(settings.QUIET_LEVEL, 7);
}

TEST(KeywordFile, MissingFileChangesNothing) {
  TempDir dir;
  Settings settings;
  // 4 differs from the default of 1, so a read that reset the settings would show.
  settings.QUIET_LEVEL = 4;
  ConfigKeywordTable table = config_keywords(settings);
  bool called = false;
  EXPECT_EQ(read_keyword_file(dir.file("zan.cnf"), table,
                              [&](const char*, const char*) { called = true; }),
            0);
  EXPECT_FALSE(called);
  EXPECT_EQ(settings.QUIET_LEVEL, 4);
}

TEST(KeywordFile, NameIsFoundWithoutCaseAndMessagesGoToStandardOutput) {
  TempDir dir;
  write_file(dir.file("ZAN.CNF"), "QUIET_LEVEL 3\r\nBOGUS 1\r\n");
  Settings settings;
  ConfigKeywordTable table = config_keywords(settings);
  testing::internal::CaptureStdout();
  // An unknown keyword is reported but does not stop the reading or change the result, which stays
  // 1.
  EXPECT_EQ(read_keyword_file(dir.file("zan.cnf"), table), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "INVALID KEYWORD 'BOGUS'\n");
  EXPECT_EQ(settings.QUIET_LEVEL, 3);
}

TEST(KeywordFile, TextSettingsOfBlanksWriteNoLine) {
  TempDir dir;
  Settings written;
  set_text_setting(written.MSP_DATA_DIR[0], kDirectorySlotSize, "   ");
  // The leading blanks are dropped on writing and the three trailing ones kept; with the blank the
  // writer adds before the line end, four follow data/b. The reader takes one word, so they do not
  // come back.
  set_text_setting(written.MSP_DATA_DIR[1], kDirectorySlotSize, "  data/b   ");
  ConfigKeywordTable table = config_keywords(written);
  ASSERT_TRUE(write_keyword_file(dir.file("zan.cnf"), table));
  std::string bytes = read_file(dir.file("zan.cnf"));
  EXPECT_EQ(bytes.find("MSP_DATA_DIR0"), std::string::npos);
  EXPECT_NE(bytes.find("\tMSP_DATA_DIR1 = data/b    \r\n"), std::string::npos);

  Settings read_back;
  // No line is written for a blank setting, so reading the file cannot clear a value already
  // there: "before" survives.
  set_text_setting(read_back.MSP_DATA_DIR[0], kDirectorySlotSize, "before");
  ConfigKeywordTable back = config_keywords(read_back);
  EXPECT_EQ(read_keyword_file(dir.file("zan.cnf"), back), 1);
  EXPECT_STREQ(read_back.MSP_DATA_DIR[0], "before");
  EXPECT_STREQ(read_back.MSP_DATA_DIR[1], "data/b");
}

TEST(KeywordFile, IntegersRoundTrip) {
  TempDir dir;
  Settings written;
  written.AVERAGE_VOLUME_DAYS = 200;
  written.FLAG_PRICE_CHANGE_PCTG = -1;
  // The lowest value of a short, which the reader's range check must still accept.
  written.QUIET_LEVEL = -32768;
  ConfigKeywordTable table = config_keywords(written);
  ASSERT_TRUE(write_keyword_file(dir.file("zan.cnf"), table));
  std::string bytes = read_file(dir.file("zan.cnf"));
  EXPECT_NE(bytes.find("\tAVERAGE_VOLUME_DAYS = 200 \r\n"), std::string::npos);
  EXPECT_NE(bytes.find("\tFLAG_PRICE_CHANGE_PCTG = -1 \r\n"), std::string::npos);

  Settings read_back;
  ConfigKeywordTable back = config_keywords(read_back);
  EXPECT_EQ(read_keyword_file(dir.file("zan.cnf"), back), 1);
  EXPECT_EQ(read_back.AVERAGE_VOLUME_DAYS, 200);
  EXPECT_EQ(read_back.FLAG_PRICE_CHANGE_PCTG, -1);
  EXPECT_EQ(read_back.QUIET_LEVEL, -32768);
}

TEST(KeywordFile, FailedSaveLeavesTheOldFile) {
  TempDir dir;
  const std::string old_bytes = "\tQUIET_LEVEL = 3 \r\n";
  write_file(dir.file("zan.cnf"), old_bytes);
  // The new file cannot be made: a directory stands in its place.
  ASSERT_EQ(mkdir(dir.file("zan.cnf.new").c_str(), 0755), 0);
  Settings settings;
  settings.QUIET_LEVEL = 9;
  ConfigKeywordTable table = config_keywords(settings);
  // The save has to fail before it touches zan.cnf; the value 9 must not reach the old file.
  EXPECT_FALSE(write_keyword_file(dir.file("zan.cnf"), table));
  EXPECT_EQ(read_file(dir.file("zan.cnf")), old_bytes);

  // Here the directory itself is missing, so there is no place for the new file either.
  EXPECT_FALSE(write_keyword_file(dir.file("no/such/dir/zan.cnf"), table));
}

TEST(KeywordFile, SaveNeverWritesThroughALinkInPlaceOfItsNewFile) {
  TempDir dir, elsewhere;
  write_file(elsewhere.file("precious"), "precious bytes\n");
  // Opening zan.cnf.new for writing in the ordinary way would follow this link and overwrite the
  // file in the other directory. The save must still succeed, with the link out of the way.
  ASSERT_EQ(symlink(elsewhere.file("precious").c_str(), dir.file("zan.cnf.new").c_str()), 0);
  Settings settings;
  settings.QUIET_LEVEL = 9;
  ConfigKeywordTable table = config_keywords(settings);
  ASSERT_TRUE(write_keyword_file(dir.file("zan.cnf"), table));
  EXPECT_EQ(read_file(elsewhere.file("precious")), "precious bytes\n");
  EXPECT_NE(read_file(dir.file("zan.cnf")).find("\tQUIET_LEVEL = 9 \r\n"), std::string::npos);
}

TEST(KeywordFile, AFifoInPlaceOfTheFileIsToldAndNotRead) {
  TempDir dir;
  // A plain open of a FIFO for reading waits until a writer comes, so a reader that did not check
  // the file type would hang here. The result is 0 as for a missing file, but this time a message
  // is given.
  ASSERT_EQ(mkfifo(dir.file("zan.cnf").c_str(), 0644), 0);
  Settings settings;
  std::string messages;
  ConfigKeywordTable table = config_keywords(settings);
  EXPECT_EQ(read_keyword_file(dir.file("zan.cnf"), table,
                              [&](const char* format, const char* text) {
                                char line[256];
                                std::snprintf(line, sizeof line, format, text);
                                messages += line;
                              }),
            0);
  EXPECT_EQ(messages, dir.file("zan.cnf") + " is not a regular file and was not read\n");
}

TEST(KeywordFile, SaveReplacesTheFileFoundWithoutCase) {
  TempDir dir;
  write_file(dir.file("ZAN.CNF"), "\tQUIET_LEVEL = 3 \r\n");
  Settings settings;
  settings.QUIET_LEVEL = 9;
  ConfigKeywordTable table = config_keywords(settings);
  ASSERT_TRUE(write_keyword_file(dir.file("zan.cnf"), table));
  // The save goes to the name found on disk. A second file in lower case would leave two
  // candidates for the next read that ignores case.
  EXPECT_FALSE(path_exists(dir.file("zan.cnf")));
  EXPECT_NE(read_file(dir.file("ZAN.CNF")).find("\tQUIET_LEVEL = 9 \r\n"), std::string::npos);
  // The new file takes its name from the one found, and must be gone once it has replaced it.
  EXPECT_FALSE(path_exists(dir.file("ZAN.CNF.new")));
}

TEST(KeywordFile, SaveKeepsThePermissionsOfTheOldFile) {
  TempDir dir;
  write_file(dir.file("zan.cnf"), "\tQUIET_LEVEL = 3 \r\n");
  // 0600 is narrower than the mode a newly created file usually gets, so a replacement that did
  // not take over the old mode would show.
  ASSERT_EQ(chmod(dir.file("zan.cnf").c_str(), 0600), 0);
  Settings settings;
  ConfigKeywordTable table = config_keywords(settings);
  ASSERT_TRUE(write_keyword_file(dir.file("zan.cnf"), table));
  struct stat info {};
  ASSERT_EQ(stat(dir.file("zan.cnf").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(KeywordFile, FindKeywordTakesTheFirstMatchWithoutCase) {
  // Two targets make the entries distinct, but the result is compared by address, so the test sees
  // which of the two equal keywords was chosen.
  short first = 0, second = 0;
  const KeywordEntry table[] = {
      {"ALPHA", "%d", &first, nullptr, 0},
      {"alpha", "%d", &second, nullptr, 0},
      {nullptr, nullptr, nullptr, nullptr, 0},
      {"BETA", "%d", &second, nullptr, 0},  // after the end entry
  };
  EXPECT_EQ(find_keyword(table, "Alpha"), &table[0]);
  // An entry with a null keyword ends the search even though the span goes on, so BETA is not
  // found.
  EXPECT_EQ(find_keyword(table, "BETA"), nullptr);
  // The whole word must match; the beginning of a keyword is not enough.
  EXPECT_EQ(find_keyword(table, "ALPH"), nullptr);
}

}  // namespace
