// The in-place sort of fixed-size records, with the import's quote table
// as its caller, and the order of the quote table.
#pragma once

#include <cstdint>

// Compares a record under test with a pivot record: negative when the
// record belongs before the pivot, otherwise zero or positive.
using RecordComparison = int (*)(const void* record, const void* pivot);

// Sorts count records of record_size bytes in place.  The result is
// exactly that of a quicksort whose pivot is the first record of each
// range, scanned from both ends (from the left over records that compare
// negative or zero, from the right over those that compare zero or
// positive), so records that compare alike come out in that sort's order:
// with a comparison that is never 0 (compare_quotes) a record like the
// pivot goes right; with one that gives 0 it stays on its side.  But a
// range already in order is left at once, a range in strictly falling
// order is reversed, and a range whose like records are byte for byte
// equal is sorted by a faster method that cannot give another result.
// Once partitions turn lopsided, the order of like records is worked out
// from the ranks of their keys without the partition steps, so that every
// table sorts in n log n time.  The comparison must order the records
// consistently (transitively) and give 0 either for every two records
// alike or for none; the sort never reads or writes outside the array,
// whatever it returns.  The quote table is sorted by several
// threads; a caller's comparison is only called from the calling thread.
void sort_records(void* first, uint32_t count, uint32_t record_size, RecordComparison compare);

// The order of the quote table: symbol by byte values (trailing blanks
// left out, at most 8 characters), then date, then the larger volume
// first.  Never 0: of two quotes alike the first argument goes after.
int compare_quotes(const void* a, const void* b);
