// The memory budget and the table heap.
//
// "Free heap bytes" is a budget: MemAvailable of the system, or the value of
// ZAN_FREE_MEMORY (bytes) when it is set.  The large tables of a run (the
// quote table, the slot buffer, the memory index) are allocated through a
// TableHeap, which keeps guard words around each block so that its check
// finds a block that was written past its end, and which can list its
// blocks for the debug heap listing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

uint64_t free_heap_bytes();

class TableHeap {
 public:
  struct Block {
    const void* address;
    size_t size;
    bool in_use;
  };

  TableHeap() = default;
  TableHeap(const TableHeap&) = delete;
  TableHeap& operator=(const TableHeap&) = delete;
  ~TableHeap();

  // Zero-filled block of the given size, or nullptr when memory is short.
  void* allocate(size_t size);
  void release(void* block);
  // False when a guard word of a live block has been overwritten.
  bool check() const;
  // The blocks in allocation order, freed ones marked *FREE*.
  std::vector<Block> blocks() const;

 private:
  struct Entry {
    unsigned char* base;  // guard, payload, guard
    size_t size;
    bool in_use;
  };
  std::vector<Entry> entries_;
};
