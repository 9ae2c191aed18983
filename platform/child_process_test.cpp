/*
 * Runs real shell scripts from a temporary directory, so statuses, signals and arguments are those
 * of an actual child process.
 */
#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/test_files.h"

namespace {

void write_script(const std::string& path, const std::string& body) {
  write_file(path, "#!/bin/sh\n" + body);
  // The script is started as a program itself, so it needs execute permission.
  chmod(path.c_str(), 0755);
}

TEST(SpawnAndWait, PassesWordsAndReturnsStatus) {
  TempDir temp;
  std::string script = temp.file("zanrun");
  std::string record = temp.file("args.txt");
  // Each argument is recorded in brackets, so a word that was split or joined would show.
  write_script(script,
               "for a in \"$@\"; do printf '[%s]' \"$a\" >> '" + record + "'; done\nexit 7\n");

  EXPECT_EQ(spawn_and_wait(script, {"a.cap", "*.cap", ";", "rm", "-rf", "x"}), 7);
  // Words reach the program as they are: no shell expands or runs them.
  EXPECT_EQ(read_file(record), "[a.cap][*.cap][;][rm][-rf][x]");

  // $$ is the script's own shell, which therefore dies by SIGTERM instead of exiting.
  write_script(script, "kill -TERM $$\n");
  EXPECT_EQ(spawn_and_wait(script, {}), 128 + 15);
  EXPECT_EQ(spawn_and_wait(temp.file("missing"), {}), -1);
  EXPECT_EQ(spawn_and_wait("", {}), -1);
}

TEST(RunningProgramDirectory, IsAnExistingDirectory) {
  std::string directory = running_program_directory();
  ASSERT_FALSE(directory.empty());
  struct stat status;
  ASSERT_EQ(stat(directory.c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
}

}  // namespace
