/*
 * Prints one line for each heap block, then the free byte count, waiting for a key as pages fill
 * and once more at the end.
 */
#include "loader/heap_listing.h"

namespace {
constexpr int kLinesPerPage = 20;
}

void show_heap(Console& console, const TableHeap& heap, bool debug) {
  if (!debug) return;
  console.print("\n");
  console.print("  HEAP DATA \n");
  console.print("     Addr   Size   \n");
  console.print("   -------- ----   \n");
  // Counting from 1 puts the first pause after 19 blocks, the next after 39.
  int line = 1;
  for (const TableHeap::Block& block : heap.blocks()) {
    console.print("%p %7lu %s\n", block.address, static_cast<unsigned long>(block.size),
                  block.in_use ? "IN USE" : "*FREE*");
    ++line;
    if (line % kLinesPerPage == 0) console.read_key();
  }
  console.print("CoreLeft is %lu", static_cast<unsigned long>(free_heap_bytes()));
  console.read_key();
}
