#include "loader/slots.h"

#include <algorithm>
#include <cstring>

#include "loader/loader_messages.h"

static_assert(sizeof(PriceRecord) == kPriceRecordBytes);

int16_t slot_capacity_for(uint64_t free_bytes) {
  // Integer division drops the odd records: 28 * 1009 bytes give 1009, then 100, then 900.
  uint64_t capacity = free_bytes / kPriceRecordBytes / 10 * 9;
  // The cap must come before the cast, as a larger value would not fit int16_t.
  if (capacity > kMaxSlotCapacity) capacity = kMaxSlotCapacity;
  return static_cast<int16_t>(capacity);
}

namespace {

// Allocates before it gives up the old block, so a failure leaves buffer and room unchanged. It
// copies slot_room records, so room must not be smaller than that.
bool grow_to(SlotBuffer& slots, int32_t room) {
  auto* grown = static_cast<PriceRecord*>(
      slots.heap->allocate(static_cast<size_t>(room) * sizeof(PriceRecord)));
  if (!grown) return false;
  if (slots.slot_buffer) {
    std::memcpy(grown, slots.slot_buffer,
                static_cast<size_t>(slots.slot_room) * sizeof(PriceRecord));
    slots.heap->release(slots.slot_buffer);
  }
  slots.slot_buffer = grown;
  slots.slot_room = room;
  return true;
}

}  // namespace

RunStatus allocate_slots(SlotBuffer& slots, TableHeap& heap, Console& console) {
  if (!heap.check()) {
    console.write(kHeapCorrupted);
    return RunStatus::stop(255);
  }
  slots.slot_capacity = slot_capacity_for(free_heap_bytes());
  slots.slot_count = 0;
  slots.slot_room = 0;
  slots.slot_buffer = nullptr;
  slots.heap = &heap;
  console.print(kMemoryAvailable, slots.slot_capacity);
  // A buffer of no records could hold no day of any security: that is
  // not enough memory as much as a failed allocation is.
  if (slots.slot_capacity > 0)
    grow_to(slots, std::min<int32_t>(kFirstSlotRoom, slots.slot_capacity));
  if (!slots.slot_buffer) {
    console.print(kNotEnoughMemory);
    return RunStatus::stop(255);
  }
  return RunStatus();
}

void release_slots(SlotBuffer& slots, TableHeap& heap) {
  heap.release(slots.slot_buffer);
  slots.slot_buffer = nullptr;
  slots.slot_capacity = 0;
  slots.slot_count = 0;
  slots.slot_room = 0;
  slots.heap = nullptr;
}

bool room_for_one_more(SlotBuffer& slots) {
  if (!slots.heap) return slots.slot_count < slots.slot_capacity;
  if (slots.slot_count < slots.slot_room) return true;
  // Doubling keeps the copies to a few per security of any length.
  const int32_t room =
      std::min<int32_t>(std::max(slots.slot_room * 2, kFirstSlotRoom), slots.slot_capacity);
  // With a capacity of 900, a full room of 512 grows to 900, not 1024. At 900 the new room is no
  // larger, so the answer is false without an allocation.
  return room > slots.slot_room && grow_to(slots, room);
}

int32_t room_for_more(SlotBuffer& slots, int32_t wanted) {
  const int32_t target =
      std::min<int32_t>(slots.slot_count + std::max<int32_t>(wanted, 0), slots.slot_capacity);
  if (!slots.heap) return std::max<int32_t>(target - slots.slot_count, 0);
  if (target > slots.slot_room) {
    // With slot_count 1, wanted 700 and capacity 900, target is 701; doubling 512 gives 1024,
    // which is cut to 900.
    const int32_t room = std::min<int32_t>(std::max({target, slots.slot_room * 2, kFirstSlotRoom}),
                                           slots.slot_capacity);
    grow_to(slots, room);  // a failure leaves the buffer as it was
  }
  // Counts against the room really allocated, so after a failed growth the caller still gets the
  // free slots of the old block.
  return std::max<int32_t>(std::min(target, slots.slot_room) - slots.slot_count, 0);
}
