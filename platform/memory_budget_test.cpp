/*
 * Tests how the memory setting is parsed, how the budget is chosen, how the figures are read from
 * files, and how the table heap resizes and guards a block. The figure tests write small proc and
 * cgroup trees through FakeSystem and run read_memory_figures() on them. The process limits and
 * the environment still come from the test process itself.
 */
#include "platform/memory_budget.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_files.h"

namespace {

TEST(MemorySetting, OnlyAPlainNumberOfBytesIsTaken) {
  struct Case {
    const char* text;
    std::optional<uint64_t> value;
  };
  // "0" must give a present value of 0, which comparing optionals tells apart from the empty
  // result of a refused text.
  const Case cases[] = {
      {"0", 0},
      {"33000", 33000},
      {" 1000 ", 1000},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},  // past 64 bits
      {"-1", std::nullopt},
      {"+5", std::nullopt},
      {"12kB", std::nullopt},
      {"1e9", std::nullopt},
      {"0x100", std::nullopt},
      {"", std::nullopt},
      {" ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_memory_setting(c.text), c.value) << c.text;
}

TEST(MemoryBudget, TheSmallestOfWhatIsAvailableAndEveryLimit) {
  MemoryFigures figures;
  EXPECT_EQ(memory_budget(figures), 64ULL << 20);  // nothing known
  figures.available = 8000;
  EXPECT_EQ(memory_budget(figures), 8000u);
  figures.setting = 5000;  // the setting stands for what is available
  EXPECT_EQ(memory_budget(figures), 5000u);
  // Above the 8000 available, which shows that the setting replaces that figure and is not capped
  // by it.
  figures.setting = 9000;
  EXPECT_EQ(memory_budget(figures), 9000u);
  figures.address_room = 7000;
  EXPECT_EQ(memory_budget(figures), 7000u);
  figures.cgroup_room = 6000;
  EXPECT_EQ(memory_budget(figures), 6000u);
  figures.data_room = 0;
  EXPECT_EQ(memory_budget(figures), 0u);
}

// A /proc and a /sys/fs/cgroup of the test's own.
struct FakeSystem {
  FakeSystem() {
    std::filesystem::create_directories(dir.file("proc/self"));
    write_file(dir.file("proc/meminfo"),
               "MemTotal:  1000 kB\nMemFree:  10 kB\nMemAvailable:     800 kB\n");
  }
  void file(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
    write_file(dir.file(name), text);
  }
  // Reads the files anew at each call, so a test can change one and look again.
  MemoryFigures read() { return read_memory_figures(dir.file("proc"), dir.file("cgroup")); }
  TempDir dir;
};

TEST(MemoryFigures, CgroupVersionTwoGroupAndItsParents) {
  FakeSystem system;
  system.file("proc/self/cgroup", "0::/user.slice/job.scope\n");
  system.file("cgroup/user.slice/job.scope/memory.max", "max\n");
  system.file("cgroup/user.slice/job.scope/memory.current", "4096\n");
  system.file("cgroup/user.slice/memory.max", "1048576\n");
  system.file("cgroup/user.slice/memory.current", "48576\n");
  MemoryFigures figures = system.read();
  EXPECT_EQ(figures.available, 800u * 1024);
  // "max" sets no limit for job.scope, so its usage plays no part; the parent leaves 1048576 -
  // 48576 = 1000000.
  EXPECT_EQ(figures.cgroup_room, 1000000u);

  system.file("cgroup/user.slice/job.scope/memory.max", "204800\n");
  // 204800 - 4096 = 200704, now less than the parent's room.
  EXPECT_EQ(system.read().cgroup_room, 200704u);
  // Usage past the limit leaves no room at all.
  system.file("cgroup/user.slice/job.scope/memory.current", "999999\n");
  EXPECT_EQ(system.read().cgroup_room, 0u);
}

TEST(MemoryFigures, CgroupVersionOneMemoryController) {
  FakeSystem system;
  system.file("proc/self/cgroup", "12:cpu,cpuacct:/a\n7:memory:/batch\n1:name=systemd:/x\n");
  system.file("cgroup/memory/batch/memory.limit_in_bytes", "300000\n");
  system.file("cgroup/memory/batch/memory.usage_in_bytes", "100000\n");
  // The root's "no limit" is the largest page count.
  system.file("cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n");
  // Only the line naming memory counts. /batch leaves 300000 - 100000 = 200000, and the root's
  // figure lies above the 1 << 62 cut-off, so it is ignored.
  EXPECT_EQ(system.read().cgroup_room, 200000u);
}

TEST(MemoryFigures, NoCgroupFileIsNoLimit) {
  FakeSystem system;
  system.file("proc/self/cgroup", "0::/\n");
  MemoryFigures figures = system.read();
  EXPECT_FALSE(figures.cgroup_room.has_value());
  // Not an equality, because RLIMIT_AS and RLIMIT_DATA of the test process may lower the budget
  // further.
  EXPECT_EQ(memory_budget(figures) <= 800u * 1024, true);
}

TEST(TableHeap, ResizeKeepsTheContentsZeroesTheRestAndKeepsTheGuards) {
  TableHeap heap;
  auto* block = static_cast<unsigned char*>(heap.allocate(16));
  ASSERT_NE(block, nullptr);
  // None of these bytes is 0, so kept contents cannot be mistaken for zero fill.
  for (int i = 0; i < 16; ++i) block[i] = static_cast<unsigned char>(i + 1);
  auto* grown = static_cast<unsigned char*>(heap.resize(block, 1 << 20));
  ASSERT_NE(grown, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(grown[i], i + 1);
  // The step is just under 4096, so no stretch of 4096 new bytes goes without a look.
  for (int i = 16; i < (1 << 20); i += 4093) EXPECT_EQ(grown[i], 0) << i;
  EXPECT_TRUE(heap.check());
  ASSERT_EQ(heap.blocks().size(), 1u);
  EXPECT_EQ(heap.blocks()[0].size, 1u << 20);
  // The write falls on the first of the 16 end guard bytes, so it stays inside the allocation.
  grown[1 << 20] = 0;  // one past the end: the guard finds it
  EXPECT_FALSE(heap.check());
  int other = 0;
  EXPECT_EQ(heap.resize(&other, 8), nullptr);  // not a block of this heap
}

}  // namespace
