#include "loader/capture/sort.h"

#include <bit>
#include <cstring>
#include <numeric>
#include <system_error>
#include <thread>
#include <vector>

#include "loader/capture/capture.h"

namespace {

constexpr size_t kSmallRange = 16;   // insertion sort below this many records
constexpr size_t kSwapChunk = 64;
constexpr size_t kSymbolCompared = 8;

void swap_bytes(char* a, char* b, size_t size) {
  char held[kSwapChunk];
  while (size > 0) {
    size_t part = size < kSwapChunk ? size : kSwapChunk;
    std::memcpy(held, a, part);
    std::memcpy(a, b, part);
    std::memcpy(b, held, part);
    a += part;
    b += part;
    size -= part;
  }
}

size_t floor_log2(size_t count) {
  size_t log = 0;
  while (count > 1) {
    count >>= 1;
    ++log;
  }
  return log;
}

int depth_limit(size_t count) { return 2 * static_cast<int>(floor_log2(count)) + 2; }

// A comparison sort (median-of-three quicksort, insertion sort for small
// ranges, heapsort when the recursion grows too deep) over anything with
// less(i, j) and swap(i, j).  Every index it touches lies in lo..hi, even
// when the comparison contradicts itself.
template <typename Sequence>
void insertion_sort(Sequence& s, size_t lo, size_t hi) {
  for (size_t k = lo + 1; k <= hi; ++k)
    for (size_t m = k; m > lo && s.less(m, m - 1); --m) s.swap(m, m - 1);
}

template <typename Sequence>
void heap_sort(Sequence& s, size_t lo, size_t hi) {
  const size_t count = hi - lo + 1;
  auto sift_down = [&](size_t root, size_t end) {
    for (;;) {
      size_t child = 2 * root + 1;
      if (child >= end) return;
      if (child + 1 < end && s.less(lo + child, lo + child + 1)) ++child;
      if (!s.less(lo + root, lo + child)) return;
      s.swap(lo + root, lo + child);
      root = child;
    }
  };
  for (size_t start = count / 2; start-- > 0;) sift_down(start, count);
  for (size_t end = count - 1; end > 0; --end) {
    s.swap(lo, lo + end);
    sift_down(0, end);
  }
}

template <typename Sequence>
void fast_sort(Sequence& s, size_t lo, size_t hi, int depth) {
  while (hi > lo) {
    if (hi - lo < kSmallRange) {
      insertion_sort(s, lo, hi);
      return;
    }
    if (depth-- == 0) {
      heap_sort(s, lo, hi);
      return;
    }
    size_t mid = lo + (hi - lo) / 2;
    if (s.less(mid, lo)) s.swap(mid, lo);
    if (s.less(hi, lo)) s.swap(hi, lo);
    if (s.less(hi, mid)) s.swap(hi, mid);
    s.swap(lo, mid);  // the median of three becomes the pivot at lo
    size_t i = lo, j = hi + 1;
    for (;;) {
      do ++i; while (i <= hi && s.less(i, lo));
      do --j; while (j > lo && s.less(lo, j));
      if (i >= j) break;
      s.swap(i, j);
    }
    s.swap(lo, j);
    if (j - lo < hi - j) {
      if (j > lo + 1) fast_sort(s, lo, j - 1, depth);
      lo = j + 1;
    } else {
      if (j + 1 < hi) fast_sort(s, j + 1, hi, depth);
      if (j == lo) return;
      hi = j - 1;
    }
  }
}

// The partition steps with the first record of each range as pivot, and
// the two shortcuts that cannot change their result.  Order supplies the
// comparison: compare(a, b), and a pivot form that is compared against
// many records in a row (for quotes: the pivot's key worked out once).
template <typename Order, size_t kFixedSize>
class Sorter {
 public:
  Sorter(void* first, size_t count, size_t record_size, Order order)
      : base_(static_cast<char*>(first)), count_(count), size_(record_size), order_(order),
        work_budget_(2 * count * (floor_log2(count) + 2) + 1024) {}

  void sort(size_t lo, size_t hi) {
    while (hi > lo) {
      if (in_order(lo, hi)) return;
      if (!marks_ready_ && work_ > work_budget_) {
        // Far more partition work than a table in no particular order
        // needs: its order is one the first-record pivot handles badly
        // (turned around, say).
        mark_unlike_partners();
      }
      if (marks_ready_ && at_most_one_marked(lo, hi)) {
        // Every group of like records in the range is byte for byte equal,
        // so any correct sort gives the same bytes as the steps below.
        RangeSequence sequence{*this};
        fast_sort(sequence, lo, hi, depth_limit(hi - lo + 1));
        return;
      }
      size_t j = partition(lo, hi);
      work_ += hi - lo + 1;
      bool left = j - lo > 1, right = hi - j > 1;
      if (left && right) {
        // Recurse into the smaller range and go on with the larger, so the
        // stack stays short; the ranges are disjoint, so the order of the
        // work changes nothing.
        if (j - lo < hi - j) {
          sort(lo, j - 1);
          lo = j + 1;
        } else {
          sort(j + 1, hi);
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
  size_t partition(size_t lo, size_t hi) {
    const typename Order::Pivot pivot = order_.pivot(at(lo));
    size_t i = lo + 1, j = hi;
    for (;;) {
      while (order_.versus(at(i), pivot) <= 0 && i < hi) ++i;
      while (order_.versus(at(j), pivot) >= 0 && j >= i) --j;
      if (i >= j) break;
      swap_records(i, j);
      ++i;
      --j;
    }
    swap_records(j, lo);
    return j;
  }

  // A range in which each record ranks at or after the one before is left
  // exactly as it is by the partition steps.
  bool in_order(size_t lo, size_t hi) const {
    for (size_t k = lo; k < hi; ++k)
      if (order_.compare(at(k + 1), at(k)) <= 0) return false;
    return true;
  }

 private:
  struct RangeSequence {
    Sorter& sorter;
    bool less(size_t i, size_t j) { return sorter.order_.compare(sorter.at(i), sorter.at(j)) < 0; }
    void swap(size_t i, size_t j) { sorter.swap_records(i, j); }
  };
  struct IndexSequence {
    Sorter& sorter;
    std::vector<uint32_t>& order;
    bool less(size_t i, size_t j) {
      return sorter.order_.compare(sorter.at(order[i]), sorter.at(order[j])) < 0;
    }
    void swap(size_t i, size_t j) { std::swap(order[i], order[j]); }
  };

  size_t record_size() const { return kFixedSize != 0 ? kFixedSize : size_; }
  char* at(size_t index) const { return base_ + index * record_size(); }

  void swap_records(size_t i, size_t j) {
    if (i == j) return;
    if constexpr (kFixedSize != 0) {
      char held[kFixedSize];
      std::memcpy(held, at(i), kFixedSize);
      std::memcpy(at(i), at(j), kFixedSize);
      std::memcpy(at(j), held, kFixedSize);
    } else {
      swap_bytes(at(i), at(j), size_);
    }
    if (marks_ready_) {
      bool mark_i = marked(i), mark_j = marked(j);
      set_mark(i, mark_j);
      set_mark(j, mark_i);
    }
  }

  // Marks every record that has a like record (neither ranks before the
  // other) with other bytes: only such records can end up in an order
  // that depends on the partition steps.
  void mark_unlike_partners() {
    marks_.assign((count_ + 63) / 64, 0);
    std::vector<uint32_t> order(count_);
    std::iota(order.begin(), order.end(), 0u);
    IndexSequence sequence{*this, order};
    fast_sort(sequence, 0, count_ - 1, depth_limit(count_));
    for (size_t group = 0; group < count_;) {
      size_t end = group + 1;
      bool unlike = false;
      while (end < count_ && !sequence.less(group, end) && !sequence.less(end, group)) {
        if (std::memcmp(at(order[group]), at(order[end]), record_size()) != 0) unlike = true;
        ++end;
      }
      if (unlike)
        for (size_t k = group; k < end; ++k) set_mark(order[k], true);
      group = end;
    }
    marks_ready_ = true;
  }

  bool marked(size_t index) const { return (marks_[index / 64] >> (index % 64)) & 1u; }
  void set_mark(size_t index, bool on) {
    uint64_t bit = uint64_t{1} << (index % 64);
    if (on) marks_[index / 64] |= bit;
    else marks_[index / 64] &= ~bit;
  }

  bool at_most_one_marked(size_t lo, size_t hi) const {
    int seen = 0;
    size_t k = lo;
    while (k <= hi) {
      if (k % 64 == 0 && hi - k >= 63) {
        seen += __builtin_popcountll(marks_[k / 64]);
        k += 64;
      } else {
        seen += marked(k);
        ++k;
      }
      if (seen > 1) return false;
    }
    return true;
  }

  char* base_;
  size_t count_;
  size_t size_;
  Order order_;
  size_t work_budget_;  // records partitioned before the marks are made
  size_t work_ = 0;
  std::vector<uint64_t> marks_;
  bool marks_ready_ = false;
};

constexpr size_t kParallelMinimum = 1 << 16;  // smaller ranges are sorted by one thread
constexpr unsigned kMostThreads = 8;

// Sorts count records at first with up to threads threads.  Each thread
// sorts a range of its own, with marks of its own: like records with other
// bytes always lie in one range, since every partition puts the records
// below the pivot on its left and the others on its right.  The ranges
// are disjoint, so the result is that of one thread.
template <typename Order, size_t kFixedSize>
void sort_in_threads(char* first, size_t count, size_t record_size, Order order, unsigned threads) {
  Sorter<Order, kFixedSize> sorter(first, count, record_size, order);
  if (threads <= 1 || count < kParallelMinimum) {
    sorter.sort(0, count - 1);
    return;
  }
  if (sorter.in_order(0, count - 1)) return;
  const size_t j = sorter.partition(0, count - 1);
  const size_t left = j, right = count - 1 - j;
  char* right_first = first + (j + 1) * record_size;
  if (left < count / 8 || right < count / 8) {
    // A lopsided split: the order of the table suits the first-record
    // pivot badly, and one thread with its shortcuts does better.
    if (left > 1) sort_in_threads<Order, kFixedSize>(first, left, record_size, order, 1);
    if (right > 1) sort_in_threads<Order, kFixedSize>(right_first, right, record_size, order, 1);
    return;
  }
  const unsigned given = threads / 2;
  auto sort_left = [=] {
    if (left > 1) sort_in_threads<Order, kFixedSize>(first, left, record_size, order, given);
  };
  std::thread helper;
  try {
    helper = std::thread(sort_left);
  } catch (const std::system_error&) {
    sort_left();  // no thread to be had: this one does both
  }
  if (right > 1) sort_in_threads<Order, kFixedSize>(right_first, right, record_size, order, threads - given);
  if (helper.joinable()) helper.join();
}

unsigned sort_threads() {
  unsigned threads = std::thread::hardware_concurrency();
  return threads == 0 ? 1 : threads > kMostThreads ? kMostThreads : threads;
}

// Any comparison, called through its pointer.
struct CallerOrder {
  RecordComparison function;
  using Pivot = const char*;
  Pivot pivot(const char* record) const { return record; }
  int versus(const char* record, Pivot pivot) const { return function(record, pivot); }
  int compare(const char* a, const char* b) const { return function(a, b); }
};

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

// The order of compare_quotes, with the pivot's key worked out once.
struct QuoteOrder {
  struct Pivot {
    uint64_t symbol;
    int32_t date;
    float volume;
  };
  static Pivot key_of(const char* record) {
    const auto* quote = reinterpret_cast<const QuoteRecord*>(record);
    return {symbol_key(quote->symbol), static_cast<int32_t>(quote->date), quote->volume};
  }
  static int order(const Pivot& a, const Pivot& b) {
    if (a.symbol != b.symbol) return a.symbol < b.symbol ? -1 : 1;
    if (a.date != b.date) return a.date < b.date ? -1 : 1;
    return a.volume > b.volume ? -1 : 1;
  }
  Pivot pivot(const char* record) const { return key_of(record); }
  int versus(const char* record, const Pivot& pivot) const { return order(key_of(record), pivot); }
  int compare(const char* a, const char* b) const { return order(key_of(a), key_of(b)); }
};

}  // namespace

void sort_records(void* first, uint32_t count, uint32_t record_size, RecordComparison compare) {
  if (count < 2 || record_size == 0) return;
  if (compare == compare_quotes && record_size == sizeof(QuoteRecord)) {
    // The quote table: the same steps with the comparison inlined.
    sort_in_threads<QuoteOrder, sizeof(QuoteRecord)>(static_cast<char*>(first), count, record_size,
                                                      QuoteOrder{}, sort_threads());
    return;
  }
  // A caller's comparison may not be safe to call from several threads.
  sort_in_threads<CallerOrder, 0>(static_cast<char*>(first), count, record_size, CallerOrder{compare}, 1);
}

int compare_quotes(const void* a, const void* b) {
  return QuoteOrder::order(QuoteOrder::key_of(static_cast<const char*>(a)),
                           QuoteOrder::key_of(static_cast<const char*>(b)));
}
