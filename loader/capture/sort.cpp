#include "loader/capture/sort.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "loader/capture/tie_model.h"
#include "loader/capture/work_crew.h"

namespace {

constexpr size_t kSymbolCompared = 8;
constexpr uint32_t kParallelMinimum = 1 << 16;  // smaller tables are sorted by one thread
constexpr unsigned kMostHelpers = 7;            // threads beside the caller's
constexpr size_t kPartsPerThread = 4;

// The symbol as the interchange file writes it (at most 8 characters,
// trailing blanks left out) as a number that orders like its bytes: the
// bytes big-endian, the place of missing characters zero.
[[gnu::always_inline]] inline uint64_t symbol_key(const char* symbol) {
  uint64_t raw;
  std::memcpy(&raw, symbol, sizeof raw);
  unsigned length;
  if constexpr (std::endian::native == std::endian::little) {
    // The lowest byte that is zero is the terminator.
    uint64_t zeros = (raw - 0x0101010101010101ULL) & ~raw & 0x8080808080808080ULL;
    length = zeros ? static_cast<unsigned>(__builtin_ctzll(zeros)) / 8 : kSymbolCompared;
    raw = __builtin_bswap64(raw);  // first character in the highest byte
  } else {
    length = 0;
    while (length < kSymbolCompared && symbol[length] != '\0') ++length;
  }
  if (length == 0) return 0;
  if (symbol[length - 1] == ' ') {
    while (length > 0 && symbol[length - 1] == ' ') --length;
    if (length == 0) return 0;
  }
  return length == kSymbolCompared ? raw : raw & ~(~uint64_t{0} >> (8 * length));
}

// Volumes in an order of unsigned numbers, the larger volume first; both
// zeros alike.
uint32_t volume_order(float volume) {
  if (volume == 0) volume = 0;
  uint32_t bits;
  std::memcpy(&bits, &volume, sizeof bits);
  const uint32_t ascending = (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
  return ~ascending;
}

// A quote's key as one number pair that orders as compare_quotes does:
// the symbol, then the date (signed) and the volume (larger first).
struct QuoteKey {
  uint64_t symbol;
  uint64_t date_volume;
  uint32_t id;
  bool operator<(const QuoteKey& other) const {
    return symbol != other.symbol ? symbol < other.symbol : date_volume < other.date_volume;
  }
  bool same_key(const QuoteKey& other) const {
    return symbol == other.symbol && date_volume == other.date_volume;
  }
};

// Runs work(begin, end) over 0..count - 1 cut into parts that the crew
// shares, and waits for them.
template <typename Work>
void in_parts(WorkCrew& crew, size_t count, const Work& work) {
  const size_t parts = crew.threads() == 0 ? 1 : kPartsPerThread * (crew.threads() + 1);
  crew.start(parts, [&](size_t part) { work(count * part / parts, count * (part + 1) / parts); });
  crew.finish();
}

// Sorts the keys (any order of like keys will do): parts sorted side by
// side, then merged in pairs, the pairs of each round side by side.
// Leaves the sorted keys in keys.
void sort_keys(std::unique_ptr<QuoteKey[]>& keys, size_t count, WorkCrew& crew) {
  const size_t parts = std::bit_floor(crew.threads() + 1);
  if (parts <= 1) {
    std::sort(keys.get(), keys.get() + count);
    return;
  }
  auto bound = [&](size_t part) { return count * part / parts; };
  crew.start(parts, [&](size_t part) {
    std::sort(keys.get() + bound(part), keys.get() + bound(part + 1));
  });
  crew.finish();
  // Left unset: the merges fill it.
  std::unique_ptr<QuoteKey[]> spare(new QuoteKey[count]);
  for (size_t width = 1; width < parts; width *= 2) {
    const QuoteKey* from = keys.get();
    QuoteKey* to = spare.get();
    crew.start(parts / (2 * width), [&](size_t pair) {
      const size_t first = 2 * width * pair;
      std::merge(from + bound(first), from + bound(first + width), from + bound(first + width),
                 from + bound(first + 2 * width), to + bound(first));
    });
    crew.finish();
    keys.swap(spare);
  }
}

// Puts the record ranks[r] at r for every r: through a copy when one can
// be had, else in place, following the cycles of the permutation (ranks
// is then used up).
void gather_records(QuoteRecord* table, std::vector<uint32_t>& ranks, WorkCrew& crew) {
  // With room for a copy, the records are gathered into it in rank order
  // and copied back: reads in the order of the ranks, writes one after
  // another, where following the cycles would touch memory at random.
  const size_t count = ranks.size();
  std::unique_ptr<QuoteRecord[]> copy(new (std::nothrow) QuoteRecord[count]);
  if (copy) {
    in_parts(crew, count, [&](size_t begin, size_t end) {
      for (size_t r = begin; r < end; ++r) copy[r] = table[ranks[r]];
    });
    in_parts(crew, count, [&](size_t begin, size_t end) {
      std::memcpy(table + begin, copy.get() + begin, (end - begin) * sizeof(QuoteRecord));
    });
    return;
  }
  // Along each cycle the record that belongs at `at` is swapped in from
  // where it stands, which takes over the cycle's first record.
  for (uint32_t start = 0; start < count; ++start) {
    uint32_t at = start;
    for (uint32_t from = ranks[at]; from != start; from = ranks[at]) {
      std::swap(table[at], table[from]);
      ranks[at] = at;
      at = from;
    }
    ranks[at] = at;
  }
}

// Sorts the table through its sorted keys and the model of the order of
// like quotes (no volume may be NaN, which ranks inconsistently).  Throws
// std::bad_alloc, nothing moved, when the memory cannot be had.
void sort_by_keys(QuoteRecord* table, uint32_t count, WorkCrew& crew) {
  // Left unset: the crew fills it.
  std::unique_ptr<QuoteKey[]> keys(new QuoteKey[count]);
  in_parts(crew, count, [&](size_t begin, size_t end) {
    for (size_t id = begin; id < end; ++id) {
      const QuoteRecord& quote = table[id];
      keys[id] = {symbol_key(quote.symbol),
                  uint64_t{quote.date ^ 0x80000000u} << 32 | volume_order(quote.volume),
                  static_cast<uint32_t>(id)};
    }
  });
  sort_keys(keys, count, crew);
  std::vector<uint32_t> ranks(count), first_rank(count);
  std::vector<uint64_t> unlike(count / 64 + 1, 0);
  bool any_unlike = false;
  for (size_t group = 0; group < count;) {
    size_t end = group + 1;
    bool differ = false;
    const QuoteRecord& leader = table[keys[group].id];
    while (end < count && keys[end].same_key(keys[group])) {
      if (!differ && std::memcmp(&leader, &table[keys[end].id], sizeof leader) != 0) differ = true;
      ++end;
    }
    for (size_t r = group; r < end; ++r) {
      ranks[r] = keys[r].id;
      first_rank[keys[r].id] = static_cast<uint32_t>(group);
      if (differ) unlike[r / 64] |= uint64_t{1} << (r % 64);
    }
    any_unlike = any_unlike || differ;
    group = end;
  }
  keys.reset();
  if (any_unlike) {
    TieModel model(ranks, first_rank, std::move(unlike));
    std::vector<uint32_t>().swap(first_rank);
    model.run(crew);
  }
  gather_records(table, ranks, crew);
}

// The pivot's key, worked out once for the records it is compared with.
struct Key {
  uint64_t symbol;
  int32_t date;
  float volume;
};

[[gnu::always_inline]] inline Key key_of(const QuoteRecord& quote) {
  return {symbol_key(quote.symbol), static_cast<int32_t>(quote.date), quote.volume};
}

[[gnu::always_inline]] inline int order(const Key& a, const Key& b) {
  if (a.symbol != b.symbol) return a.symbol < b.symbol ? -1 : 1;
  if (a.date != b.date) return a.date < b.date ? -1 : 1;
  return a.volume > b.volume ? -1 : 1;
}

// A partition of at least kWatchedRange records whose smaller side holds
// less than 1/kLopsidedShare of them is lopsided; after kLopsidedAllowance
// of them in one line of ranges, the order of the table is one the
// first-record pivot handles badly, and the model takes the range.
//
// The steps before the model takes over cost O(n log n) as well: all the
// partitions within a range of fewer than kWatchedRange records cost less
// than kWatchedRange steps per record, and the first such ranges met on
// the lines of ranges do not overlap; any other partition that is not
// lopsided costs at most kLopsidedShare steps per record of its smaller
// side; and a line of ranges meets at most kLopsidedAllowance lopsided
// ones, so that those met after as many others do not overlap either.  The
// checks for ranges in order or reversed cost no more than the partition
// they come before.  Only where the model's memory cannot be had may the
// steps take longer.
constexpr size_t kWatchedRange = 256;
constexpr size_t kLopsidedShare = 32;
constexpr int kLopsidedAllowance = 3;

bool lopsided(size_t range, size_t left, size_t right) {
  return range >= kWatchedRange && std::min(left, right) < range / kLopsidedShare;
}

// The partition steps on the table, with the shortcuts that cannot change
// their result for a consistent order: a range already in order is left
// at once, and one in strictly falling order (no two quotes alike) is
// reversed.  Without them (consistent false) the steps are taken as they
// stand, for a table whose order is not consistent.
class QuoteSteps {
 public:
  QuoteSteps(QuoteRecord* table, bool consistent)
      : table_(table), consistent_(consistent), modelled_(consistent) {}

  // allowance: the lopsided partitions this range may still take before
  // the model takes it.
  void sort(uint32_t lo, uint32_t hi, int allowance) {
    while (hi > lo) {
      if (consistent_ && in_order(lo, hi)) return;
      if (consistent_ && in_reverse_order(lo, hi)) {
        std::reverse(table_ + lo, table_ + hi + 1);
        return;
      }
      if (allowance <= 0 && modelled_) {
        WorkCrew alone(0);
        if (model(lo, hi, alone)) return;
        modelled_ = false;
      }
      const uint32_t j = partition(lo, hi);
      if (lopsided(hi - lo + 1, j - lo, hi - j)) --allowance;
      const bool left = j - lo > 1, right = hi - j > 1;
      if (left && right) {
        // Recurse into the smaller range and go on with the larger, so the
        // stack stays short; the ranges are disjoint, so the order of the
        // work changes nothing.
        if (j - lo < hi - j) {
          sort(lo, j - 1, allowance);
          lo = j + 1;
        } else {
          sort(j + 1, hi, allowance);
          hi = j - 1;
        }
      } else if (left) {
        hi = j - 1;
      } else if (right) {
        lo = j + 1;
      } else {
        return;
      }
    }
  }

  // The partition step with the first record as pivot, the record under
  // test first in every comparison.  The pivot stays at lo until the end.
  uint32_t partition(uint32_t lo, uint32_t hi) {
    const Key pivot = key_of(table_[lo]);
    uint32_t i = lo + 1, j = hi;
    for (;;) {
      while (order(key_of(table_[i]), pivot) <= 0 && i < hi) ++i;
      while (order(key_of(table_[j]), pivot) >= 0 && j >= i) --j;
      if (i >= j) break;
      std::swap(table_[i], table_[j]);
      ++i;
      --j;
    }
    std::swap(table_[j], table_[lo]);
    return j;
  }

  // A range in which each record ranks at or after the one before is left
  // exactly as it is by the partition steps.
  bool in_order(uint32_t lo, uint32_t hi) const {
    for (uint32_t k = lo; k < hi; ++k)
      if (order(key_of(table_[k + 1]), key_of(table_[k])) <= 0) return false;
    return true;
  }

  // A range in which each record ranks strictly before the one before
  // holds no two records alike, so it has one sorted order: its reverse.
  bool in_reverse_order(uint32_t lo, uint32_t hi) const {
    for (uint32_t k = lo; k < hi; ++k)
      if (order(key_of(table_[k + 1]), key_of(table_[k])) >= 0) return false;
    return true;
  }

  // The range sorted by the model, with the crew; false (nothing moved)
  // when its memory cannot be had.
  bool model(uint32_t lo, uint32_t hi, WorkCrew& crew) {
    try {
      sort_by_keys(table_ + lo, hi - lo + 1, crew);
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

 private:
  QuoteRecord* table_;
  bool consistent_;
  bool modelled_;  // the model may take a range
};

// Rounds of partitions of the large ranges, shared out to the crew before
// it sorts the ranges they leave to the end; a range of more than
// 1/kRangesPerThread of a thread's share is split again.  Each round's
// ranges are disjoint, so the result is that of one thread.
constexpr int kSplitRounds = 16;
constexpr size_t kRangesPerThread = 4;

struct Range {
  uint32_t lo, hi;
  int allowance;  // as QuoteSteps::sort takes it
};
constexpr int kNoRange = -1000;  // the allowance of a place in a list that holds no range

void sort_shared(QuoteRecord* table, uint32_t count, WorkCrew& crew) {
  QuoteSteps steps(table, true);
  std::vector<Range> ranges = {{0, count - 1, kLopsidedAllowance}};
  const size_t largest = count / (kRangesPerThread * (crew.threads() + 1));
  for (int round = 0; round < kSplitRounds; ++round) {
    std::vector<Range> large, next;
    for (const Range& range : ranges) {
      if (range.hi - range.lo < std::max(largest, kWatchedRange)) {
        next.push_back(range);
      } else if (range.allowance <= 0) {
        // Its order suits the first-record pivot badly: the model takes it
        // with the whole crew.
        if (!steps.model(range.lo, range.hi, crew)) next.push_back(range);
      } else {
        large.push_back(range);
      }
    }
    if (large.empty()) {
      ranges.swap(next);
      break;
    }
    std::vector<Range> found(2 * large.size(), Range{0, 0, kNoRange});
    crew.start(large.size(), [&](size_t part) {
      const Range range = large[part];
      if (steps.in_order(range.lo, range.hi)) return;
      if (steps.in_reverse_order(range.lo, range.hi)) {
        std::reverse(table + range.lo, table + range.hi + 1);
        return;
      }
      const uint32_t j = steps.partition(range.lo, range.hi);
      const uint32_t left = j - range.lo, right = range.hi - j;
      const int allowance = range.allowance - (lopsided(left + right + 1, left, right) ? 1 : 0);
      if (left > 1) found[2 * part] = {range.lo, j - 1, allowance};
      if (right > 1) found[2 * part + 1] = {j + 1, range.hi, allowance};
    });
    crew.finish();
    for (const Range& range : found)
      if (range.allowance != kNoRange) next.push_back(range);
    ranges.swap(next);
  }
  // The largest first, so that no thread starts one late.
  std::sort(ranges.begin(), ranges.end(),
            [](const Range& a, const Range& b) { return a.hi - a.lo > b.hi - b.lo; });
  crew.start(ranges.size(), [&](size_t part) {
    QuoteSteps own(table, true);
    own.sort(ranges[part].lo, ranges[part].hi, ranges[part].allowance);
  });
  crew.finish();
}

}  // namespace

int compare_quotes(const void* a, const void* b) {
  return order(key_of(*static_cast<const QuoteRecord*>(a)),
               key_of(*static_cast<const QuoteRecord*>(b)));
}

void sort_quotes(QuoteRecord* table, uint32_t count, WorkCrew& crew) {
  if (count < 2) return;
  std::atomic<bool> not_a_number{false};
  in_parts(crew, count, [&](size_t begin, size_t end) {
    for (size_t id = begin; id < end; ++id)
      if (table[id].volume != table[id].volume) not_a_number = true;
  });
  if (not_a_number) {
    // A volume that is no number ranks after every quote of its symbol and
    // day and before them too: no order to work out, only the steps.
    QuoteSteps(table, false).sort(0, count - 1, 0);
  } else if (crew.threads() == 0) {
    QuoteSteps(table, true).sort(0, count - 1, kLopsidedAllowance);
  } else {
    sort_shared(table, count, crew);
  }
}

void sort_quotes(QuoteRecord* table, uint32_t count) {
  WorkCrew crew(count >= kParallelMinimum ? WorkCrew::threads_to_use(1, kMostHelpers) : 0);
  sort_quotes(table, count, crew);
}
