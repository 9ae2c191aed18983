/*
 * Opens real temporary directories through the MetaStock operations to check numbering, messages,
 * handle sharing and closing. Four slots are set: two different data bases, an empty directory,
 * and the first data base again.
 */
#include "loader/open_directories.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "tests/support/msp_bytes.h"
#include "tests/support/test_files.h"

namespace {

// A MASTER holding one security.
std::string one_security_master(const std::string& symbol) {
  // The symbol also serves as the security's name, so a record read back shows which directory it
  // came from.
  return msp::master_header(1, 1) +
         msp::master_record(msp::MasterFields{1, symbol, symbol, 'D', 7});
}

TEST(OpenDirectories, DirectoryNumbersCountOnlyTheDirectoriesOpened) {
  TempDir root;
  for (const char* name : {"a", "b", "c"}) std::filesystem::create_directory(root.file(name));
  write_file(root.file("a/MASTER"), one_security_master("AAA"));
  // The mixed-case file name checks that the master is found whatever its case.
  write_file(root.file("c/Master"), one_security_master("CCC"));
  Settings settings;
  set_text_setting(settings.MSP_DATA_DIR[3], kDirectorySlotSize, root.file("a").c_str());
  set_text_setting(settings.MSP_DATA_DIR[5], kDirectorySlotSize, root.file("b").c_str());
  set_text_setting(settings.MSP_DATA_DIR[6], kDirectorySlotSize, root.file("c").c_str());
  // The trailing slash makes the path text differ from slot 3 although the directory is the same.
  set_text_setting(settings.MSP_DATA_DIR[8], kDirectorySlotSize, (root.file("a") + "/").c_str());
  RecordingConsole console;
  auto ops = select_data_store(0, console);
  Directories directories;
  open_data_directories(directories, *ops, settings, console);

  // Slots 3, 6 and 8 open and become entries 0, 1 and 2; slot 5 fails and leaves no gap.
  ASSERT_EQ(directories.directory_count, 3);
  EXPECT_EQ(std::string(directories.entries[0].path), root.file("a"));
  EXPECT_EQ(std::string(directories.entries[1].path), root.file("c"));
  // The same directory under two keywords shares one handle.
  EXPECT_EQ(directories.entries[2].master, directories.entries[0].master);
  // The message shows the path in upper case, so the whole temporary path is converted before
  // comparing.
  std::string upper = root.file("b");
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(console.text(), "\r\nZANRUN - No MSP MASTER file found in (" + upper +
                                ").\r\n      MSP updating will not take place.\r\n");
  SecurityRecord s;
  // Reading a security proves that entry 1 holds the handle of directory c, not just its path.
  ASSERT_TRUE(ops->next_security(directories.entries[1].master, s));
  EXPECT_STREQ(s.symbol, "CCC");

  // Closing releases the shared handle once; the directory opens again.
  close_data_directories(directories, *ops);
  EXPECT_EQ(directories.directory_count, 0);
  MasterHandle* again = ops->open_master(root.file("a").c_str());
  ASSERT_NE(again, nullptr);
  // Getting the first security again shows that the reopened master reads from its start.
  ASSERT_TRUE(ops->next_security(again, s));
  EXPECT_STREQ(s.symbol, "AAA");
  ops->close_master(again);
}

}  // namespace
