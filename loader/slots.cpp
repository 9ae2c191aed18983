#include "loader/slots.h"

#include "platform/fatal.h"

static_assert(sizeof(PriceRecord) == kPriceRecordBytes);

int16_t slot_capacity_for(uint64_t free_bytes) {
  uint64_t capacity = free_bytes / kPriceRecordBytes / 10 * 9;
  if (capacity > kMaxSlotCapacity) capacity = kMaxSlotCapacity;
  return static_cast<int16_t>(capacity);
}

void allocate_slots(SlotBuffer& slots, TableHeap& heap, Console& console) {
  if (!heap.check()) {
    console.write("\aHeap Corrupted");
    fatal_exit(255);
  }
  slots.slot_capacity = slot_capacity_for(free_heap_bytes());
  slots.slot_count = 0;
  console.print("ZANRUN - memory available for %d quotes per stock symbol\r\n", slots.slot_capacity);
  // A buffer of no records could hold no day of any security: that is
  // not enough memory as much as a failed allocation is.
  if (slots.slot_capacity > 0) {
    slots.slot_buffer = static_cast<PriceRecord*>(
        heap.allocate(static_cast<size_t>(slots.slot_capacity) * sizeof(PriceRecord)));
  }
  if (!slots.slot_buffer) {
    console.print("ZANRUN - not enough memory available\r\n");
    fatal_exit(255);
  }
}

void release_slots(SlotBuffer& slots, TableHeap& heap) {
  heap.release(slots.slot_buffer);
  slots.slot_buffer = nullptr;
  slots.slot_capacity = 0;
  slots.slot_count = 0;
}
