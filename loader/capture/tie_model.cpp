#include "loader/capture/tie_model.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <utility>

#include "loader/capture/work_crew.h"

// Why n records cost O(n log n) in the worst case: a partition costs at
// most a fixed number of steps per record of its smaller side, plus a
// fixed number.  One whose smaller side holds at least 1/kScannedShare of
// the range is scanned, at most kScannedShare steps per smaller-side
// record.  Any other touches only the smaller side: its positions, its
// stretch of ranks (whose records are those that must end up there), and
// the positions of those of them that stand on the other side, which
// sort_positions puts in order in a fixed number of steps each.  A record
// is on the smaller side of at most log2(n) partitions, since each time
// the range it goes on in is at most half the one before; and there are at
// most n partitions, since each puts its pivot in its final place.

namespace {

// Partitions whose smaller side is at least this share of the range are
// scanned as the partition steps scan them.
constexpr size_t kScannedShare = 8;
constexpr size_t kRadixMinimum = 256;
// Rounds of partitions shared out to the crew before it follows the
// ranges they leave to the end; a range of more than 1/kRangesPerThread
// of a thread's share is split again.
constexpr int kSplitRounds = 16;
constexpr size_t kRangesPerThread = 4;

}  // namespace

TieModel::TieModel(std::vector<uint32_t>& ranks, const std::vector<uint32_t>& first_rank,
                   std::vector<uint64_t> unlike)
    : ranks_(ranks), unlike_(std::move(unlike)) {
  const size_t count = ranks.size();
  slots_.resize(count);
  where_.resize(count);
  rank_of_.resize(count);
  for (uint32_t id = 0; id < count; ++id) {
    slots_[id] = {first_rank[id], id};
    where_[id] = id;
  }
  for (uint32_t r = 0; r < count; ++r) rank_of_[ranks[r]] = r;
  unlike_before_.resize(unlike_.size() + 1);
  for (size_t w = 0; w < unlike_.size(); ++w)
    unlike_before_[w + 1] =
        unlike_before_[w] + static_cast<uint32_t>(__builtin_popcountll(unlike_[w]));
}

void TieModel::run(WorkCrew& crew) {
  const uint32_t count = static_cast<uint32_t>(slots_.size());
  std::vector<Range> ranges;
  if (count > 0 && worth_following({0, count - 1})) ranges.push_back({0, count - 1});
  // The ranges are disjoint, and so are the records, positions and ranks
  // that each one's partitions touch: threads may follow them side by side.
  std::atomic<bool> failed{false};
  auto share_out = [&](size_t parts, auto&& work) {
    crew.start(parts, [&](size_t part) {
      try {
        work(part);
      } catch (const std::bad_alloc&) {
        failed = true;
      }
    });
    crew.finish();
    if (failed) throw std::bad_alloc();
  };
  if (crew.threads() > 0) {
    const size_t largest = count / (kRangesPerThread * (crew.threads() + 1));
    for (int round = 0; round < kSplitRounds; ++round) {
      std::vector<Range> large, next;
      for (const Range& range : ranges)
        (range.hi - range.lo >= largest ? large : next).push_back(range);
      if (large.empty()) break;
      std::vector<std::vector<Range>> found(large.size());
      share_out(large.size(), [&](size_t part) {
        Scratch scratch;
        split(large[part], scratch, found[part]);
      });
      for (const std::vector<Range>& some : found)
        next.insert(next.end(), some.begin(), some.end());
      ranges.swap(next);
    }
  }
  // The largest first, so that no thread starts one late.
  std::sort(ranges.begin(), ranges.end(),
            [](const Range& a, const Range& b) { return a.hi - a.lo > b.hi - b.lo; });
  share_out(ranges.size(), [&](size_t part) {
    Scratch scratch;
    follow(ranges[part], scratch);
  });
}

uint32_t TieModel::unlike_up_to(uint32_t rank) const {  // marked ranks below rank
  uint64_t bits = unlike_[rank / 64] & ((uint64_t{1} << (rank % 64)) - 1);
  return unlike_before_[rank / 64] + static_cast<uint32_t>(__builtin_popcountll(bits));
}

uint32_t TieModel::unlike_between(uint32_t lo, uint32_t hi) const {
  return unlike_up_to(hi + 1) - unlike_up_to(lo);
}

bool TieModel::worth_following(const Range& range) const {
  return range.hi > range.lo && unlike_between(range.lo, range.hi) > 1;
}

void TieModel::split(const Range& range, Scratch& scratch, std::vector<Range>& pending) {
  const uint32_t j = partition(range.lo, range.hi, scratch);
  if (j > range.lo + 1 && worth_following({range.lo, j - 1})) pending.push_back({range.lo, j - 1});
  if (range.hi > j + 1 && worth_following({j + 1, range.hi})) pending.push_back({j + 1, range.hi});
}

void TieModel::follow(Range range, Scratch& scratch) {
  // Go on with the smaller range and keep the larger for later: the list
  // of ranges kept stays short.
  std::vector<Range> pending = {range};
  std::vector<Range> found;
  while (!pending.empty()) {
    Range current = pending.back();
    pending.pop_back();
    while (worth_following(current)) {
      found.clear();
      split(current, scratch, found);
      if (found.empty()) break;
      if (found.size() == 2 && found[0].hi - found[0].lo < found[1].hi - found[1].lo)
        std::swap(found[0], found[1]);
      if (found.size() == 2) pending.push_back(found[0]);
      current = found.back();
    }
  }
}

// Sorts distinct positions, each in lo..hi, into ascending order in at
// most a fixed number of steps per position, however large the table:
// fewer than kRadixMinimum positions by comparisons (at most
// log2(kRadixMinimum) each), more by their bytes above lo, lowest byte
// first, one counting pass per byte that hi - lo needs (at most four
// passes of m + 256 <= 2m steps for m positions).
void TieModel::sort_positions(std::vector<uint32_t>& positions, uint32_t lo, uint32_t hi,
                              Scratch& scratch) const {
  const size_t count = positions.size();
  if (count < kRadixMinimum) {
    std::sort(positions.begin(), positions.end());
    return;
  }
  std::vector<uint32_t>& spare = scratch.spare;
  spare.resize(count);
  const uint32_t span = hi - lo;
  for (unsigned shift = 0; shift < 32 && (span >> shift) != 0; shift += 8) {
    size_t starts[257] = {};
    for (uint32_t at : positions) ++starts[((at - lo) >> shift & 0xFFu) + 1];
    for (size_t digit = 1; digit < 257; ++digit) starts[digit] += starts[digit - 1];
    for (uint32_t at : positions) spare[starts[(at - lo) >> shift & 0xFFu]++] = at;
    positions.swap(spare);
  }
}

void TieModel::swap_places(uint32_t a, uint32_t b) {
  std::swap(slots_[a], slots_[b]);
  where_[slots_[a].id] = a;
  where_[slots_[b].id] = b;
}

// The scans of the partition steps over lo + 1..hi for a pivot of key: the
// scan from the left passes over smaller keys, the one from the right over
// keys not smaller; the records where they stop change places.
void TieModel::scan_partition(uint32_t lo, uint32_t hi, uint32_t key) {
  uint32_t i = lo + 1, k = hi;
  for (;;) {
    while (slots_[i].key < key && i < hi) ++i;
    while (slots_[k].key >= key && k >= i) --k;
    if (i >= k) break;
    swap_places(i, k);
    ++i;
    --k;
  }
}

// One partition step with the record at lo as pivot; where it lands.
uint32_t TieModel::partition(uint32_t lo, uint32_t hi, Scratch& scratch) {
  const Slot pivot = slots_[lo];
  // The records of keys below the pivot's are those of ranks lo..j - 1.
  const uint32_t j = pivot.key > lo ? pivot.key : lo;
  const size_t below = j - lo, above = hi - j;
  if ((below < above ? below : above) * kScannedShare >= static_cast<size_t>(hi - lo) + 1) {
    scan_partition(lo, hi, pivot.key);
  } else {
    // The scans meet at j: the records that go right but stand in
    // lo + 1..j change places, leftmost first, with the records that go
    // left but stand after j, rightmost first.
    std::vector<uint32_t>& leaving_left = scratch.leaving_left;
    std::vector<uint32_t>& leaving_right = scratch.leaving_right;
    leaving_left.clear();
    leaving_right.clear();
    if (below <= above) {
      for (uint32_t t = lo + 1; t <= j; ++t)
        if (slots_[t].key >= pivot.key) leaving_left.push_back(t);
      for (uint32_t r = lo; r < j; ++r)
        if (uint32_t at = where_[ranks_[r]]; at > j) leaving_right.push_back(at);
      sort_positions(leaving_right, j + 1, hi, scratch);
      std::reverse(leaving_right.begin(), leaving_right.end());
    } else {
      for (uint32_t t = hi; t > j; --t)
        if (slots_[t].key < pivot.key) leaving_right.push_back(t);
      for (uint32_t r = j; r <= hi; ++r) {
        const uint32_t id = ranks_[r];
        if (uint32_t at = where_[id]; id != pivot.id && at <= j) leaving_left.push_back(at);
      }
      sort_positions(leaving_left, lo + 1, j, scratch);
    }
    for (size_t t = 0; t < leaving_left.size() && t < leaving_right.size(); ++t)
      swap_places(leaving_left[t], leaving_right[t]);
  }
  swap_places(j, lo);
  take_rank(pivot.id, j);  // the first free rank of its key
  return j;
}

// Gives record id rank r, and its rank to the record that had r.
void TieModel::take_rank(uint32_t id, uint32_t r) {
  const uint32_t old_rank = rank_of_[id], displaced = ranks_[r];
  ranks_[r] = id;
  ranks_[old_rank] = displaced;
  rank_of_[displaced] = old_rank;
  rank_of_[id] = r;
}
