// The slot buffer: the PriceRecord array that holds one security's days
// during the update.  Its capacity is sized once per run from the memory
// budget; the records themselves are allocated as a security needs them,
// so a run over short histories never takes the memory of a long one.
#pragma once

#include <cstdint>

#include "io/data_store.h"
#include "platform/console.h"
#include "platform/memory_budget.h"
#include "platform/run_status.h"

constexpr int kPriceRecordBytes = 28;  // seven 32-bit reals
// A data file counts its records in 16 bits, so no security needs more.
constexpr int kMaxSlotCapacity = INT16_MAX;
// The first allocation, and the smallest step the buffer grows by.
constexpr int32_t kFirstSlotRoom = 512;

struct SlotBuffer {
  PriceRecord* slot_buffer = nullptr;
  int16_t slot_capacity = 0;
  int16_t slot_count = 0;  // records in use
  // Records allocated; grows toward slot_capacity.  A buffer made whole by
  // its owner (no heap) holds slot_capacity records from the start.
  int32_t slot_room = 0;
  TableHeap* heap = nullptr;
};

// 90 % of the records that free_bytes would hold, in whole tenths
// (divide first), at most kMaxSlotCapacity.
int16_t slot_capacity_for(uint64_t free_bytes);

// Checks the heap, sizes the buffer from the memory budget, says how many
// records it may hold and allocates its first records zero-filled.  A
// damaged heap or a failed allocation stops the run with status 255.
RunStatus allocate_slots(SlotBuffer& slots, TableHeap& heap, Console& console);
void release_slots(SlotBuffer& slots, TableHeap& heap);

// Makes room for slot slot_count (which must be below slot_capacity),
// growing the buffer when it is full; false when memory is short.
bool room_for_one_more(SlotBuffer& slots);
// Makes room for up to wanted records past slot_count at once, within the
// capacity: the number that fit now (fewer, or 0, when memory is short or
// the buffer is at its capacity).
int32_t room_for_more(SlotBuffer& slots, int32_t wanted);
