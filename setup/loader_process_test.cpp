/*
 * Checks the word splitting and the search order for the loader, using real files in a temporary
 * directory. The scripts are only looked up, not run.
 */
#include "setup/loader_process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/test_files.h"

namespace {

// The mode is set explicitly because the lookup accepts only files with execute permission.
void write_script(const std::string& path, const std::string& body) {
  write_file(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
}

TEST(CommandTailWords, SplitsOnBlanks) {
  struct Case {
    std::string text;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {"      ", {}},
      {"TODAY.CAP                     ", {"TODAY.CAP"}},
      {"  a.cap  b.cap c ", {"a.cap", "b.cap", "c"}},
      {"-r", {"-r"}},
  };
  // The quotes make leading and trailing blanks visible in a failure message.
  for (const Case& c : cases)
    EXPECT_EQ(command_tail_words(c.text), c.words) << "'" << c.text << "'";
}

// Files are added from the last place searched to the first and earlier ones stay, so each new
// script must win over those already there.
TEST(FindLoaderProgram, CurrentDirectoryThenProgramDirectoryThenPath) {
  TempDir temp;
  for (const char* dir : {"cwd", "self", "p1", "p2"}) mkdir(temp.file(dir).c_str(), 0755);
  std::string path = temp.file("p1") + ":" + temp.file("p2");

  EXPECT_EQ(find_loader_program(temp.file("cwd"), temp.file("self"), path.c_str()), "");

  write_script(temp.file("p2/zanrun"), "exit 0\n");
  EXPECT_EQ(find_loader_program(temp.file("cwd"), temp.file("self"), path.c_str()),
            temp.file("p2/zanrun"));
  // A file that is not executable does not count.
  write_file(temp.file("p1/zanrun"), "not a program");
  EXPECT_EQ(find_loader_program(temp.file("cwd"), temp.file("self"), path.c_str()),
            temp.file("p2/zanrun"));

  write_script(temp.file("self/zanrun"), "exit 0\n");
  EXPECT_EQ(find_loader_program(temp.file("cwd"), temp.file("self"), path.c_str()),
            temp.file("self/zanrun"));

  write_script(temp.file("cwd/zanrun"), "exit 0\n");
  EXPECT_EQ(find_loader_program(temp.file("cwd"), temp.file("self"), path.c_str()),
            temp.file("cwd/zanrun"));
  // With no program directory and a null path variable, the current directory is the one candidate
  // left.
  EXPECT_EQ(find_loader_program(temp.file("cwd"), "", nullptr), temp.file("cwd/zanrun"));
}

}  // namespace
