/*
 * Compares the held directory listing with a fresh look at the same temporary directory, then
 * checks its upkeep and the case where listing fails.
 */
#include "platform/file_lookup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/test_files.h"

namespace {

// The listing answers every name as a look at the directory itself does.
TEST(DirectoryNames, FindsAsTheDirectoryDoesWithoutLookingAgain) {
  TempDir dir;
  // The two spellings of F1.DAT are separate files only on a case-sensitive file system.
  for (const char* name : {"master", "F1.DAT", "f1.dat", "f2.Dat", "zan.cnf"})
    write_file(dir.file(name), "x");
  std::filesystem::create_directory(dir.file("F3.DAT"));
  // A FIFO is found by name like a file, but is not regular.
  ASSERT_EQ(mkfifo(dir.file("F4.DAT").c_str(), 0600), 0);

  DirectoryNames names;
  ASSERT_TRUE(names.list(dir.path()));
  for (const char* name : {"MASTER", "master", "F1.DAT", "f1.dat", "F1.dat", "F2.DAT", "F3.DAT",
                           "F4.DAT", "ZAN.CNF", "F5.DAT"})
    EXPECT_EQ(names.find(name), find_file_nocase(dir.path(), name)) << name;
  EXPECT_TRUE(names.is_regular("f2.Dat"));
  EXPECT_FALSE(names.is_regular("F4.DAT"));

  // What the run makes and removes is known without a second listing.
  write_file(dir.file("f5.dat"), "x");
  // The file is already on disk, yet the listing misses it until added() is called.
  EXPECT_EQ(names.find("F5.DAT"), "");
  names.added("f5.dat");
  EXPECT_EQ(names.find("F5.DAT"), dir.file("f5.dat"));
  // The file itself stays on disk, so getting "f1.dat" next shows that find() answers from the
  // listing.
  names.removed("F1.DAT");
  EXPECT_EQ(names.find("F1.DAT"), dir.file("f1.dat"));
  EXPECT_EQ(names.names(), (std::vector<std::string>{"F4.DAT", "f1.dat", "f2.Dat", "f5.dat",
                                                     "master", "zan.cnf"}));
}

TEST(DirectoryNames, ADirectoryThatCannotBeListedIsLookedAtEachTime) {
  TempDir dir;
  DirectoryNames names;
  // opendir fails on the absent directory, and the fallback lookup then finds nothing either.
  EXPECT_FALSE(names.list(dir.file("none")));
  EXPECT_EQ(names.find("MASTER"), "");
  EXPECT_EQ(base_name("a/b/F1.DAT"), "F1.DAT");
  EXPECT_EQ(base_name("F1.DAT"), "F1.DAT");
}

}  // namespace
