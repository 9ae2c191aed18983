#include "loader/capture/capture_service.h"

ServiceStates::ServiceStates() {
  for (const CaptureServiceEntry* entry : capture_services()) {
    if (!entry->state) continue;
    bool made = false;
    for (const Slot& slot : slots_) made |= slot.kind == entry->state;
    if (!made) slots_.push_back(Slot{entry->state, {entry->state->make(), entry->state->destroy}});
  }
}
