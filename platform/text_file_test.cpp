#include "platform/text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>

#include "tests/support/test_files.h"

namespace {

// The lines of a file, read with or without a reading thread.
std::vector<std::string> read_all(const std::string& path, int size, bool ahead = false) {
  TextReader reader;
  EXPECT_TRUE(reader.open(path));
  // read_ahead has to come right after open, before the first read_line.
  if (ahead) reader.read_ahead();
  std::vector<std::string> lines;
  std::vector<char> buffer(size);
  // The length comes from read_line and not from strlen, so a NUL byte inside a line stays in the
  // string that is compared.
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
    EXPECT_EQ(read_all(dir.file("t.txt"), 512, true), c.lines) << c.bytes;
  }
}

TEST(TextReader, LongLinesArriveInPieces) {
  TempDir dir;
  write_file(dir.file("t.txt"), std::string(10, 'a') + "\r\n");
  // Size 5 leaves room for 4 bytes and the NUL, so ten letters come as 4 + 4 + 2, and the last
  // piece also takes the "\n" made from CR LF.
  EXPECT_EQ(read_all(dir.file("t.txt"), 5), (std::vector<std::string>{"aaaa", "aaaa", "aa\n"}));
}

TEST(TextReader, TellsWhenANulByteHasBeenRead) {
  TempDir dir;
  for (bool ahead : {false, true}) {
    // The NUL stands in the second block of the file.
    write_file(dir.file("t.txt"), std::string(1100000, 'a') + "\n" + std::string("b\0c\n", 4));
    TextReader reader;
    ASSERT_TRUE(reader.open(dir.file("t.txt")));
    if (ahead) reader.read_ahead();
    char line[16];
    // The first piece is 15 letters from the start of the file. The NUL lies 1100002 bytes in,
    // beyond the first block, so the flag must still be false here.
    ASSERT_GE(reader.read_line(line, sizeof line), 0);
    EXPECT_FALSE(reader.may_hold_nul()) << ahead;
    // Pieces start afresh after each "\n", so the line with the NUL begins a piece and its "b" is
    // line[0]. The loop ends with that piece read, or at the end of the file.
    while (reader.read_line(line, sizeof line) >= 0 && line[0] != 'b') {
    }
    EXPECT_TRUE(reader.may_hold_nul()) << ahead;
  }
}

TEST(TextReader, PeekShowsTheTextStillToComeWithoutTakingIt) {
  TempDir dir;
  // CR LF lines over several blocks of either size, so that CRs fall at
  // block ends.
  std::string file, text;
  // The number and the 0 to 12 letters after it vary the line length, so line ends fall at
  // shifting offsets within the blocks.
  for (int i = 0; file.size() < 2500000; ++i) {
    const std::string line =
        std::to_string(i * 7919) + std::string(static_cast<size_t>(i % 13), 'x');
    file += line + "\r\n";
    text += line + "\n";
  }
  write_file(dir.file("t.txt"), file);
  for (bool ahead : {false, true}) {
    TextReader reader;
    ASSERT_TRUE(reader.open(dir.file("t.txt")));
    if (ahead) reader.read_ahead();
    EXPECT_TRUE(reader.at_line_start());
    std::string read;
    char line[8];  // pieces, so that the position moves inside lines too
    for (int bytes; (bytes = reader.read_line(line, sizeof line)) >= 0;) {
      read.append(line, static_cast<size_t>(bytes));
      ASSERT_EQ(reader.position(), read.size());
      ASSERT_EQ(reader.at_line_start(), read.back() == '\n');
      // A piece is at most 7 bytes and the window of remainders is 8 wide, so the growing size
      // cannot step over it: peek is tried at least once in about every 100003 bytes, and not at
      // every piece, which would be slow.
      if (read.size() % 100003 < 8) {
        const std::string_view coming = reader.peek(1500000);
        // Compared as a bool, so that a failure does not print megabytes of text. Had peek taken
        // any text, the position check of the next piece would fail.
        ASSERT_TRUE(coming == std::string_view(text).substr(read.size(), coming.size())) << ahead;
        // Near the end fewer than 1500000 bytes remain, and peek then owes just those.
        ASSERT_GE(coming.size(), std::min<size_t>(1500000, text.size() - read.size()));
      }
    }
    EXPECT_TRUE(read == text) << ahead;
    EXPECT_TRUE(reader.peek(10).empty());
  }
}

TEST(TextReader, ClosingWhileReadingAheadStopsTheThread) {
  TempDir dir;
  write_file(dir.file("t.txt"), std::string(2000000, 'a') + "\n");
  TextReader reader;
  ASSERT_TRUE(reader.open(dir.file("t.txt")));
  reader.read_ahead();
  char line[16];
  // 15 of 2000001 bytes are taken, so close comes with nearly the whole file still to be handed
  // out.
  EXPECT_EQ(reader.read_line(line, sizeof line), 15);
  reader.close();
  EXPECT_FALSE(reader.is_open());
  EXPECT_TRUE(reader.open(dir.file("t.txt")));  // the reader serves again
  EXPECT_EQ(reader.read_line(line, sizeof line), 15);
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

  // A device is written only as a stream of the caller's.
  std::FILE* device = std::fopen("/dev/full", "wb");
  ASSERT_NE(device, nullptr);
  TextWriter full;
  full.attach(device);
  full.write(std::string(100000, 'x'));
  EXPECT_FALSE(full.close());
  std::fclose(device);
}

// The error close tells is the one that stopped a write, whatever other
// calls made of errno between that write and the close.
TEST(TextWriter, CloseTellsTheErrorOfTheWriteThatFailed) {
  std::FILE* device = std::fopen("/dev/full", "wb");
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(std::setvbuf(device, nullptr, _IONBF, 0), 0);  // nothing left for close to flush
  TextWriter full;
  full.attach(device);
  full.write("IBM,7\n");
  EXPECT_TRUE(full.failed());
  errno = ENOENT;  // a lookup of another file since
  EXPECT_FALSE(full.close());
  EXPECT_EQ(errno, ENOSPC);
  std::fclose(device);
}

}  // namespace

namespace {

// What DOS text mode and fgets made of a file: CR LF became LF, Ctrl-Z
// ended the file, a leading byte-order mark is skipped, then pieces of at
// most size - 1 bytes up to and including each LF.
std::vector<std::string> reference_pieces(std::string bytes, size_t size) {
  // With fewer than 3 bytes, compare looks at what there is and finds it unequal, so an empty file
  // passes through unharmed.
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1A') break;
    // A CR is dropped just when the very next byte is LF: "\r\r\n" becomes "\r\n", and a CR before
    // Ctrl-Z or at the end of the file stays.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text.push_back(bytes[i]);
  }
  std::vector<std::string> pieces;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = at;
    // size must be at least 2: with 1 no byte would fit, at would never advance and the outer loop
    // would not end.
    while (end < text.size() && end - at < size - 1) {
      // end moves on before the test, so the LF belongs to the piece it ends.
      if (text[end++] == '\n') break;
    }
    pieces.push_back(text.substr(at, end - at));
    at = end;
  }
  return pieces;
}

TEST(TextReader, BlocksGiveWhatByteByByteReadingGives) {
  TempDir dir;
  // A fixed seed gives the same files on each run, so a failing round can be repeated.
  std::mt19937 random(7);
  const char alphabet[] = {'a', 'b', '\r', '\n', '\0', ' '};
  for (int round = 0; round < 12; ++round) {
    std::string bytes;
    // Long lines and CR LF pairs that straddle the 64 KiB blocks.
    size_t length = 60000 + random() % 140000;
    for (size_t i = 0; i < length; ++i) {
      int pick = static_cast<int>(random() % 100);
      // Picks 90 to 99 index the alphabet by remainder: 92 and 98 give CR, 93 and 99 give LF, 94
      // gives NUL. Nine bytes in ten are "x", which keeps the lines long.
      bytes.push_back(pick < 90 ? 'x' : alphabet[pick % 6]);
    }
    if (round % 3 == 0) bytes[65535] = '\r', bytes[65536] = '\n';
    if (round == 4) bytes = "\xEF\xBB\xBF" + bytes;
    if (round == 5) bytes[length / 2] = '\x1A';
    write_file(dir.file("t.txt"), bytes);
    // Size 2 hands out one byte at a time, while 70000 is larger than a 64 KiB block.
    for (int size : {2, 127, 512, 70000}) {
      EXPECT_EQ(read_all(dir.file("t.txt"), size), reference_pieces(bytes, size))
          << "round " << round << " size " << size;
      EXPECT_EQ(read_all(dir.file("t.txt"), size, true), reference_pieces(bytes, size))
          << "read ahead, round " << round << " size " << size;
    }
  }
}

}  // namespace
