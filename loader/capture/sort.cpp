#include "loader/capture/sort.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <system_error>
#include <thread>
#include <vector>

#include "loader/capture/capture.h"

namespace {

constexpr size_t kSmallRange = 16;  // insertion sort below this many records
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
      do ++i;
      while (i <= hi && s.less(i, lo));
      do --j;
      while (j > lo && s.less(lo, j));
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
// A partition of at least kWatchedRange records whose smaller side holds
// less than 1/kLopsidedShare of them is lopsided; after kLopsidedAllowance
// of them in one line of ranges, the order of the table is one the
// first-record pivot handles badly.
//
// The steps before the model takes over cost O(n log n) as well: all the
// partitions within a range of fewer than kWatchedRange records cost less
// than kWatchedRange steps per record, and the first such ranges met on
// the lines of ranges do not overlap; any other partition that is not
// lopsided costs at most kLopsidedShare steps per record of its smaller
// side (counted as in the model); and a line of ranges meets at most
// kLopsidedAllowance lopsided ones, so that those met after as many
// others do not overlap either.  The checks for ranges in order or
// reversed cost no more than the partition they come before, and the
// marks are made once.  Only where the model refuses the records (no
// consistent order, or no memory for it) may the steps take longer.
constexpr size_t kWatchedRange = 256;
constexpr size_t kLopsidedShare = 32;
constexpr int kLopsidedAllowance = 3;

template <typename Order, size_t kFixedSize>
class Sorter {
 public:
  Sorter(void* first, size_t count, size_t record_size, Order order)
      : base_(static_cast<char*>(first)),
        count_(count),
        size_(record_size),
        order_(order),
        work_budget_(2 * count * (floor_log2(count) + 2) + 1024) {}

  void sort(size_t lo, size_t hi) { sort(lo, hi, kLopsidedAllowance); }

  // allowance: the lopsided partitions this range may still take before
  // its order is worked out by the model (where the order has one).
  void sort(size_t lo, size_t hi, int allowance) {
    while (hi > lo) {
      if (in_order(lo, hi)) return;
      if (in_reverse_order(lo, hi)) {
        reverse(lo, hi);
        return;
      }
      if (allowance <= 0 && !model_refused_) {
        if (order_.sort_modelled(at(lo), hi - lo + 1, record_size())) return;
        model_refused_ = true;
      }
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
      const size_t range = hi - lo + 1, smaller = j - lo < hi - j ? j - lo : hi - j;
      if (range >= kWatchedRange && smaller < range / kLopsidedShare) --allowance;
      bool left = j - lo > 1, right = hi - j > 1;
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

  // A range in which each record ranks strictly before the one before
  // holds no two records alike, so it has one sorted order: its reverse.
  bool in_reverse_order(size_t lo, size_t hi) const {
    for (size_t k = lo; k < hi; ++k)
      if (order_.compare(at(k + 1), at(k)) >= 0) return false;
    return true;
  }

  void reverse(size_t lo, size_t hi) {
    for (; lo < hi; ++lo, --hi) swap_records(lo, hi);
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
    if (on)
      marks_[index / 64] |= bit;
    else
      marks_[index / 64] &= ~bit;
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
  bool model_refused_ = false;  // the records have no order to model
};

constexpr size_t kParallelMinimum = 1 << 16;  // smaller ranges are sorted by one thread
constexpr unsigned kMostThreads = 8;

// Sorts count records at first with up to threads threads.  Each thread
// sorts a range of its own, with marks of its own: like records with other
// bytes always lie in one range, since every partition puts the records
// below the pivot on its left and the others on its right.  The ranges
// are disjoint, so the result is that of one thread.
template <typename Order, size_t kFixedSize>
void sort_in_threads(char* first, size_t count, size_t record_size, Order order, unsigned threads,
                     int allowance = kLopsidedAllowance) {
  Sorter<Order, kFixedSize> sorter(first, count, record_size, order);
  if (threads <= 1 || count < kParallelMinimum) {
    sorter.sort(0, count - 1, allowance);
    return;
  }
  if (sorter.in_order(0, count - 1)) return;
  if (sorter.in_reverse_order(0, count - 1)) {
    sorter.reverse(0, count - 1);
    return;
  }
  const size_t j = sorter.partition(0, count - 1);
  const size_t left = j, right = count - 1 - j;
  char* right_first = first + (j + 1) * record_size;
  if ((left < count / 8 || right < count / 8) && allowance == kLopsidedAllowance) {
    // One lopsided split of the whole table may only mean that its first
    // record lies near one end of the order: the larger side is split
    // again with threads, and only a second lopsided split in a row takes
    // it to the model.
    const bool left_larger = left > right;
    if (left > 1)
      sort_in_threads<Order, kFixedSize>(first, left, record_size, order, left_larger ? threads : 1,
                                         allowance - 1);
    if (right > 1)
      sort_in_threads<Order, kFixedSize>(right_first, right, record_size, order,
                                         left_larger ? 1 : threads, allowance - 1);
    return;
  }
  if (left < count / 8 || right < count / 8) {
    // A lopsided split: the order of the table suits the first-record
    // pivot badly, and one thread with its shortcuts does better; its
    // order is worked out by the model at once, where the order has one
    // (which gives the same result as the partition steps, sooner).
    if (left > 1) sort_in_threads<Order, kFixedSize>(first, left, record_size, order, 1, 0);
    if (right > 1) sort_in_threads<Order, kFixedSize>(right_first, right, record_size, order, 1, 0);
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
  if (right > 1)
    sort_in_threads<Order, kFixedSize>(right_first, right, record_size, order, threads - given);
  if (helper.joinable()) helper.join();
}

unsigned sort_threads() {
  unsigned threads = std::thread::hardware_concurrency();
  return threads == 0 ? 1 : threads > kMostThreads ? kMostThreads : threads;
}

bool model_caller_sort(char* first, size_t count, size_t record_size, RecordComparison compare);

// Any comparison, called through its pointer.
struct CallerOrder {
  RecordComparison function;
  using Pivot = const char*;
  Pivot pivot(const char* record) const { return record; }
  int versus(const char* record, Pivot pivot) const { return function(record, pivot); }
  int compare(const char* a, const char* b) const { return function(a, b); }
  bool sort_modelled(char* first, size_t count, size_t record_size) const {
    return model_caller_sort(first, count, record_size, function);
  }
};

bool model_quote_sort(char* first, size_t count);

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
  static bool sort_modelled(char* first, size_t count, size_t) {
    return model_quote_sort(first, count);
  }
};

// The literal steps, modelled.  With compare_quotes a record that ranks
// like the pivot goes right, as a larger one does, so each
// partition splits its range exactly by the key (symbol, date, volume):
// keys below the pivot's go left, the others right.  Every range thus
// holds the records of one stretch of ranks of the sorted keys, the
// pivot lands on the first free rank of its key, and only the order in
// which the records of one key become pivots is left to work out.  The
// model works that out on the ranks alone (a key's first rank stands for
// the key).  Ranges in which no two records of one key differ in their
// bytes are not followed at all: any order of their like records gives
// the same bytes.
//
// With a comparison that gives 0 for records alike, the scans pass over
// the records of the pivot's key: they stay where they stand, on either
// side of the place where the scans meet, which the model finds by
// counting the records of other keys from both ends at once; the pivot
// then takes the rank of its key that follows those of its like records
// on the left.
//
// Why n records cost O(n log n) in the worst case: a partition costs at
// most a fixed number of steps per record of its smaller side, plus a
// fixed number.  One whose smaller side holds at least 1/kScannedShare of
// the range is scanned, at most kScannedShare steps per smaller-side
// record.  Any other touches only the smaller side: its positions, its
// stretch of ranks (whose records are those that must end up there), and
// the positions of those of them that stand on the other side, which
// sort_positions puts in order in a fixed number of steps each.  (With
// ties that stay, the search for the meeting place stops at whichever end
// is nearer, and the ranks traded are those of the smaller side.)  A record
// is on the smaller side of at most log2(n) partitions, since each time
// the range it goes on in is at most half the one before; and there are at
// most n partitions, since each puts its pivot in its final place.  The
// keys are sorted once (n log n) and the records moved once (n).
class TieModel {
 public:
  // ranks[r] is the record of rank r (records of one key in any order),
  // first_rank[id] the first rank of record id's key; unlike[r] marks the
  // ranks of keys whose records differ in their bytes; ties_stay tells
  // that the comparison gives 0 for records alike.  On return ranks holds
  // the records in the literal steps' order.
  TieModel(std::vector<uint32_t>& ranks, const std::vector<uint32_t>& first_rank,
           std::vector<uint64_t> unlike, bool ties_stay)
      : ranks_(ranks), unlike_(std::move(unlike)), ties_stay_(ties_stay) {
    const size_t count = ranks.size();
    slots_.resize(count);
    where_.resize(count);
    rank_of_.resize(count);
    for (uint32_t id = 0; id < count; ++id) {
      slots_[id] = {first_rank[id], id};
      where_[id] = id;
    }
    for (uint32_t r = 0; r < count; ++r) rank_of_[ranks[r]] = r;
    if (ties_stay_) {
      key_end_.resize(count);
      for (uint32_t r = 0; r < count; ++r) key_end_[first_rank[ranks[r]]] = r + 1;
    }
    unlike_before_.resize(unlike_.size() + 1);
    for (size_t w = 0; w < unlike_.size(); ++w)
      unlike_before_[w + 1] =
          unlike_before_[w] + static_cast<uint32_t>(__builtin_popcountll(unlike_[w]));
  }

  void run() {
    const uint32_t count = static_cast<uint32_t>(slots_.size());
    std::vector<std::pair<uint32_t, uint32_t>> pending;
    pending.push_back({0, count - 1});
    while (!pending.empty()) {
      auto [lo, hi] = pending.back();
      pending.pop_back();
      while (hi > lo && unlike_between(lo, hi) > 1) {
        const uint32_t j = ties_stay_ ? partition_ties_staying(lo, hi) : partition(lo, hi);
        // Go on with the smaller range and keep the larger for later: the
        // list of ranges kept stays short.
        const bool left = j > lo + 1, right = hi > j + 1;
        if (left && right) {
          if (j - lo < hi - j) {
            pending.push_back({j + 1, hi});
            hi = j - 1;
          } else {
            pending.push_back({lo, j - 1});
            lo = j + 1;
          }
        } else if (left) {
          hi = j - 1;
        } else if (right) {
          lo = j + 1;
        } else {
          break;
        }
      }
    }
  }

 private:
  struct Slot {
    uint32_t key;  // first rank of the record's key
    uint32_t id;
  };
  // Partitions whose smaller side is at least this share of the range are
  // scanned as the literal steps scan them.
  static constexpr size_t kScannedShare = 8;
  static constexpr size_t kRadixMinimum = 256;

  uint32_t unlike_up_to(uint32_t rank) const {  // marked ranks below rank
    uint64_t bits = unlike_[rank / 64] & ((uint64_t{1} << (rank % 64)) - 1);
    return unlike_before_[rank / 64] + static_cast<uint32_t>(__builtin_popcountll(bits));
  }
  uint32_t unlike_between(uint32_t lo, uint32_t hi) const {
    return unlike_up_to(hi + 1) - unlike_up_to(lo);
  }

  // Sorts distinct positions, each in lo..hi, into ascending order in at
  // most a fixed number of steps per position, however large the table:
  // fewer than kRadixMinimum positions by comparisons (at most
  // log2(kRadixMinimum) each), more by their bytes above lo, lowest byte
  // first, one counting pass per byte that hi - lo needs (at most four
  // passes of m + 256 <= 2m steps for m positions).
  void sort_positions(std::vector<uint32_t>& positions, uint32_t lo, uint32_t hi) {
    const size_t count = positions.size();
    if (count < kRadixMinimum) {
      std::sort(positions.begin(), positions.end());
      return;
    }
    spare_.resize(count);
    const uint32_t span = hi - lo;
    for (unsigned shift = 0; shift < 32 && (span >> shift) != 0; shift += 8) {
      size_t starts[257] = {};
      for (uint32_t at : positions) ++starts[((at - lo) >> shift & 0xFFu) + 1];
      for (size_t digit = 1; digit < 257; ++digit) starts[digit] += starts[digit - 1];
      for (uint32_t at : positions) spare_[starts[(at - lo) >> shift & 0xFFu]++] = at;
      positions.swap(spare_);
    }
  }

  void swap_places(uint32_t a, uint32_t b) {
    std::swap(slots_[a], slots_[b]);
    where_[slots_[a].id] = a;
    where_[slots_[b].id] = b;
  }

  // The literal scans over lo + 1..hi for a pivot of key: the scan from
  // the left passes over smaller keys (and like ones when kLikePassLeft),
  // the one from the right over keys not smaller; the records where they
  // stop change places.
  template <bool kLikePassLeft>
  void scan_partition(uint32_t lo, uint32_t hi, uint32_t key) {
    uint32_t i = lo + 1, k = hi;
    for (;;) {
      while ((kLikePassLeft ? slots_[i].key <= key : slots_[i].key < key) && i < hi) ++i;
      while (slots_[k].key >= key && k >= i) --k;
      if (i >= k) break;
      swap_places(i, k);
      ++i;
      --k;
    }
  }

  // The records at leaving_left_ change places with those at
  // leaving_right_, pair by pair.
  void swap_leaving() {
    for (size_t t = 0; t < leaving_left_.size() && t < leaving_right_.size(); ++t)
      swap_places(leaving_left_[t], leaving_right_[t]);
  }

  // One partition step with the record at lo as pivot; where it lands.
  uint32_t partition(uint32_t lo, uint32_t hi) {
    const Slot pivot = slots_[lo];
    // The records of keys below the pivot's are those of ranks lo..j - 1.
    const uint32_t j = pivot.key > lo ? pivot.key : lo;
    const size_t below = j - lo, above = hi - j;
    if ((below < above ? below : above) * kScannedShare >= static_cast<size_t>(hi - lo) + 1) {
      scan_partition<false>(lo, hi, pivot.key);
    } else {
      // The scans meet at j: the records that go right but stand in
      // lo + 1..j change places, leftmost first, with the records that go
      // left but stand after j, rightmost first.
      leaving_left_.clear();
      leaving_right_.clear();
      if (below <= above) {
        for (uint32_t t = lo + 1; t <= j; ++t)
          if (slots_[t].key >= pivot.key) leaving_left_.push_back(t);
        for (uint32_t r = lo; r < j; ++r)
          if (uint32_t at = where_[ranks_[r]]; at > j) leaving_right_.push_back(at);
        sort_positions(leaving_right_, j + 1, hi);
        std::reverse(leaving_right_.begin(), leaving_right_.end());
      } else {
        for (uint32_t t = hi; t > j; --t)
          if (slots_[t].key < pivot.key) leaving_right_.push_back(t);
        for (uint32_t r = j; r <= hi; ++r) {
          const uint32_t id = ranks_[r];
          if (uint32_t at = where_[id]; id != pivot.id && at <= j) leaving_left_.push_back(at);
        }
        sort_positions(leaving_left_, lo + 1, j);
      }
      swap_leaving();
    }
    swap_places(j, lo);
    take_rank(pivot.id, j);  // the first free rank of its key
    return j;
  }

  // Gives record id rank r, and its rank to the record that had r.
  void take_rank(uint32_t id, uint32_t r) {
    const uint32_t old_rank = rank_of_[id], displaced = ranks_[r];
    ranks_[r] = id;
    ranks_[old_rank] = displaced;
    rank_of_[displaced] = old_rank;
    rank_of_[id] = r;
  }

  // One partition step with the record at lo as pivot, for a comparison
  // that gives 0 for records alike; where the pivot lands.
  uint32_t partition_ties_staying(uint32_t lo, uint32_t hi) {
    const Slot pivot = slots_[lo];
    const uint32_t key = pivot.key;
    // The ranks of the pivot's key in the range: like_first..like_end - 1.
    const uint32_t like_first = key > lo ? key : lo;
    const uint32_t like_end = key_end_[key] < hi + 1 ? key_end_[key] : hi + 1;
    const uint32_t below = like_first - lo, above = hi + 1 - like_end;
    uint32_t j = 0;
    if (above == 0) {
      // Nothing goes right: the scan from the left stops at hi, and the
      // one from the right passes over a like record there.
      j = slots_[hi].key == key ? hi - 1 : hi;
    } else {
      // The scan from the left stops at the first record of another key
      // that has `below` such records before it; the one from the right
      // just before it.  Sought from both ends at once, so that the search
      // costs what the smaller side does.
      uint32_t from_left = lo, from_right = hi + 1, seen_left = 0, seen_right = 0;
      for (;;) {
        ++from_left;
        if (slots_[from_left].key != key && ++seen_left > below) {
          j = from_left - 1;
          break;
        }
        --from_right;
        if (slots_[from_right].key != key && ++seen_right == above) {
          j = from_right - 1;
          break;
        }
      }
    }
    const size_t left = j - lo, right = hi - j;
    if ((left < right ? left : right) * kScannedShare >= static_cast<size_t>(hi - lo) + 1) {
      scan_partition<true>(lo, hi, key);
    } else {
      // The records of keys above the pivot's in lo + 1..j change places,
      // leftmost first, with those of keys below it after j, rightmost
      // first.
      leaving_left_.clear();
      leaving_right_.clear();
      if (left <= right) {
        for (uint32_t t = lo + 1; t <= j; ++t)
          if (slots_[t].key > key) leaving_left_.push_back(t);
        for (uint32_t r = lo; r < like_first; ++r)
          if (uint32_t at = where_[ranks_[r]]; at > j) leaving_right_.push_back(at);
        sort_positions(leaving_right_, j + 1, hi);
        std::reverse(leaving_right_.begin(), leaving_right_.end());
      } else {
        for (uint32_t t = hi; t > j; --t)
          if (slots_[t].key < key) leaving_right_.push_back(t);
        for (uint32_t r = like_end; r <= hi; ++r)
          if (uint32_t at = where_[ranks_[r]]; at <= j) leaving_left_.push_back(at);
        sort_positions(leaving_left_, lo + 1, j);
      }
      swap_leaving();
    }
    swap_places(j, lo);
    // The pivot takes rank j, its like records on the left the ranks of
    // their key before j, those on the right the ranks after: the ranks
    // wrongly held on the smaller side are traded.
    take_rank(pivot.id, j);
    leaving_left_.clear();
    leaving_right_.clear();
    if (left <= right) {
      for (uint32_t r = like_first; r < j; ++r)
        if (where_[ranks_[r]] > j) leaving_left_.push_back(r);
      for (uint32_t t = lo; t < j; ++t)
        if (slots_[t].key == key && rank_of_[slots_[t].id] > j)
          leaving_right_.push_back(rank_of_[slots_[t].id]);
    } else {
      for (uint32_t r = j + 1; r < like_end; ++r)
        if (where_[ranks_[r]] < j) leaving_left_.push_back(r);
      for (uint32_t t = j + 1; t <= hi; ++t)
        if (slots_[t].key == key && rank_of_[slots_[t].id] < j)
          leaving_right_.push_back(rank_of_[slots_[t].id]);
    }
    for (size_t t = 0; t < leaving_left_.size() && t < leaving_right_.size(); ++t)
      take_rank(ranks_[leaving_right_[t]], leaving_left_[t]);
    return j;
  }

  std::vector<uint32_t>& ranks_;
  std::vector<uint64_t> unlike_;
  std::vector<uint32_t> unlike_before_;
  std::vector<Slot> slots_;        // position -> record
  std::vector<uint32_t> where_;    // record -> position
  std::vector<uint32_t> rank_of_;  // record -> rank
  std::vector<uint32_t> key_end_;  // first rank of a key -> the rank after its last
  bool ties_stay_;
  std::vector<uint32_t> leaving_left_, leaving_right_;
  std::vector<uint32_t> spare_;  // room for sort_positions
};

// A quote's key as one number pair that orders as compare_quotes does:
// the symbol, then the date (signed) and the volume (larger first).
struct KeyedQuote {
  uint64_t symbol;
  uint64_t date_volume;
  uint32_t id;
  bool operator<(const KeyedQuote& other) const {
    return symbol != other.symbol ? symbol < other.symbol : date_volume < other.date_volume;
  }
  bool same_key(const KeyedQuote& other) const {
    return symbol == other.symbol && date_volume == other.date_volume;
  }
};

// Volumes in an order of unsigned numbers, the larger volume first; both
// zeros alike.
uint32_t volume_order(float volume) {
  if (volume == 0) volume = 0;
  uint32_t bits;
  std::memcpy(&bits, &volume, sizeof bits);
  const uint32_t ascending = (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
  return ~ascending;
}

void gather_records(char* first, size_t record_size, std::vector<uint32_t>& ranks);

// Runs job(0) .. job(count - 1) on threads of their own and waits for
// them; a job no thread could be had for runs on this one.
template <typename Job>
void run_jobs(unsigned count, const Job& job) {
  std::vector<std::thread> threads;
  for (unsigned k = 0; k < count; ++k) {
    try {
      threads.emplace_back([&job, k] { job(k); });
    } catch (const std::system_error&) {
      job(k);
    }
  }
  for (std::thread& thread : threads) thread.join();
}

// Sorts the keys: parts sorted by threads of their own, then merged in
// pairs, the pairs of each round on threads of their own.
void sort_keyed(std::vector<KeyedQuote>& keyed) {
  const size_t count = keyed.size();
  unsigned parts = sort_threads();
  while (parts & (parts - 1)) parts &= parts - 1;  // a power of two
  if (parts <= 1 || count < kParallelMinimum) {
    std::sort(keyed.begin(), keyed.end());
    return;
  }
  auto bound = [&](unsigned part) { return count * part / parts; };
  run_jobs(parts, [&](unsigned part) {
    std::sort(keyed.begin() + static_cast<long>(bound(part)),
              keyed.begin() + static_cast<long>(bound(part + 1)));
  });
  std::vector<KeyedQuote> spare(count);
  std::vector<KeyedQuote>* from = &keyed;
  std::vector<KeyedQuote>* to = &spare;
  for (unsigned width = 1; width < parts; width *= 2) {
    run_jobs(parts / (2 * width), [&](unsigned pair) {
      const size_t first = bound(2 * width * pair), middle = bound(2 * width * pair + width),
                   last = bound(2 * width * (pair + 1));
      std::merge(from->begin() + static_cast<long>(first),
                 from->begin() + static_cast<long>(middle),
                 from->begin() + static_cast<long>(middle), from->begin() + static_cast<long>(last),
                 to->begin() + static_cast<long>(first));
    });
    std::swap(from, to);
  }
  if (from != &keyed) keyed.swap(spare);
}

bool model_quote_sort_or_throw(char* first, size_t count);

// Sorts count quotes at first into the order of the literal steps; false
// (and nothing moved) when a volume is not a number, so that the quotes
// have no consistent order to model, or when the model's memory cannot be
// had: the partition steps then go on by themselves.
bool model_quote_sort(char* first, size_t count) {
  try {
    return model_quote_sort_or_throw(first, count);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// The records move only in the last step, which cannot fail for memory.
bool model_quote_sort_or_throw(char* first, size_t count) {
  constexpr size_t kSize = sizeof(QuoteRecord);
  std::vector<KeyedQuote> keyed(count);
  for (size_t id = 0; id < count; ++id) {
    const auto* quote = reinterpret_cast<const QuoteRecord*>(first + id * kSize);
    const float volume = quote->volume;
    if (volume != volume) return false;
    keyed[id] = {
        symbol_key(quote->symbol),
        uint64_t{static_cast<uint32_t>(quote->date) ^ 0x80000000u} << 32 | volume_order(volume),
        static_cast<uint32_t>(id)};
  }
  sort_keyed(keyed);
  std::vector<uint32_t> ranks(count), first_rank(count);
  std::vector<uint64_t> unlike(count / 64 + 1, 0);
  bool any_unlike = false;
  for (size_t group = 0; group < count;) {
    size_t end = group + 1;
    bool differ = false;
    const char* leader = first + keyed[group].id * kSize;
    while (end < count && keyed[end].same_key(keyed[group])) {
      if (!differ && std::memcmp(leader, first + keyed[end].id * kSize, kSize) != 0) differ = true;
      ++end;
    }
    for (size_t r = group; r < end; ++r) {
      ranks[r] = keyed[r].id;
      first_rank[keyed[r].id] = static_cast<uint32_t>(group);
      if (differ) unlike[r / 64] |= uint64_t{1} << (r % 64);
    }
    any_unlike = any_unlike || differ;
    group = end;
  }
  std::vector<KeyedQuote>().swap(keyed);
  if (any_unlike) {
    TieModel model(ranks, first_rank, std::move(unlike), false);
    std::vector<uint32_t>().swap(first_rank);
    model.run();
  }
  gather_records(first, kSize, ranks);
  return true;
}

// The record indexes of a table in the order of a caller's comparison.
struct CallerIndexSequence {
  const char* first;
  size_t record_size;
  RecordComparison compare;
  std::vector<uint32_t>& order;
  const char* at(size_t i) const { return first + size_t{order[i]} * record_size; }
  bool less(size_t i, size_t j) const { return compare(at(i), at(j)) < 0; }
  void swap(size_t i, size_t j) { std::swap(order[i], order[j]); }
};

bool model_caller_sort_or_throw(char* first, size_t count, size_t record_size,
                                RecordComparison compare);

// Sorts count records at first into the order of the literal steps with
// a caller's comparison; false (and nothing moved) when its memory cannot
// be had, or when the comparison is seen to give 0 for some records alike
// and a positive number for others, which the model does not follow: the
// partition steps then go on by themselves.
bool model_caller_sort(char* first, size_t count, size_t record_size, RecordComparison compare) {
  try {
    return model_caller_sort_or_throw(first, count, record_size, compare);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool model_caller_sort_or_throw(char* first, size_t count, size_t record_size,
                                RecordComparison compare) {
  std::vector<uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  CallerIndexSequence sequence{first, record_size, compare, order};
  fast_sort(sequence, 0, count - 1, depth_limit(count));
  std::vector<uint32_t> first_rank(count);
  std::vector<uint64_t> unlike(count / 64 + 1, 0);
  bool any_unlike = false, ties_zero = false, ties_positive = false;
  for (size_t group = 0; group < count;) {
    size_t end = group + 1;
    bool differ = false;
    const char* leader = sequence.at(group);
    for (; end < count && !sequence.less(group, end); ++end) {
      // Alike both ways: how the comparison meets a tie.
      const int forth = compare(sequence.at(end), leader), back = compare(leader, sequence.at(end));
      if (forth < 0 || back < 0) break;
      (forth == 0 ? ties_zero : ties_positive) = true;
      (back == 0 ? ties_zero : ties_positive) = true;
      if (!differ && std::memcmp(leader, sequence.at(end), record_size) != 0) differ = true;
    }
    for (size_t r = group; r < end; ++r) {
      first_rank[order[r]] = static_cast<uint32_t>(group);
      if (differ) unlike[r / 64] |= uint64_t{1} << (r % 64);
    }
    any_unlike = any_unlike || differ;
    group = end;
  }
  if (ties_zero && ties_positive) return false;
  if (any_unlike) {
    TieModel model(order, first_rank, std::move(unlike), ties_zero);
    std::vector<uint32_t>().swap(first_rank);
    model.run();
  }
  gather_records(first, record_size, order);
  return true;
}

// Puts the record ranks[r] at r for every r: through a copy when one can
// be had, else in place, following the cycles of the permutation (ranks
// is then used up).
void gather_records(char* first, size_t record_size, std::vector<uint32_t>& ranks) {
  // With room for a copy, the records are gathered into it in rank order
  // and copied back: reads in the order of the ranks, writes one after
  // another, where following the cycles would touch memory at random.
  const size_t count = ranks.size();
  std::unique_ptr<char[]> copy(new (std::nothrow) char[count * record_size]);
  if (copy) {
    for (size_t r = 0; r < count; ++r)
      std::memcpy(copy.get() + r * record_size, first + size_t{ranks[r]} * record_size,
                  record_size);
    std::memcpy(first, copy.get(), count * record_size);
    return;
  }
  // Along each cycle the record that belongs at `at` is swapped in from
  // where it stands, which takes over the cycle's first record.
  for (uint32_t start = 0; start < ranks.size(); ++start) {
    uint32_t at = start;
    for (uint32_t from = ranks[at]; from != start; from = ranks[at]) {
      swap_bytes(first + size_t{at} * record_size, first + size_t{from} * record_size, record_size);
      ranks[at] = at;
      at = from;
    }
    ranks[at] = at;
  }
}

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
  sort_in_threads<CallerOrder, 0>(static_cast<char*>(first), count, record_size,
                                  CallerOrder{compare}, 1);
}

int compare_quotes(const void* a, const void* b) {
  return QuoteOrder::order(QuoteOrder::key_of(static_cast<const char*>(a)),
                           QuoteOrder::key_of(static_cast<const char*>(b)));
}
