#include "loader/run_locks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/console.h"
#include "tests/support/test_files.h"

namespace {

// A directory named twice, or as the current directory and by its path,
// is locked once: a run never refuses itself.
TEST(RunLocks, OneDirectoryUnderSeveralNamesIsLockedOnce) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("D0"));
  const std::string here = std::filesystem::current_path().string();
  RecordingConsole console;
  RunLocks locks;
  // The first three names are one directory and the next two another. The last does not exist, so
  // it cannot be opened and is skipped without a message.
  EXPECT_TRUE(
      locks.take({"", here, ".", dir.file("D0"), dir.file("D0/."), dir.file("missing")}, console));
  EXPECT_EQ(console.text(), "");
}

TEST(RunLocks, ADirectoryHeldElsewhereRefusesTheRunAndReleasesTheRest) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("D0"));
  std::filesystem::create_directory(dir.file("D1"));
  // flock belongs to the open file description, so this descriptor conflicts with the one take
  // opens even though both are in one process.
  int held = open(dir.file("D1").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  RecordingConsole console;
  RunLocks locks;
  // D0 comes first, so it is already locked when D1 is refused.
  EXPECT_FALSE(locks.take({dir.file("D0"), dir.file("D1")}, console));
  EXPECT_EQ(console.text(),
            "\aZANRUN - " + dir.file("D1") +
                " is in use by another ZANRUN run\r\nZANRUN - nothing was changed\r\n");
  // D0 was released again.
  int other = open(dir.file("D0").c_str(), O_RDONLY | O_DIRECTORY);
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  close(other);
  close(held);
  RunLocks again;
  EXPECT_TRUE(again.take({dir.file("D1")}, console));
}

// The interchange file is locked through the directory that holds it: a
// file written anew under its name could not keep a lock of its own.
TEST(RunLocks, AnInterchangeFileIsLockedWithItsDirectory) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("S"));
  RecordingConsole console;
  RunLocks first;
  ASSERT_TRUE(first.take_for_file(dir.file("S/ZANASC.PRN"), console));
  // Its directory under another spelling is the same lock, taken once.
  EXPECT_TRUE(first.take({dir.file("S/.")}, console));
  RunLocks second;
  EXPECT_FALSE(second.take_for_file(dir.file("S/ZANASC.PRN"), console));
  EXPECT_EQ(console.text(),
            "\aZANRUN - " + dir.file("S/ZANASC.PRN") +
                " is in use by another ZANRUN run\r\nZANRUN - nothing was changed\r\n");
  first.release();
  EXPECT_TRUE(second.take_for_file(dir.file("S/ZANASC.PRN"), console));
  // A name without a directory is in the current one.
  RunLocks here;
  EXPECT_TRUE(here.take({""}, console));
  EXPECT_TRUE(here.take_for_file("ZANASC.PRN", console));
}

}  // namespace
