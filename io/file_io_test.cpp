#include "io/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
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

TEST_F(RecordBlockTest, ASpanIsReadOnceAndHeldForTheRecordsAfterIt) {
  make(3000, 5);
  auto span = [&](int r, int end, int want, int& held) {
    ssize_t got = 0;
    const uint8_t* bytes = block.span(fd, r, end, kLength, want, held, got);
    EXPECT_EQ(got, bytes ? static_cast<ssize_t>(held) * kLength : 0);
    return bytes ? std::string(reinterpret_cast<const char*>(bytes),
                               static_cast<size_t>(held) * kLength)
                 : std::string();
  };
  auto records = [](int first, int count) {
    std::string bytes;
    for (int r = first; r < first + count; ++r) bytes += record_bytes(r);
    return bytes;
  };
  int held = 0;
  // More than a block of find's at once, bounded by the end given.
  EXPECT_EQ(span(10, 2990, 5000, held), records(10, 2980));
  EXPECT_EQ(held, 2980);
  // Held: the file changed behind the block is not read again, and the
  // records after the held ones are read after them.
  const std::string other = record_bytes(7777);
  ASSERT_EQ(write_at(fd, other.data(), kLength, 20 * kLength), kLength);
  EXPECT_EQ(span(15, 3000, 10, held), records(15, 10));
  EXPECT_EQ(span(2980, 3000, 20, held), records(2980, 20));
  EXPECT_EQ(block.held_from(10), 2990);
  ssize_t got = 0;
  EXPECT_NE(block.find(fd, 2995, 3000, kLength, got), nullptr);
  // Before the held ones: read in their place.
  EXPECT_EQ(span(5, 3000, 20, held), records(5, 15) + other + records(21, 4));
  EXPECT_EQ(block.held_from(10), 15);
  // The part record at the end is none; nothing at or past the end.
  EXPECT_EQ(span(2998, 3001, 10, held), records(2998, 2));
  EXPECT_EQ(held, 2);
  EXPECT_EQ(span(3000, 3001, 10, held), "");
  EXPECT_EQ(held, 0);
  EXPECT_EQ(span(3000, 3000, 10, held), "");
  EXPECT_EQ(span(-1, 3000, 10, held), "");
  // A block taken over starts empty and reads what is asked.
  RecordBlock next;
  next.take_storage(block);
  EXPECT_EQ(block.held_from(5), 0);
  EXPECT_EQ(next.held_from(5), 0);
  const uint8_t* bytes = next.span(fd, 0, 3000, kLength, 3, held, got);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 3 * kLength), records(0, 3));
}

TEST_F(RecordBlockTest, AReadErrorIsReported) {
  make(5);
  close(fd);
  fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ssize_t got = 0;
  EXPECT_EQ(find(1, 5, got), "");
  EXPECT_EQ(got, -1);
  int held = 0;
  EXPECT_EQ(block.span(fd, 1, 5, kLength, 3, held, got), nullptr);
  EXPECT_EQ(got, -1);
  EXPECT_EQ(held, 0);
}

// A positioned write that takes no byte is told as a full disk, never
// as -1 with whatever errno held before (a message then saying "Success").
// The child makes every pwrite64 return 0 at once, as the kernel would
// for a file that takes nothing, and reports what write_at said.
TEST(WriteAt, AWriteThatTakesNoByteIsAFullDisk) {
  TempDir dir;
  const int fd = open(dir.file("f").c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_GE(fd, 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pwrite64, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
      _exit(2);
    errno = 0;
    const ssize_t put = write_at(fd, "abc", 3, 0);
    _exit(put == -1 && errno == ENOSPC ? 0 : 1);
  }
  close(fd);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no seccomp filter can be set here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "write_at did not fail with ENOSPC";
}

}  // namespace
