// zan without a terminal: the screens are drawn into memory only, so "-r"
// still saves zan.cnf, runs the loader once and quits.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/test_files.h"

namespace {

TEST(ZanWithoutTerminal, AutoRunSavesRunsTheLoaderAndQuits) {
  TempDir dir;
  write_file(dir.file("zanrun"), "#!/bin/sh\necho \"$#:$*\" > args.txt\necho loader output\n");
  chmod(dir.file("zanrun").c_str(), 0755);
  write_file(dir.file("zan.cnf"),
             crlf("\tAVERAGE_VOLUME_DAYS = 20 \n\tRAW_QUOTE_FILE = Today.cap \n"));

  RunOptions options;
  options.directory = dir.path();
  RunResult result = run_program(ZAN_PATH, {"-r"}, options);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read_file(dir.file("args.txt")), "1:Today.cap\n");
  // Nobody reads a prompt in a pipe or presses its key.
  EXPECT_EQ(result.out, "loader output\nZAN run complete\n");
  std::string saved = read_file(dir.file("zan.cnf"));
  EXPECT_NE(saved.find("\tAVERAGE_VOLUME_DAYS = 20 \r\n"), std::string::npos);
  EXPECT_NE(saved.find("\tRAW_QUOTE_FILE = Today.cap \r\n"), std::string::npos);
}

TEST(ZanWithoutTerminal, QuitsAtOnceWithoutWriting) {
  TempDir dir;
  RunOptions options;
  options.directory = dir.path();
  // The directory starts empty, so a zan.cnf found afterwards could only come from this run.
  RunResult result = run_program(ZAN_PATH, {"-x", "word"}, options);
  EXPECT_EQ(result.status, 0);
  EXPECT_FALSE(path_exists(dir.file("zan.cnf")));
}

}  // namespace
