#include "loader/slots.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Sets ZAN_FREE_MEMORY for one test and removes it afterwards.
struct MemoryBudget {
  // The last argument makes setenv replace a value that is already set.
  explicit MemoryBudget(const char* bytes) { setenv("ZAN_FREE_MEMORY", bytes, 1); }
  ~MemoryBudget() { unsetenv("ZAN_FREE_MEMORY"); }
};

// 28 * 10 - 1 bytes hold 9 whole records, which is no whole ten, so the capacity is 0; one byte
// more gives 9. 28 * 36410 bytes give 3641 * 9 = 32769, just past the cap, so 32767 is expected.
TEST(Slots, CapacityDividesFirstAndIsCapped) {
  struct Case {
    uint64_t free_bytes;
    int capacity;
    // clang-format off
  } cases[] = {
      {0, 0},          {28 * 10 - 1, 0},  {28 * 10, 9},      {28 * 1000, 900},
      {28 * 1009, 900}, {28 * 1010, 909}, {28 * 11111, 9999}, {28 * 11120, 10008},
      {28 * 36409, 32760}, {28 * 36410, 32767}, {1ULL << 40, 32767},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(slot_capacity_for(c.free_bytes), c.capacity) << c.free_bytes;
}

TEST(Slots, AllocatesZeroFilledRecordsFromTheBudget) {
  // 28000 bytes hold 1000 records, and nine tenths of them are 900.
  MemoryBudget budget("28000");
  RecordingConsole console;
  TableHeap heap;
  SlotBuffer slots;
  allocate_slots(slots, heap, console);
  EXPECT_EQ(console.text(), "ZANRUN - memory available for 900 quotes per stock symbol\r\n");
  ASSERT_NE(slots.slot_buffer, nullptr);
  EXPECT_EQ(slots.slot_capacity, 900);
  EXPECT_EQ(slots.slot_count, 0);
  // Memory is taken as the buffer fills: its first records only.
  const PriceRecord zero{};
  // The last record of the first block is compared, so the zero fill must reach its end.
  EXPECT_EQ(std::memcmp(&slots.slot_buffer[kFirstSlotRoom - 1], &zero, sizeof zero), 0);
  ASSERT_EQ(heap.blocks().size(), 1u);
  EXPECT_EQ(heap.blocks()[0].size, static_cast<size_t>(kFirstSlotRoom) * 28u);

  release_slots(slots, heap);
  EXPECT_EQ(slots.slot_buffer, nullptr);
  // A released block stays in the list, marked as not in use.
  EXPECT_FALSE(heap.blocks()[0].in_use);
}

TEST(Slots, GrowsAsItFillsUpToItsCapacityKeepingItsRecords) {
  MemoryBudget budget("28000");  // 900 records
  RecordingConsole console;
  TableHeap heap;
  SlotBuffer slots;
  allocate_slots(slots, heap, console);
  for (int i = 0; i < 900; ++i) {
    // The call must come before the write: at i = 512 the first block is full, and this is where
    // the buffer moves to one of 900 records.
    ASSERT_TRUE(room_for_one_more(slots)) << i;
    slots.slot_buffer[i].date = static_cast<float>(i);
    ++slots.slot_count;
  }
  EXPECT_FALSE(room_for_one_more(slots));  // the capacity is the limit
  for (int i = 0; i < 900; ++i) ASSERT_EQ(slots.slot_buffer[i].date, static_cast<float>(i)) << i;
  size_t live = 0;
  for (const TableHeap::Block& block : heap.blocks())
    if (block.in_use) live += block.size;
  // Only the final block may still be in use; had the first 512 records not been released, the sum
  // would be larger.
  EXPECT_EQ(live, 900u * 28u);
  release_slots(slots, heap);
}

TEST(Slots, RoomForManyAtOnceIsTakenWithinTheCapacity) {
  MemoryBudget budget("28000");  // 900 records
  RecordingConsole console;
  TableHeap heap;
  SlotBuffer slots;
  allocate_slots(slots, heap, console);
  slots.slot_buffer[0].date = 7;
  slots.slot_count = 1;
  EXPECT_EQ(room_for_more(slots, 700), 700);
  EXPECT_GE(slots.slot_room, 701);
  EXPECT_EQ(slots.slot_buffer[0].date, 7);  // kept as the buffer grew
  slots.slot_count = 600;
  // 600 + 1000 is cut to the capacity of 900, which leaves 300.
  EXPECT_EQ(room_for_more(slots, 1000), 300);  // the capacity is the limit
  EXPECT_EQ(slots.slot_room, 900);
  slots.slot_count = 900;
  EXPECT_EQ(room_for_more(slots, 1), 0);
  // A negative request counts as none and does not lower the target below slot_count.
  EXPECT_EQ(room_for_more(slots, -5), 0);
  release_slots(slots, heap);

  // A buffer made whole by its owner has its capacity from the start.
  PriceRecord whole[10];
  // The heap stays null, so slot_room is ignored and the answer is 10 - 4 = 6, with nothing
  // allocated.
  SlotBuffer fixed;
  fixed.slot_buffer = whole;
  fixed.slot_capacity = 10;
  fixed.slot_count = 4;
  EXPECT_EQ(room_for_more(fixed, 100), 6);
}

TEST(Slots, ALargeBudgetHoldsTheLongestHistoryAFileCounts) {
  // The budget would allow over 32 million records, so the cap decides.
  MemoryBudget budget("1000000000");
  RecordingConsole console;
  TableHeap heap;
  SlotBuffer slots;
  allocate_slots(slots, heap, console);
  EXPECT_EQ(console.text(), "ZANRUN - memory available for 32767 quotes per stock symbol\r\n");
  release_slots(slots, heap);
}

// A damaged heap and a buffer that holds no record stop the run with 255,
// told on the console; the run control ends the program with that status.
TEST(Slots, DamagedHeapStops) {
  RecordingConsole console;
  TableHeap heap;
  auto* block = static_cast<unsigned char*>(heap.allocate(8));
  block[8] = 0;  // into the guard after the block
  SlotBuffer slots;
  const RunStatus status = allocate_slots(slots, heap, console);
  EXPECT_TRUE(status.stopped());
  EXPECT_EQ(status.exit_status(), 255);
  EXPECT_EQ(console.text(), "\aHeap Corrupted");
  EXPECT_EQ(slots.slot_buffer, nullptr);
}

TEST(Slots, NoRoomForOneRecordIsNotEnoughMemory) {
  MemoryBudget budget("100");
  RecordingConsole console;
  TableHeap heap;
  SlotBuffer slots;
  const RunStatus status = allocate_slots(slots, heap, console);
  EXPECT_TRUE(status.stopped());
  EXPECT_EQ(status.exit_status(), 255);
  EXPECT_EQ(console.text(),
            "ZANRUN - memory available for 0 quotes per stock symbol\r\n"
            "ZANRUN - not enough memory available\r\n");
}

TEST(Slots, ABufferThatHoldsARecordGoesOn) {
  MemoryBudget budget("1000000");
  RecordingConsole console;
  TableHeap heap;
  SlotBuffer slots;
  EXPECT_FALSE(allocate_slots(slots, heap, console).stopped());
  release_slots(slots, heap);
}

}  // namespace
