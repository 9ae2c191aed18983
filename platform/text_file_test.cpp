#include "platform/text_file.h"

#include <gtest/gtest.h>

#include "tests/support/test_files.h"

namespace {

std::vector<std::string> read_all(const std::string& path, int size) {
  TextReader reader;
  EXPECT_TRUE(reader.open(path));
  std::vector<std::string> lines;
  std::vector<char> buffer(size);
  int length;
  while ((length = reader.read_line(buffer.data(), size)) >= 0)
    lines.emplace_back(buffer.data(), length);
  return lines;
}

TEST(TextReader, ReadsAsDosTextModeDid) {
  TempDir dir;
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb\nc", {"a\n", "b\n", "c"}},
      {"\xEF\xBB\xBFkey 1\r\n", {"key 1\n"}},
      {"one\r\n\x1Atwo\r\n", {"one\n"}},
      {"cr\ralone\n", {"cr\ralone\n"}},
      {std::string("x\0y\n", 4), {std::string("x\0y\n", 4)}},
      {"", {}},
  };
  for (const Case& c : cases) {
    write_file(dir.file("t.txt"), c.bytes);
    EXPECT_EQ(read_all(dir.file("t.txt"), 512), c.lines) << c.bytes;
  }
}

TEST(TextReader, LongLinesArriveInPieces) {
  TempDir dir;
  write_file(dir.file("t.txt"), std::string(10, 'a') + "\r\n");
  EXPECT_EQ(read_all(dir.file("t.txt"), 5),
            (std::vector<std::string>{"aaaa", "aaaa", "aa\n"}));
}

TEST(TextReader, RefusesDirectories) {
  TempDir dir;
  TextReader reader;
  EXPECT_FALSE(reader.open(dir.path()));
}

TEST(TextWriter, WritesCrLfAndReportsFailure) {
  TempDir dir;
  TextWriter writer;
  ASSERT_TRUE(writer.open(dir.file("o.txt"), "w"));
  writer.print("%s,%d\n", "IBM", 7);
  EXPECT_TRUE(writer.close());
  EXPECT_EQ(read_file(dir.file("o.txt")), "IBM,7\r\n");

  TextWriter full;
  ASSERT_TRUE(full.open("/dev/full", "w"));
  full.write(std::string(100000, 'x'));
  EXPECT_FALSE(full.close());
}

}  // namespace
