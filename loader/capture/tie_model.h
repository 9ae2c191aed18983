// The order in which the quote sort's partition steps leave records of one
// key, worked out on their ranks alone.
//
// The steps are a quicksort whose pivot is the first record of each range,
// scanned from both ends: from the left over records that rank before the
// pivot, from the right over those that do not, the record under test
// first in every comparison.  The quote order never calls two records
// equal (of two alike, the one under test goes after), so a record like
// the pivot goes right, as a larger one does, and each partition splits
// its range exactly by key: keys below the pivot's go left, the others
// right.  Every range thus holds the records of one stretch of ranks of
// the sorted keys, the pivot lands on the first free rank of its key, and
// only the order in which the records of one key become pivots is left to
// work out.  A key's first rank stands for the key.  Ranges in which no
// two records of one key differ in their bytes are not followed at all:
// any order of their like records gives the same bytes.
#pragma once

#include <cstdint>
#include <vector>

class WorkCrew;

class TieModel {
 public:
  // ranks[r] is the record of rank r (records of one key in any order),
  // first_rank[id] the first rank of record id's key; unlike[r] marks the
  // ranks of keys whose records differ in their bytes.
  TieModel(std::vector<uint32_t>& ranks, const std::vector<uint32_t>& first_rank,
           std::vector<uint64_t> unlike);

  // Leaves in ranks the records in the order of the partition steps; the
  // crew's threads take ranges that the first partitions leave apart.
  void run(WorkCrew& crew);

 private:
  struct Slot {
    uint32_t key;  // first rank of the record's key
    uint32_t id;
  };
  struct Range {
    uint32_t lo, hi;
  };
  // Room that one thread's partitions work in.
  struct Scratch {
    std::vector<uint32_t> leaving_left, leaving_right;
    std::vector<uint32_t> spare;  // for sort_positions
  };

  uint32_t unlike_up_to(uint32_t rank) const;
  uint32_t unlike_between(uint32_t lo, uint32_t hi) const;
  bool worth_following(const Range& range) const;
  // Partitions range and puts the ranges still worth following on pending.
  void split(const Range& range, Scratch& scratch, std::vector<Range>& pending);
  // Follows range to the end.
  void follow(Range range, Scratch& scratch);
  uint32_t partition(uint32_t lo, uint32_t hi, Scratch& scratch);
  void scan_partition(uint32_t lo, uint32_t hi, uint32_t key);
  void sort_positions(std::vector<uint32_t>& positions, uint32_t lo, uint32_t hi,
                      Scratch& scratch) const;
  void swap_places(uint32_t a, uint32_t b);
  void take_rank(uint32_t id, uint32_t r);

  std::vector<uint32_t>& ranks_;
  std::vector<uint64_t> unlike_;
  std::vector<uint32_t> unlike_before_;
  std::vector<Slot> slots_;        // position -> record
  std::vector<uint32_t> where_;    // record -> position
  std::vector<uint32_t> rank_of_;  // record -> rank
};
