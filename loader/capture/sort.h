// The order of the quote table, and its sort.
#pragma once

#include <cstdint>

#include "loader/capture/capture.h"

class WorkCrew;

// The order of the quote table: symbol by byte values (trailing blanks
// left out, at most 8 characters), then date, then the larger volume
// first.  Never 0: of two quotes alike the first argument goes after.
int compare_quotes(const void* a, const void* b);

// Sorts count quotes in place.  The result is exactly that of a quicksort
// whose pivot is the first record of each range, scanned from both ends
// (from the left over records that compare negative or zero, from the
// right over those that compare zero or positive), the record under test
// first in every comparison, so quotes alike come out in that sort's
// order, and so does the one of them that the writer keeps.  It is
// reached in n log n time through the sorted keys and a model of the
// order of like records (tie_model.h); the crew's threads share the work.
void sort_quotes(QuoteRecord* table, uint32_t count, WorkCrew& crew);

// The same with a crew of this machine's threads for a large table.
void sort_quotes(QuoteRecord* table, uint32_t count);
