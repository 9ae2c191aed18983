#include "io/metastock/directory_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/file_lookup.h"
#include "tests/support/test_files.h"

namespace {

int file_count(const std::string& directory) {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory)) ++count;
  return count;
}

TEST(DirectoryFile, IsMadeWholeUnderItsNameAndNothingElseStays) {
  TempDir dir;
  const std::string path = dir.file("XMASTER");
  const int fd = make_directory_file(path, "header", 6, false);
  ASSERT_GE(fd, 0);
  // The descriptor is the file's, open for reading and writing.
  ASSERT_EQ(pwrite(fd, "H", 1, 0), 1);
  close(fd);
  EXPECT_EQ(read_file(path), "Header");
  EXPECT_EQ(file_count(dir.path()), 1);
  EXPECT_EQ(unfinished_file_name(path), dir.file("XMASTER.zannew"));
}

TEST(DirectoryFile, AFileThereIsKeptUnlessItIsToBeReplaced) {
  TempDir dir;
  const std::string path = dir.file("MASTER");
  write_file(path, "mine");
  errno = 0;
  EXPECT_EQ(make_directory_file(path, "new", 3, false), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(read_file(path), "mine");
  EXPECT_EQ(file_count(dir.path()), 1);

  const int fd = make_directory_file(path, "new", 3, true);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(read_file(path), "new");
  EXPECT_EQ(file_count(dir.path()), 1);
}

// What a stopped run left under the unfinished name goes; a link planted
// there is removed, never written through.
TEST(DirectoryFile, WhatAStoppedRunLeftIsReplacedAndNoLinkFollowed) {
  TempDir dir;
  const std::string path = dir.file("EMASTER");
  write_file(dir.file("victim"), "untouched");
  std::filesystem::create_symlink(dir.file("victim"), unfinished_file_name(path));
  const int fd = make_directory_file(path, "whole", 5, false);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(read_file(path), "whole");
  EXPECT_EQ(read_file(dir.file("victim")), "untouched");
  EXPECT_FALSE(std::filesystem::is_symlink(unfinished_file_name(path)));
  EXPECT_EQ(file_count(dir.path()), 2);
}

TEST(DirectoryFile, ADirectoryThatCannotTakeItLeavesNothing) {
  TempDir dir;
  errno = 0;
  EXPECT_EQ(make_directory_file(dir.file("none/MASTER"), "x", 1, false), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(file_count(dir.path()), 0);
  EXPECT_TRUE(sync_directory(dir.path()));
  EXPECT_FALSE(sync_directory(dir.file("none")));
}

}  // namespace
