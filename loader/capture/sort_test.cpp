#include "loader/capture/sort.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "loader/capture/capture.h"
#include "loader/capture/work_crew.h"

namespace {

using RecordComparison = int (*)(const void* record, const void* pivot);

// The quicksort written out step by step, with plain recursion: the
// result that sort_quotes must give byte for byte.
void literal_sort(char* base, long lo, long hi, size_t size, RecordComparison compare) {
  auto at = [&](long index) { return base + index * static_cast<long>(size); };
  auto swap = [&](long a, long b) {
    for (size_t k = 0; k < size; ++k) std::swap(at(a)[k], at(b)[k]);
  };
  long i = lo + 1, j = hi;
  for (;;) {
    while (compare(at(i), at(lo)) <= 0 && i < hi) ++i;
    while (compare(at(j), at(lo)) >= 0 && j >= i) --j;
    if (i < j) {
      swap(i, j);
      ++i;
      --j;
    } else {
      break;
    }
  }
  swap(j, lo);
  if (j - lo > 1) literal_sort(base, lo, j - 1, size, compare);
  if (hi - j > 1) literal_sort(base, j + 1, hi, size, compare);
}

QuoteRecord quote(const char* symbol, uint32_t date, float volume, float close) {
  QuoteRecord record{};
  std::memcpy(record.symbol, symbol, strnlen(symbol, sizeof record.symbol - 1));
  record.date = date;
  record.volume = volume;
  record.close = record.high = record.low = record.open = close;
  return record;
}

enum class Shape {
  random,
  sorted,
  reversed,
  tie_heavy,
  tie_heavy_reversed,
  few_conflicts_reversed
};

std::vector<QuoteRecord> make_table(Shape shape, int count, unsigned seed) {
  std::mt19937 random(seed);
  const char* symbols[] = {"IBM", "GM", "GM-E", "AAPL", "T", "PRMR  ", "PRMR", "XOM", "ge", "F"};
  std::vector<QuoteRecord> table;
  for (int i = 0; i < count; ++i) {
    bool ties = shape == Shape::tie_heavy || shape == Shape::tie_heavy_reversed;
    const char* symbol = symbols[random() % (ties ? 3 : 10)];
    uint32_t date = static_cast<uint32_t>(0x920400 + (random() % (ties ? 2 : 28)) + 1);
    float volume = static_cast<float>(random() % (ties ? 3 : 1000));
    float close = static_cast<float>(random() % (ties ? 4 : 100000)) / 8.0f;
    table.push_back(quote(symbol, date, volume, close));
  }
  if (shape == Shape::few_conflicts_reversed) {
    // Equal keys with other bytes, then the whole table turned around.
    table.push_back(quote("IBM", 0x920410, 5, 1));
    table.push_back(quote("IBM", 0x920410, 5, 2));
    table.push_back(quote("IBM", 0x920410, 5, 3));
  }
  if (shape == Shape::sorted || shape == Shape::reversed || shape == Shape::tie_heavy_reversed ||
      shape == Shape::few_conflicts_reversed) {
    literal_sort(reinterpret_cast<char*>(table.data()), 0, static_cast<long>(table.size()) - 1,
                 sizeof(QuoteRecord), compare_quotes);
    if (shape != Shape::sorted) std::reverse(table.begin(), table.end());
  }
  return table;
}

// True when sort_quotes leaves the table byte for byte as the literal
// steps of the sort do, with a crew of each size (none, one thread, a
// few: the split of the work must not show in the result).
bool sorts_as_literal_steps(const std::vector<QuoteRecord>& table) {
  std::vector<QuoteRecord> expected = table;
  literal_sort(reinterpret_cast<char*>(expected.data()), 0, static_cast<long>(expected.size()) - 1,
               sizeof(QuoteRecord), compare_quotes);
  for (unsigned threads : {0u, 1u, 3u}) {
    WorkCrew crew(threads);
    std::vector<QuoteRecord> got = table;
    sort_quotes(got.data(), static_cast<uint32_t>(got.size()), crew);
    if (std::memcmp(expected.data(), got.data(), got.size() * sizeof(QuoteRecord)) != 0)
      return false;
  }
  return true;
}

TEST(SortQuotes, GivesTheLiteralStepsResultByteForByte) {
  const Shape shapes[] = {Shape::random,
                          Shape::sorted,
                          Shape::reversed,
                          Shape::tie_heavy,
                          Shape::tie_heavy_reversed,
                          Shape::few_conflicts_reversed};
  for (Shape shape : shapes) {
    for (int count : {2, 3, 17, 200, 3000}) {
      for (unsigned seed = 1; seed <= 5; ++seed) {
        ASSERT_TRUE(sorts_as_literal_steps(make_table(shape, count, seed)))
            << "shape " << static_cast<int>(shape) << " count " << count << " seed " << seed;
      }
    }
  }
}

// Tables in the orders a first-record pivot handles worst, every record
// of a key with a price of its own, so that each order of like records
// shows in the bytes.
enum class Pattern {
  descending_pairs,  // each symbol twice in a row, symbols turned around
  ascending_pairs,
  organ_pipe,       // up, then down again, each key twice
  descending_runs,  // runs of one key of every length 1, 2, 3, ...
  ascending_runs,
  shuffled_runs,         // the runs in a random order
  interleaved_runs,      // runs of every length, their records spread out
  extremes_then_random,  // the largest keys first, then few keys at random
  sawtooth,
  all_alike,          // one key throughout
  two_keys,           // two keys at random
  two_keys_one_rare,  // two keys at random, the smaller one in a tenth of the records
};

QuoteRecord keyed_quote(int key, int serial, float volume) {
  char symbol[9];
  std::snprintf(symbol, sizeof symbol, "S%06u", static_cast<unsigned>(key) % 1000000u);
  return quote(symbol, 0x920410, volume, static_cast<float>(serial) / 8.0f);
}

// The keys of the records of a table of the pattern, in table order.
std::vector<int> pattern_keys(Pattern pattern, int count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<int> keys;
  switch (pattern) {
    case Pattern::descending_pairs:
    case Pattern::ascending_pairs:
      for (int k = 0; static_cast<int>(keys.size()) < count; ++k) {
        keys.push_back(k);
        keys.push_back(k);
      }
      if (pattern == Pattern::descending_pairs) std::reverse(keys.begin(), keys.end());
      break;
    case Pattern::organ_pipe:
      for (int k = 0; static_cast<int>(keys.size()) < count / 2; ++k) {
        keys.push_back(k);
        keys.push_back(k);
      }
      for (int k = static_cast<int>(keys.size()) / 2; static_cast<int>(keys.size()) < count; --k) {
        keys.push_back(k);
        keys.push_back(k);
      }
      break;
    case Pattern::descending_runs:
    case Pattern::ascending_runs:
    case Pattern::shuffled_runs:
    case Pattern::interleaved_runs: {
      std::vector<std::vector<int>> runs;
      for (int length = 1, k = 0; static_cast<int>(keys.size()) < count; ++length, ++k) {
        runs.push_back(std::vector<int>(static_cast<size_t>(length), k));
        keys.insert(keys.end(), static_cast<size_t>(length), k);
      }
      keys.clear();
      if (pattern == Pattern::descending_runs) std::reverse(runs.begin(), runs.end());
      if (pattern == Pattern::shuffled_runs) std::shuffle(runs.begin(), runs.end(), random);
      for (const auto& run : runs) keys.insert(keys.end(), run.begin(), run.end());
      if (pattern == Pattern::interleaved_runs) std::shuffle(keys.begin(), keys.end(), random);
      break;
    }
    case Pattern::extremes_then_random:
      for (int k = 0; k < 6; ++k) keys.push_back(1000 - k);
      while (static_cast<int>(keys.size()) < count) keys.push_back(static_cast<int>(random() % 5));
      break;
    case Pattern::sawtooth:
      for (int k = 0; static_cast<int>(keys.size()) < count; ++k) keys.push_back(k % 37);
      break;
    case Pattern::all_alike:
      keys.assign(static_cast<size_t>(count), 7);
      break;
    case Pattern::two_keys:
    case Pattern::two_keys_one_rare:
      while (static_cast<int>(keys.size()) < count)
        keys.push_back(random() % (pattern == Pattern::two_keys ? 2 : 10) == 0 ? 1 : 2);
      break;
  }
  keys.resize(static_cast<size_t>(count));
  return keys;
}

std::vector<QuoteRecord> make_pattern(Pattern pattern, int count, unsigned seed) {
  const std::vector<int> keys = pattern_keys(pattern, count, seed);
  std::vector<QuoteRecord> table;
  for (int serial = 0; serial < count; ++serial)
    table.push_back(keyed_quote(keys[static_cast<size_t>(serial)], serial, 100));
  return table;
}

const Pattern kPatterns[] = {Pattern::descending_pairs, Pattern::ascending_pairs,
                             Pattern::organ_pipe,       Pattern::descending_runs,
                             Pattern::ascending_runs,   Pattern::shuffled_runs,
                             Pattern::interleaved_runs, Pattern::extremes_then_random,
                             Pattern::sawtooth,         Pattern::all_alike,
                             Pattern::two_keys,         Pattern::two_keys_one_rare};

TEST(SortQuotes, OrdersThatDefeatTheFirstRecordPivotGiveTheLiteralBytes) {
  for (Pattern pattern : kPatterns) {
    for (int count : {2, 3, 17, 255, 256, 257, 700, 1500, 4000}) {
      for (unsigned seed = 1; seed <= 3; ++seed) {
        ASSERT_TRUE(sorts_as_literal_steps(make_pattern(pattern, count, seed)))
            << "pattern " << static_cast<int>(pattern) << " count " << count << " seed " << seed;
      }
    }
  }
}

// A table whose sort soon meets one lopsided partition that moves exactly
// `moved` records each way: three partitions on the largest keys, then
// one on a record of key `pivot_key` among `body` records of keys 0,
// 0, 1, 1, ... (key serial / 2 for each serial), where the records of
// keys below the pivot's would fill the places after the pivot but
// `moved` of them stand further on, and as many of the others stand in
// their places.  The serials in table order; with alone, the pivot's
// key has no other record.
std::vector<int> lopsided_split(int body, int pivot_key, int moved, unsigned seed,
                                bool alone = false) {
  std::mt19937 random(seed);
  std::vector<int> below, above;
  for (int serial = 1; serial < body; ++serial) {
    const int key = serial / 2;
    if (key == pivot_key && (serial == 2 * pivot_key || alone)) continue;
    (key < pivot_key ? below : above).push_back(serial);
  }
  std::shuffle(below.begin(), below.end(), random);
  std::shuffle(above.begin(), above.end(), random);
  // The places after the pivot: below.size() of them, moved taken by
  // records of the keys above.
  std::vector<int> near(below.begin(), below.end() - moved);
  near.insert(near.end(), above.begin(), above.begin() + moved);
  std::vector<int> far(below.end() - moved, below.end());
  far.insert(far.end(), above.begin() + moved, above.end());
  std::shuffle(near.begin(), near.end(), random);
  std::shuffle(far.begin(), far.end(), random);
  std::vector<int> table = {1999998};
  table.insert(table.end(), near.begin(), near.end());
  table.insert(table.end(), far.begin(), far.end());
  table.push_back(2 * pivot_key);  // the pivot
  table.push_back(1999994);
  table.push_back(1999996);
  return table;
}

std::vector<QuoteRecord> make_lopsided_split(int body, int pivot_key, int moved, unsigned seed) {
  std::vector<QuoteRecord> table;
  for (int serial : lopsided_split(body, pivot_key, moved, seed))
    table.push_back(keyed_quote(serial / 2, serial, 100));
  return table;
}

TEST(SortQuotes, LopsidedPartitionsMovingAnyNumberOfRecordsGiveTheLiteralBytes) {
  struct Case {
    int body, pivot_key, moved;
  };
  // clang-format off
  const Case cases[] = {
      // few keys below the pivot's: the records moved are sorted by place
      // from the far side
      {4000, 200, 0}, {4000, 200, 1}, {4000, 200, 255}, {4000, 200, 256}, {4000, 200, 257},
      {4000, 200, 399},
      // few keys above it: from the near side
      {4000, 1800, 1}, {4000, 1800, 255}, {4000, 1800, 256}, {4000, 1800, 257},
      {4000, 1800, 399},
      // places more than 65,536 apart (a third byte), either way
      {100000, 5000, 9000}, {100000, 45000, 9000},
      // a table large enough to be split among threads at first
      {70000, 3000, 5000},
  };
  // clang-format on
  for (const Case& test : cases)
    for (unsigned seed = 1; seed <= 2; ++seed)
      ASSERT_TRUE(
          sorts_as_literal_steps(make_lopsided_split(test.body, test.pivot_key, test.moved, seed)))
          << test.body << " records, pivot key " << test.pivot_key << ", " << test.moved
          << " moved, seed " << seed;
}

// count random quotes of `symbols` symbols and 20 days appended to table:
// many like records with other bytes.
void add_like_quotes(std::vector<QuoteRecord>& table, unsigned seed, int count, int symbols) {
  std::mt19937 random(seed);
  for (int i = 0; i < count; ++i) {
    char symbol[9];
    std::snprintf(symbol, sizeof symbol, "S%d",
                  static_cast<int>(random() % static_cast<unsigned>(symbols)));
    table.push_back(quote(symbol, 0x920401 + static_cast<uint32_t>(random() % 20),
                          static_cast<float>(random() % 8), static_cast<float>(random() % 3)));
  }
}

TEST(SortQuotes, ALargeTableSortedByManyThreadsGivesTheSameBytes) {
  // Large enough for the work to be split; like records with other bytes
  // in every part.
  std::vector<QuoteRecord> table;
  add_like_quotes(table, 31, 400000, 60);
  EXPECT_TRUE(sorts_as_literal_steps(table));
}

TEST(SortQuotes, ALargeTableWhoseFirstSplitIsLopsidedGivesTheSameBytes) {
  // The first records rank before all others (or after them), so the first
  // splits, one or two in a row, leave nearly everything on one side; like
  // records with other bytes follow.
  const std::vector<std::vector<QuoteRecord>> leads = {
      {quote("A", 0x920101, 1, 1)},
      {quote("A", 0x920101, 1, 1), quote("B", 0x920101, 1, 1)},
      {quote("ZZ", 0x920101, 1, 1), quote("A", 0x920101, 1, 1)},
  };
  for (const std::vector<QuoteRecord>& lead : leads) {
    std::vector<QuoteRecord> table = lead;
    add_like_quotes(table, 47, 150000, 40);
    EXPECT_TRUE(sorts_as_literal_steps(table)) << lead.size() << " " << lead[0].symbol;
  }
}

TEST(SortQuotes, LargeOrderedAndReversedTablesSortWithoutDeepRecursion) {
  // A quarter of a million records in order and turned around: a plain
  // first-record quicksort would recurse once per record.
  for (bool reversed : {false, true}) {
    std::vector<QuoteRecord> table;
    for (int i = 0; i < 250000; ++i) {
      char symbol[9];
      std::snprintf(symbol, sizeof symbol, "S%05d", i / 10);
      table.push_back(quote(symbol, 0x920401 + static_cast<uint32_t>(i % 10), 100, 1));
    }
    if (reversed) std::reverse(table.begin(), table.end());
    sort_quotes(table.data(), static_cast<uint32_t>(table.size()));
    for (size_t i = 1; i < table.size(); ++i)
      ASSERT_LT(compare_quotes(&table[i - 1], &table[i]), 0) << i;
  }
}

TEST(SortQuotes, ContradictoryComparisonsStayInsideTheArray) {
  // NaN volumes make like-ranking inconsistent; the sort must still end
  // and touch nothing outside the table (the guards around it stay).
  std::mt19937 random(5);
  std::vector<QuoteRecord> block(2002);
  QuoteRecord guard = quote("GUARD", 1, 1, 1);
  block.front() = block.back() = guard;
  for (size_t i = 1; i + 1 < block.size(); ++i)
    block[i] =
        quote("X", 0x920401, (random() % 3 == 0) ? NAN : static_cast<float>(random() % 5), 1);
  const std::vector<QuoteRecord> table(block.begin() + 1, block.end() - 1);
  sort_quotes(&block[1], 2000);
  EXPECT_EQ(std::memcmp(&block.front(), &guard, sizeof guard), 0);
  EXPECT_EQ(std::memcmp(&block.back(), &guard, sizeof guard), 0);
  // Such a table has no order to work out from its keys: the steps
  // themselves are taken, and give their own result, even where each
  // record ranks after the one before (5, NaN, 9: the 9 still ranks
  // before the 5).
  EXPECT_TRUE(sorts_as_literal_steps(table));
  EXPECT_TRUE(sorts_as_literal_steps(
      {quote("X", 0x920401, 5, 1), quote("X", 0x920401, NAN, 2), quote("X", 0x920401, 9, 3)}));
}

TEST(CompareQuotes, OrdersBySymbolThenDateThenLargerVolume) {
  struct Case {
    QuoteRecord a, b;
    int expected;
  };
  // clang-format off
  const Case cases[] = {
      {quote("GM", 0x920409, 1, 1), quote("GM-E", 0x920409, 1, 1), -1},
      {quote("GM-E", 0x920409, 1, 1), quote("IBM", 0x920409, 1, 1), -1},
      {quote("ibm", 0x920409, 1, 1), quote("XOM", 0x920409, 1, 1), 1},   // lower case after
      {quote("IBM", 0x920409, 1, 1), quote("IBM", 0x920410, 1, 1), -1},
      {quote("IBM", 0x1260409, 1, 1), quote("IBM", 0x991231, 1, 1), 1},  // 2026 after 1999
      {quote("IBM", 0x920409, 9, 1), quote("IBM", 0x920409, 5, 1), -1},
      {quote("IBM", 0x920409, 5, 1), quote("IBM", 0x920409, 9, 1), 1},
      {quote("IBM", 0x920409, 5, 1), quote("IBM", 0x920409, 5, 2), 1},   // never 0
      {quote("PRMR  ", 0x920409, 5, 1), quote("PRMR", 0x920409, 5, 1), 1},
      {quote("PRMR  ", 0x920409, 5, 1), quote("PRMR", 0x920410, 5, 1), -1},  // one symbol
      {quote("\xC4" "X", 0x920409, 5, 1), quote("Z", 0x920409, 5, 1), 1},   // unsigned bytes
  };
  // clang-format on
  for (const Case& test : cases)
    EXPECT_EQ(compare_quotes(&test.a, &test.b), test.expected)
        << test.a.symbol << " " << test.b.symbol;
}

}  // namespace
