#include "platform/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/text_file.h"
#include "tests/support/test_files.h"

namespace {

std::vector<std::string> names_in(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReplacementFile, TheOldFileStaysWholeUntilCommit) {
  TempDir dir;
  const std::string path = dir.file("out.txt");
  write_file(path, "old");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ReplacementFile file;
  ASSERT_TRUE(file.open(path, true));
  ASSERT_TRUE(file.write("new bytes", 9));
  EXPECT_EQ(read_file(path), "old");
  ASSERT_TRUE(file.commit());
  EXPECT_EQ(read_file(path), "new bytes");
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.txt"});
}

// Temporary names that files of a killed run of the same process number
// still have are passed over, and left as they are; with every name taken
// the file is not replaced (EEXIST) and nothing else is left beside it.
TEST(ReplacementFile, TakenTemporaryNamesArePassedOver) {
  struct Case {
    int taken;
    bool committed;
  };
  for (const Case c : {Case{1, true}, Case{99, true}, Case{100, false}}) {
    SCOPED_TRACE("temporary names taken: " + std::to_string(c.taken));
    TempDir dir;
    const std::string path = dir.file("out.txt");
    write_file(path, "old");
    std::vector<std::string> names{"out.txt"};
    for (int attempt = 0; attempt < c.taken; ++attempt) {
      const std::string name =
          "out.txt." + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
      write_file(dir.file(name), "left");
      names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    ReplacementFile file;
    ASSERT_TRUE(file.open(path, false));
    ASSERT_TRUE(file.write("new", 3));
    errno = 0;
    EXPECT_EQ(file.commit(), c.committed);
    if (!c.committed) {
      EXPECT_EQ(errno, EEXIST);
    }
    EXPECT_EQ(read_file(path), c.committed ? "new" : "old");
    EXPECT_EQ(names_in(dir.path()), names);
    EXPECT_EQ(read_file(dir.file(names.back())), "left");
  }
}

TEST(ReplacementFile, AbandonedItLeavesTheOldFileAndNothingBeside) {
  TempDir dir;
  const std::string path = dir.file("out.txt");
  write_file(path, "old");
  {
    ReplacementFile file;
    ASSERT_TRUE(file.open(path, false));
    ASSERT_TRUE(file.write("half", 4));
  }  // dropped without commit
  EXPECT_EQ(read_file(path), "old");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.txt"});

  // A new name is not made at all.
  ReplacementFile fresh;
  ASSERT_TRUE(fresh.open(dir.file("new.txt"), false));
  fresh.abandon();
  EXPECT_FALSE(path_exists(dir.file("new.txt")));
}

// A link in the place of the name is replaced; the file it stood for, or
// the file's other name, keeps its bytes.
TEST(ReplacementFile, ALinkIsReplacedNeverWrittenThrough) {
  for (bool symbolic : {true, false}) {
    SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
    TempDir dir;
    const std::string victim = dir.file("victim");
    const std::string path = dir.file("out.txt");
    write_file(victim, "victim");
    ASSERT_EQ(symbolic ? symlink(victim.c_str(), path.c_str()) : link(victim.c_str(), path.c_str()),
              0);
    ReplacementFile file;
    ASSERT_TRUE(file.open(path, false));
    ASSERT_TRUE(file.write("new", 3));
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(read_file(victim), "victim");
    EXPECT_EQ(read_file(path), "new");
    struct stat info {};
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_nlink, 1u);
  }
}

// A FIFO (no reader would ever come), a link to one, a device and a
// directory are refused before anything is opened.
TEST(ReplacementFile, OnlyARegularFileIsReplaced) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink(dir.file("fifo").c_str(), dir.file("to_fifo").c_str()), 0);
  ASSERT_TRUE(std::filesystem::create_directory(dir.file("sub")));
  struct Case {
    std::string path;
    int error;
  };
  const Case cases[] = {{dir.file("fifo"), kNotRegularFile},
                        {dir.file("to_fifo"), kNotRegularFile},
                        {"/dev/null", kNotRegularFile},
                        {dir.file("sub"), EISDIR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ReplacementFile file;
    errno = 0;
    EXPECT_FALSE(file.open(c.path, false));
    EXPECT_EQ(errno, c.error);
  }
  struct stat info {};
  ASSERT_EQ(lstat(dir.file("fifo").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST(OpenForUpdate, RefusesWhatAWriteWouldReachThroughOrPast) {
  TempDir dir;
  write_file(dir.file("plain"), "x");
  write_file(dir.file("twice"), "x");
  ASSERT_EQ(link(dir.file("twice").c_str(), dir.file("twice2").c_str()), 0);
  ASSERT_EQ(symlink(dir.file("plain").c_str(), dir.file("symbolic").c_str()), 0);
  ASSERT_EQ(symlink(dir.file("nowhere").c_str(), dir.file("dangling").c_str()), 0);
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
  struct Case {
    const char* name;
    int flags;
    int error;  // 0: opened
  };
  const Case cases[] = {
      {"plain", O_RDWR, 0},
      {"made", O_RDWR | O_CREAT, 0},
      {"missing", O_RDWR, ENOENT},
      {"twice", O_RDWR, kHardLinkedFile},
      {"symbolic", O_RDWR, kSymbolicLinkFile},
      {"dangling", O_WRONLY | O_CREAT | O_APPEND, kSymbolicLinkFile},
      {"fifo", O_WRONLY, kNotRegularFile},
      {".", O_RDONLY, EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errno = 0;
    int fd = open_for_update(dir.file(c.name), c.flags);
    if (c.error == 0) {
      EXPECT_GE(fd, 0) << std::strerror(errno);
    } else {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(errno, c.error);
    }
    if (fd >= 0) close(fd);
  }
  EXPECT_FALSE(path_exists(dir.file("nowhere")));
  EXPECT_EQ(read_file(dir.file("plain")), "x");
}

TEST(TextWriter, AFileMadeAnewTakesItsNameAtCloseAndAppendsRefuseLinks) {
  TempDir dir;
  const std::string path = dir.file("report.txt");
  write_file(path, "last\r\n");
  TextWriter writer;
  ASSERT_TRUE(writer.open(path, "w"));
  writer.print("new\n");
  EXPECT_EQ(read_file(path), "last\r\n");
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(read_file(path), "new\r\n");

  ASSERT_TRUE(writer.open(path, "w"));
  writer.print("dropped\n");
  writer.abandon();
  EXPECT_EQ(read_file(path), "new\r\n");

  ASSERT_EQ(symlink(path.c_str(), dir.file("link.txt").c_str()), 0);
  errno = 0;
  EXPECT_FALSE(writer.open(dir.file("link.txt"), "a"));
  EXPECT_EQ(errno, kSymbolicLinkFile);
  EXPECT_STREQ(file_error_text(errno), "a symbolic link, which is never written through");
  ASSERT_TRUE(writer.open(path, "a"));
  writer.print("more\n");
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(read_file(path), "new\r\nmore\r\n");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"link.txt", "report.txt"}));
}

}  // namespace
