// The memory budget and the table heap.
//
// "Free heap bytes" is a budget: MemAvailable of the system, or the value of
// ZAN_FREE_MEMORY (bytes) when it is set to a plain number, but never more
// than the limits the process runs under allow: the room left below the
// memory limit of its cgroup (memory.max of version 2, memory.limit_in_bytes
// of version 1, of the process's group and every group above it) and below
// RLIMIT_AS and RLIMIT_DATA.  The large tables of a run (the
// quote table, the slot buffer, the memory index) are allocated through a
// TableHeap, which keeps guard words around each block so that its check
// finds a block that was written past its end, and which can list its
// blocks for the debug heap listing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The budget of this moment; every table of a run is sized from it.
uint64_t free_heap_bytes();

// What the budget is made of, each figure in bytes; a figure that does not
// apply (no such limit, file not readable) is empty.
struct MemoryFigures {
  std::optional<uint64_t> setting;       // ZAN_FREE_MEMORY
  std::optional<uint64_t> available;     // MemAvailable
  std::optional<uint64_t> cgroup_room;   // limit minus usage, smallest of the groups
  std::optional<uint64_t> address_room;  // RLIMIT_AS minus the address space in use
  std::optional<uint64_t> data_room;     // RLIMIT_DATA minus the data segment in use
};

// The setting, else MemAvailable (else 64 MB), at most each room.
uint64_t memory_budget(const MemoryFigures& figures);

// The figures of this process; proc and sys are the roots of /proc and
// /sys/fs/cgroup (tests give directories of their own).
MemoryFigures read_memory_figures(const std::string& proc = "/proc",
                                  const std::string& cgroup = "/sys/fs/cgroup");

// ZAN_FREE_MEMORY read as bytes: digits only (blanks around them allowed),
// no sign, no more than 64 bits hold.  Empty when it is anything else.
std::optional<uint64_t> parse_memory_setting(const char* text);

// The text of ZAN_FREE_MEMORY when it is set but is no plain number of
// bytes (the budget then goes by the system's figure); nullptr otherwise.
const char* refused_memory_setting();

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
  // The block at a new size, its contents kept and any new bytes zero; it
  // may move.  nullptr when memory is short (the old block then stays).
  void* resize(void* block, size_t size);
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
