// The slot buffer: the PriceRecord array that holds one security's days
// during the update.  Allocated once per run, sized from the memory budget.
#pragma once

#include <cstdint>

#include "io/data_store.h"
#include "platform/console.h"
#include "platform/memory_budget.h"

constexpr int kPriceRecordBytes = 28;   // seven 32-bit reals
constexpr int kMaxSlotCapacity = 10000;

struct SlotBuffer {
  PriceRecord* slot_buffer = nullptr;
  int16_t slot_capacity = 0;
  int16_t slot_count = 0;  // records in use
};

// 90 % of the records that free_bytes would hold, in whole tenths
// (divide first), at most kMaxSlotCapacity.
int16_t slot_capacity_for(uint64_t free_bytes);

// Checks the heap, sizes the buffer from the memory budget, says how many
// records it holds and allocates it zero-filled.  A damaged heap or a
// failed allocation ends the program with status 255.
void allocate_slots(SlotBuffer& slots, TableHeap& heap, Console& console);
void release_slots(SlotBuffer& slots, TableHeap& heap);
