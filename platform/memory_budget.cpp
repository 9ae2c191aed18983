/*
 * Works out how many bytes a run may use for its tables, and hands out guarded blocks for them.
 * free_heap_bytes() gathers the environment setting, the proc files, the cgroup limits and the
 * process limits into MemoryFigures, and memory_budget() reduces these to one number; an empty
 * figure never lowers it. TableHeap keeps an entry for each block it has given out, and resize,
 * release and check search those entries. The heap does not compare requests with the budget.
 */
#include "platform/memory_budget.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr size_t kGuardSize = 16;
constexpr unsigned char kGuardByte = 0xA5;
}  // namespace

namespace {

constexpr uint64_t kFallbackBudget = 64ULL << 20;
// cgroup version 1 writes "no limit" as the largest page-aligned count.
constexpr uint64_t kNoCgroupLimit = 1ULL << 62;

// A file that cannot be opened gives the same empty text as an empty one, and callers get no
// figure from either. Text past 4096 bytes is cut off.
std::string read_small_file(const std::string& path) {
  std::string text;
  if (std::FILE* file = std::fopen(path.c_str(), "r")) {
    char buffer[4096];
    size_t got = std::fread(buffer, 1, sizeof buffer, file);
    text.assign(buffer, got);
    std::fclose(file);
  }
  return text;
}

// A "Key:   1234 kB" line of /proc/meminfo or /proc/self/status, in bytes.
std::optional<uint64_t> kib_field(const std::string& text, const char* key) {
  size_t at = 0;
  const size_t key_length = std::strlen(key);
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    // The key is compared at line starts only, so it cannot match in the middle of another name.
    if (text.compare(at, key_length, key) == 0) {
      unsigned long long kib = 0;
      if (std::sscanf(text.c_str() + at + key_length, " %llu", &kib) == 1) return kib * 1024ULL;
      return std::nullopt;
    }
    at = end + 1;
  }
  return std::nullopt;
}

// A number file of a cgroup ("max" and absent files are no limit).
std::optional<uint64_t> cgroup_number(const std::string& path) {
  std::string text = read_small_file(path);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return parse_memory_setting(text.c_str());
}

void take_smaller(std::optional<uint64_t>& room, uint64_t value) {
  if (!room || value < *room) room = value;
}

// The room below each limit from the process's group up to the root.
void cgroup_limits(const std::string& group_path, const std::string& root, const char* limit_file,
                   const char* usage_file, std::optional<uint64_t>& room) {
  std::string path = group_path;
  // Goes from the group up through its parents, as in /a/b, /a, /. The root is read before the
  // loop ends, and an empty path reads it once.
  for (;;) {
    std::string directory = root + path;
    std::optional<uint64_t> limit = cgroup_number(directory + "/" + limit_file);
    if (limit && *limit < kNoCgroupLimit) {
      // Unreadable usage counts as 0, which makes the whole limit the room. Usage above the limit
      // must give 0, because the unsigned difference would wrap.
      uint64_t usage = cgroup_number(directory + "/" + usage_file).value_or(0);
      take_smaller(room, *limit > usage ? *limit - usage : 0);
    }
    if (path.empty() || path == "/") break;
    size_t slash = path.find_last_of('/');
    path = slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
  }
}

std::optional<uint64_t> cgroup_room(const std::string& proc, const std::string& cgroup) {
  std::optional<uint64_t> room;
  std::string groups = read_small_file(proc + "/self/cgroup");
  size_t at = 0;
  while (at < groups.size()) {
    size_t end = groups.find('\n', at);
    if (end == std::string::npos) end = groups.size();
    std::string line = groups.substr(at, end - at);
    at = end + 1;
    // "0::/path" (version 2), "7:memory:/path" (version 1; the controller
    // list may name more than memory).
    size_t first = line.find(':');
    // Only the first two colons split the line, so the path may contain more. In 7:memory:/batch
    // they stand at 1 and 8, giving the controllers "memory" and the path "/batch".
    size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    std::string controllers = line.substr(first + 1, second - first - 1);
    std::string path = line.substr(second + 1);
    // The path is appended to the cgroup directory, and a ".." part would lead out of it.
    if (path.find("..") != std::string::npos) continue;
    if (line.compare(0, first, "0") == 0 && controllers.empty()) {
      cgroup_limits(path, cgroup, "memory.max", "memory.current", room);
    } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
      // The commas added around the list make the test match whole names: "cpu,memory" passes, a
      // longer name containing memory does not.
      cgroup_limits(path, cgroup + "/memory", "memory.limit_in_bytes", "memory.usage_in_bytes",
                    room);
    }
  }
  return room;
}

std::optional<uint64_t> limit_room(int resource, std::optional<uint64_t> in_use) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  // With unknown use the whole limit counts as room.
  uint64_t used = in_use.value_or(0);
  return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

}  // namespace

std::optional<uint64_t> parse_memory_setting(const char* text) {
  if (!text) return std::nullopt;
  while (*text == ' ' || *text == '\t') ++text;
  if (*text < '0' || *text > '9') return std::nullopt;
  uint64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    const uint64_t digit = static_cast<uint64_t>(*text - '0');
    // Tested before multiplying, since the product could wrap. After 1844674407370955161 the digit
    // 5 passes and gives UINT64_MAX, while 6 lowers the bound to 1844674407370955160 and is
    // refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  while (*text == ' ' || *text == '\t') ++text;
  if (*text != '\0') return std::nullopt;
  return value;
}

const char* refused_memory_setting() {
  const char* setting = std::getenv("ZAN_FREE_MEMORY");
  // The test is whether parsing gave a value, not whether it is nonzero, so "0" is accepted.
  if (!setting || !*setting || parse_memory_setting(setting)) return nullptr;
  return setting;
}

uint64_t memory_budget(const MemoryFigures& figures) {
  uint64_t budget =
      figures.setting ? *figures.setting : figures.available.value_or(kFallbackBudget);
  for (const std::optional<uint64_t>& room :
       {figures.cgroup_room, figures.address_room, figures.data_room}) {
    // A room of 0 is a real limit and brings the budget to 0; only an empty one is passed over.
    if (room && *room < budget) budget = *room;
  }
  return budget;
}

MemoryFigures read_memory_figures(const std::string& proc, const std::string& cgroup) {
  MemoryFigures figures;
  if (const char* setting = std::getenv("ZAN_FREE_MEMORY"); setting && *setting)
    figures.setting = parse_memory_setting(setting);
  figures.available = kib_field(read_small_file(proc + "/meminfo"), "MemAvailable:");
  figures.cgroup_room = cgroup_room(proc, cgroup);
  const std::string status = read_small_file(proc + "/self/status");
  figures.address_room = limit_room(RLIMIT_AS, kib_field(status, "VmSize:"));
  figures.data_room = limit_room(RLIMIT_DATA, kib_field(status, "VmData:"));
  return figures;
}

uint64_t free_heap_bytes() { return memory_budget(read_memory_figures()); }

TableHeap::~TableHeap() {
  for (Entry& entry : entries_)
    if (entry.in_use) std::free(entry.base);
}

void* TableHeap::allocate(size_t size) {
  // Near SIZE_MAX the sum with both guards would wrap, and calloc would get a tiny request.
  if (size > SIZE_MAX - 2 * kGuardSize) return nullptr;
  // calloc: a large table costs only the pages that are used.
  auto* base = static_cast<unsigned char*>(std::calloc(1, size + 2 * kGuardSize));
  if (!base) return nullptr;
  std::memset(base, kGuardByte, kGuardSize);
  std::memset(base + kGuardSize + size, kGuardByte, kGuardSize);
  entries_.push_back({base, size, true});
  return base + kGuardSize;
}

void* TableHeap::resize(void* block, size_t size) {
  if (!block) return allocate(size);
  if (size > SIZE_MAX - 2 * kGuardSize) return nullptr;
  for (Entry& entry : entries_) {
    // Freed entries stay in the list and a later block may get the same address, so in_use has to
    // be tested too.
    if (!entry.in_use || entry.base + kGuardSize != block) continue;
    auto* base = static_cast<unsigned char*>(std::realloc(entry.base, size + 2 * kGuardSize));
    if (!base) return nullptr;
    // When the block grows, the old end guard lies among the new bytes and must be cleared before
    // the new one is written. From 16 to 20 bytes, 16 to 19 are zeroed and the guard fills 20 to
    // 35.
    if (size > entry.size) std::memset(base + kGuardSize + entry.size, 0, size - entry.size);
    std::memset(base + kGuardSize + size, kGuardByte, kGuardSize);
    entry.base = base;
    entry.size = size;
    return base + kGuardSize;
  }
  return nullptr;
}

void TableHeap::release(void* block) {
  if (!block) return;
  for (Entry& entry : entries_) {
    if (entry.in_use && entry.base + kGuardSize == block) {
      std::free(entry.base);
      // The entry is kept for blocks() to list; the cleared flag stops the destructor from freeing
      // it again.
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
      // The end guard starts right after the size last requested, without padding, so a write one
      // byte too far lands in it.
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
