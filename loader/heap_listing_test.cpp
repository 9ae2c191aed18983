/*
 * Checks the heap listing through a console that records its text and key waits: silence without
 * the flag, the exact text for a used and a freed block, and the number of pauses.
 */
#include "loader/heap_listing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

TEST(HeapListing, SilentWithoutTheDebugFlag) {
  RecordingConsole console;
  TableHeap heap;
  heap.allocate(10);
  show_heap(console, heap, false);
  EXPECT_EQ(console.text(), "");
  EXPECT_TRUE(console.events.empty());
}

TEST(HeapListing, ListsTheBlocksAndTheBudget) {
  // Fixes the figure on the CoreLeft line, which would otherwise vary by machine.
  setenv("ZAN_FREE_MEMORY", "28000", 1);
  RecordingConsole console;
  TableHeap heap;
  void* kept = heap.allocate(330);
  void* freed = heap.allocate(28);
  heap.release(freed);
  show_heap(console, heap, true);
  unsetenv("ZAN_FREE_MEMORY");

  // Block addresses change from run to run, so the expected lines are built from the returned
  // pointers.
  char first[64], second[64];
  std::snprintf(first, sizeof first, "%p     330 IN USE\n", kept);
  std::snprintf(second, sizeof second, "%p      28 *FREE*\n", freed);
  EXPECT_EQ(console.text(),
            std::string("\n  HEAP DATA \n     Addr   Size   \n   -------- ----   \n") + first +
                second + "CoreLeft is 28000");
  EXPECT_EQ(console.events, std::vector<std::string>{"key"});
}

TEST(HeapListing, WaitsForAKeyEveryTwentyLines) {
  struct Case {
    int blocks;
    size_t keys;
  } cases[] = {{18, 1}, {19, 2}, {38, 2}, {39, 3}};
  for (const Case& c : cases) {
    RecordingConsole console;
    TableHeap heap;
    for (int i = 0; i < c.blocks; ++i) heap.allocate(4);
    show_heap(console, heap, true);
    EXPECT_EQ(console.events.size(), c.keys) << c.blocks;
  }
}

}  // namespace
