// Times the quote table sort alone (sort_quotes) on
// the orders a first-record quicksort handles worst, at three sizes, and
// prints for each size its time divided by n log2 n relative to the
// smallest size (near 1.0 when the sort takes n log n time), and the
// ratio against `LC_ALL=C sort` of the same quotes as lines, run side by
// side, and against the shuffled table of the same size (near 1.0 when
// the order costs no more than no order at all; the memory the sort
// works in grows out of the caches with n alike for every order):
//   shuffled          the pairs below in a random order (for reference)
//   least first       the same with its least quote put first, so that the
//                     first split of the table is lopsided
//   descending pairs  symbols in descending order, each twice in a row with
//                     the same volume and other prices
//   organ pipe        the pairs in ascending order, then descending again
//   descending runs   runs of one symbol of every length 1, 2, 3, ..., the
//                     symbols in descending order, each quote a price of its own
// Run: build/sort_bench [smallest size, default 250,000 (then 4x and 16x)]
//
// Measured on the development machine (15 cores shared), 4M quotes, the
// sort with threads of its own and the model of ties beside the caller
// comparisons, and after it went through the work crew with the model
// in parts (seconds, best of three; ratio against LC_ALL=C sort):
//   shuffled          0.457 s 0.30  -> 0.191 s 0.13
//   least first       0.238 s 0.16  -> 0.168 s 0.11
//   descending pairs  0.446 s 0.54  -> 0.304 s 0.41
//   organ pipe        0.609 s 0.59  -> 0.484 s 0.62
//   descending runs   0.504 s 0.53  -> 0.381 s 0.52
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/sort_reference.h"
#include "loader/capture/capture.h"
#include "loader/capture/sort.h"

namespace {

enum class Shape { shuffled, least_first, descending_pairs, organ_pipe, descending_runs };

const char* shape_name(Shape shape) {
  switch (shape) {
    case Shape::shuffled:
      return "shuffled";
    case Shape::least_first:
      return "least first";
    case Shape::descending_pairs:
      return "descending pairs";
    case Shape::organ_pipe:
      return "organ pipe";
    case Shape::descending_runs:
      return "descending runs";
  }
  return "";
}

// The symbol numbers of count quotes of the shape.
std::vector<long> symbol_numbers(Shape shape, long count) {
  std::vector<long> keys;
  keys.reserve(static_cast<size_t>(count) + 2);
  switch (shape) {
    case Shape::shuffled:
    case Shape::least_first:
    case Shape::descending_pairs:
      for (long k = (count + 1) / 2; static_cast<long>(keys.size()) < count; --k) {
        keys.push_back(k);
        keys.push_back(k);
      }
      if (shape != Shape::descending_pairs) {
        std::mt19937 random(3);
        std::shuffle(keys.begin(), keys.end(), random);
      }
      // The shuffled pairs with a least key first: the first split leaves
      // nearly the whole table on one side, though it is in no order.
      if (shape == Shape::least_first)
        std::iter_swap(keys.begin(), std::min_element(keys.begin(), keys.end()));
      break;
    case Shape::organ_pipe:
      for (long k = 0; static_cast<long>(keys.size()) < count / 2; ++k) {
        keys.push_back(k);
        keys.push_back(k);
      }
      for (long k = static_cast<long>(keys.size()) / 2; static_cast<long>(keys.size()) < count;
           --k) {
        keys.push_back(k);
        keys.push_back(k);
      }
      break;
    case Shape::descending_runs: {
      long runs = 0;
      while ((runs + 1) * (runs + 2) / 2 <= count) ++runs;
      for (long length = 1, k = runs + 1; static_cast<long>(keys.size()) < count; ++length, --k)
        keys.insert(keys.end(),
                    static_cast<size_t>(std::min(length, count - static_cast<long>(keys.size()))),
                    k);
      break;
    }
  }
  keys.resize(static_cast<size_t>(count));
  return keys;
}

// The quotes, one date, the volume of each symbol's own, the prices of
// each quote its own; and the same quotes as comma-separated lines.
std::vector<QuoteRecord> make_table(const std::vector<long>& keys, const std::string& csv_path) {
  std::FILE* csv = std::fopen(csv_path.c_str(), "wb");
  if (!csv) {
    std::perror(csv_path.c_str());
    std::exit(1);
  }
  static char buffer[1 << 20];
  std::setvbuf(csv, buffer, _IOFBF, sizeof buffer);
  std::vector<QuoteRecord> table(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    QuoteRecord& quote = table[i];
    const std::string symbol = ordered_symbol(keys[i]);
    std::memcpy(quote.symbol, symbol.c_str(), symbol.size() + 1);
    quote.date = 0x920106;
    quote.volume = static_cast<float>(100 * (1 + keys[i] % 50000));
    quote.close = quote.open = static_cast<float>(i % 100000) / 8.0f;
    quote.high = quote.close + 1;
    quote.low = quote.close - 1;
    std::fprintf(csv, "%s,920106,%.3f,%.3f,%.0f\n", symbol.c_str(), quote.high, quote.close,
                 quote.volume);
  }
  std::fclose(csv);
  return table;
}

// The best of three sorts of copies of the table, in seconds.
double best_sort_seconds(const std::vector<QuoteRecord>& table) {
  double best = 0;
  for (int round = 0; round < 3; ++round) {
    std::vector<QuoteRecord> copy = table;
    const double start = now_seconds();
    sort_quotes(copy.data(), static_cast<uint32_t>(copy.size()));
    const double seconds = now_seconds() - start;
    if (round == 0 || seconds < best) best = seconds;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const long smallest = argc > 1 ? std::atol(argv[1]) : 250000;
  std::string dir = (std::filesystem::temp_directory_path() / "zan_sort_bench_XXXXXX").string();
  if (!mkdtemp(dir.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string csv_path = dir + "/lines.csv", sorted_path = dir + "/sorted.csv";
  std::printf(
      "sort_quotes of quote tables; per n log2 n relative to the smallest size, and against "
      "LC_ALL=C sort of the same lines\n");
  const long sizes[] = {smallest, 4 * smallest, 16 * smallest};
  double shuffled_seconds[3] = {};
  for (Shape shape : {Shape::shuffled, Shape::least_first, Shape::descending_pairs,
                      Shape::organ_pipe, Shape::descending_runs}) {
    double first_per = 0;
    for (int size = 0; size < 3; ++size) {
      const long count = sizes[size];
      const std::vector<QuoteRecord> table = make_table(symbol_numbers(shape, count), csv_path);
      const double seconds = best_sort_seconds(table);
      const double sort_seconds = time_sort(csv_path, sorted_path, false);
      const double n = static_cast<double>(count);
      const double per = seconds / (n * std::log2(n));
      if (first_per == 0) first_per = per;
      if (shape == Shape::shuffled) shuffled_seconds[size] = seconds;
      std::printf(
          "%-17s n %8ld  sort_quotes %6.3f s  %5.2f ns per n log2 n, ratio %.2f  "
          "vs shuffled %.2f  sort %6.3f s, ratio %.2f\n",
          shape_name(shape), count, seconds, per * 1e9, per / first_per,
          seconds / shuffled_seconds[size], sort_seconds, seconds / sort_seconds);
      std::fflush(stdout);
    }
  }
  std::filesystem::remove_all(dir);
  return 0;
}
