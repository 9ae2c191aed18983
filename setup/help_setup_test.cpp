#include "setup/help_setup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/help_bytes.h"
#include "tests/support/setup_test_keys.h"

namespace {

// A help file of one category.
std::string one_topic_help(int category, const std::string& text) {
  return help_file({{static_cast<uint16_t>(category), "Topic", text + "\r\n*E\r\n"}});
}

// An installation under a prefix of the test's own: prefix/bin holds the
// program, prefix/share/quorvane its shared files.
struct FakePrefix {
  FakePrefix() {
    for (const char* directory : {"prefix", "prefix/bin", "prefix/share", "prefix/share/quorvane",
                                  "elsewhere", "elsewhere/share", "elsewhere/share/quorvane"})
      mkdir(directory, 0755);
  }
  std::string bin = "prefix/bin";
  std::string share = "elsewhere/share/quorvane";
};

TEST(HelpLookup, SearchesCurrentDirectoryThenShareThenPrefixThenProgram) {
  TestZan zan;  // a temporary current directory
  // Must come after TestZan: the directories are made by relative path and so land in the
  // temporary directory.
  FakePrefix prefix;
  EXPECT_EQ(help_search_directories(prefix.bin, prefix.share),
            (std::vector<std::string>{"elsewhere/share/quorvane", "prefix/bin/../share/quorvane",
                                      "prefix/bin"}));
  EXPECT_EQ(help_search_directories("", ""), std::vector<std::string>{});

  // Each file placed outranks the ones placed before it.
  EXPECT_EQ(help_file_path(prefix.bin, prefix.share), "ZAN.HLP");
  write_file("prefix/bin/ZAN.HLP", "*I\r\n");
  EXPECT_EQ(help_file_path(prefix.bin, prefix.share), "prefix/bin/ZAN.HLP");
  // The lower-case name is found as well, and the result keeps the spelling on disk and the
  // unreduced "bin/..".
  write_file("prefix/share/quorvane/zan.hlp", "*I\r\n");
  EXPECT_EQ(help_file_path(prefix.bin, prefix.share), "prefix/bin/../share/quorvane/zan.hlp");
  write_file("elsewhere/share/quorvane/ZAN.HLP", "*I\r\n");
  EXPECT_EQ(help_file_path(prefix.bin, prefix.share), "elsewhere/share/quorvane/ZAN.HLP");
  write_file("Zan.Hlp", "*I\r\n");
  EXPECT_EQ(help_file_path(prefix.bin, prefix.share), "Zan.Hlp");
}

TEST(HelpLookup, BuildNamesTheInstalledShareDirectory) {
  const std::string share = installed_share_directory();
  ASSERT_FALSE(share.empty());
  EXPECT_EQ(share.front(), '/');
  const std::string tail = "/share/quorvane";
  // Strictly longer, so a prefix stands before the tail and the subtraction below cannot wrap
  // round.
  ASSERT_GT(share.size(), tail.size());
  EXPECT_EQ(share.substr(share.size() - tail.size()), tail);
}

TEST(HelpLookup, F1ShowsTheHelpOfTheShareDirectory) {
  TestZan zan;
  FakePrefix prefix;
  write_file("elsewhere/share/quorvane/ZAN.HLP", one_topic_help(60, "Installed help"));
  zan.program.share_directory = prefix.share;
  ScreenCopy shown;
  // The copy is taken between F1 and the first Esc, while the help is up.
  zan.keys.key(kKeyF1).snapshot(shown).key(kKeyEsc).key(kKeyEsc);
  EXPECT_EQ(zan.run(), 0);
  EXPECT_EQ(copy_text(shown, 4, 9, 14), "Installed help");
}

}  // namespace
