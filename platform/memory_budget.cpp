#include "platform/memory_budget.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr size_t kGuardSize = 16;
constexpr unsigned char kGuardByte = 0xA5;
}  // namespace

uint64_t free_heap_bytes() {
  if (const char* setting = std::getenv("ZAN_FREE_MEMORY"); setting && *setting) {
    char* end = nullptr;
    unsigned long long value = std::strtoull(setting, &end, 10);
    if (end != setting) return value;
  }
  if (std::FILE* info = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    unsigned long long kib = 0;
    bool found = false;
    while (std::fgets(line, sizeof line, info)) {
      if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
        found = true;
        break;
      }
    }
    std::fclose(info);
    if (found) return kib * 1024ULL;
  }
  return 64ULL << 20;
}

TableHeap::~TableHeap() {
  for (Entry& entry : entries_)
    if (entry.in_use) std::free(entry.base);
}

void* TableHeap::allocate(size_t size) {
  if (size > SIZE_MAX - 2 * kGuardSize) return nullptr;
  // calloc: a large table costs only the pages that are used.
  auto* base = static_cast<unsigned char*>(std::calloc(1, size + 2 * kGuardSize));
  if (!base) return nullptr;
  std::memset(base, kGuardByte, kGuardSize);
  std::memset(base + kGuardSize + size, kGuardByte, kGuardSize);
  entries_.push_back({base, size, true});
  return base + kGuardSize;
}

void TableHeap::release(void* block) {
  if (!block) return;
  for (Entry& entry : entries_) {
    if (entry.in_use && entry.base + kGuardSize == block) {
      std::free(entry.base);
      entry.in_use = false;
      return;
    }
  }
}

bool TableHeap::check() const {
  for (const Entry& entry : entries_) {
    if (!entry.in_use) continue;
    for (size_t i = 0; i < kGuardSize; ++i) {
      if (entry.base[i] != kGuardByte) return false;
      if (entry.base[kGuardSize + entry.size + i] != kGuardByte) return false;
    }
  }
  return true;
}

std::vector<TableHeap::Block> TableHeap::blocks() const {
  std::vector<Block> list;
  for (const Entry& entry : entries_)
    list.push_back({entry.base + kGuardSize, entry.size, entry.in_use});
  return list;
}
