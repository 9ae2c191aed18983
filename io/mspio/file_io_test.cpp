#include "io/mspio/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/test_files.h"

namespace {

constexpr int kLength = 20;

// Record r of the test file: its number in the first four bytes, then a
// byte pattern of its own.
std::string record_bytes(int r) {
  std::string bytes(kLength, static_cast<char>(r * 7));
  put_u32(bytes, 0, static_cast<uint32_t>(r));
  return bytes;
}

class RecordBlockTest : public ::testing::Test {
 protected:
  // A file of count whole records and tail bytes of one more.
  void make(int count, int tail = 0) {
    std::string bytes;
    for (int r = 0; r < count; ++r) bytes += record_bytes(r);
    bytes += record_bytes(count).substr(0, static_cast<size_t>(tail));
    write_file(path, bytes);
    fd = open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
  }
  ~RecordBlockTest() override {
    if (fd >= 0) close(fd);
  }
  std::string find(int r, int end, ssize_t& got) {
    const uint8_t* bytes = block.find(fd, r, end, kLength, got);
    return bytes ? std::string(reinterpret_cast<const char*>(bytes), kLength) : std::string();
  }

  TempDir dir;
  std::string path = dir.file("F1.DAT");
  int fd = -1;
  RecordBlock block;
};

TEST_F(RecordBlockTest, ReadsEveryRecordForwardAndBackAcrossBlocks) {
  const int count = 2 * RecordBlock::kRecords + 300;
  make(count);
  ssize_t got = 0;
  for (int r = 0; r < count; ++r) {
    ASSERT_EQ(find(r, count, got), record_bytes(r)) << r;
    ASSERT_EQ(got, kLength);
  }
  block.drop();
  for (int r = count - 1; r >= 0; --r) ASSERT_EQ(find(r, count, got), record_bytes(r)) << r;
  // Jumps about, as seeks do.
  for (int r : {5, 2000, 1023, 1024, 0, count - 1, 1500, 1499})
    EXPECT_EQ(find(r, count, got), record_bytes(r)) << r;
}

TEST_F(RecordBlockTest, NothingAtOrPastTheEndOrBeyondTheFile) {
  make(10, 7);  // ten records and part of an eleventh
  ssize_t got = 1;
  // The end given bounds what is read, whatever the file holds.
  EXPECT_EQ(find(6, 6, got), "");
  EXPECT_EQ(got, 0);
  EXPECT_EQ(find(-1, 6, got), "");
  EXPECT_EQ(got, 0);
  EXPECT_EQ(find(9, 20, got), record_bytes(9));
  // The part record is not a record; nor is what lies past the file.
  EXPECT_EQ(find(10, 20, got), "");
  EXPECT_EQ(got, 0);
  EXPECT_EQ(find(15, 20, got), "");
  EXPECT_EQ(got, 0);
  EXPECT_EQ(find(3, 20, got), record_bytes(3));
}

TEST_F(RecordBlockTest, AWrittenRecordIsReadBackAsWritten) {
  make(3000);
  ssize_t got = 0;
  ASSERT_EQ(find(100, 3000, got), record_bytes(100));
  const std::string new_bytes = record_bytes(9999);
  ASSERT_EQ(write_at(fd, new_bytes.data(), kLength, 101 * kLength), kLength);
  block.written(101, reinterpret_cast<const uint8_t*>(new_bytes.data()), kLength);
  EXPECT_EQ(find(101, 3000, got), new_bytes);
  EXPECT_EQ(find(102, 3000, got), record_bytes(102));
  // A record written past the held ones is read from the file.
  ASSERT_EQ(write_at(fd, new_bytes.data(), kLength, 2500 * kLength), kLength);
  block.written(2500, reinterpret_cast<const uint8_t*>(new_bytes.data()), kLength);
  EXPECT_EQ(find(2500, 3000, got), new_bytes);
  // Dropped, the block is read again from the file.
  const std::string other = record_bytes(7777);
  ASSERT_EQ(write_at(fd, other.data(), kLength, 2501 * kLength), kLength);
  block.drop();
  EXPECT_EQ(find(2501, 3000, got), other);
}

TEST_F(RecordBlockTest, AReadErrorIsReported) {
  make(5);
  close(fd);
  fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ssize_t got = 0;
  EXPECT_EQ(find(1, 5, got), "");
  EXPECT_EQ(got, -1);
}

}  // namespace
