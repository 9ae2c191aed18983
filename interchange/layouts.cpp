#include "interchange/layouts.h"

namespace {

using F = LayoutField;

// The scan formats as the files are written; a blank matches any white
// space, and text after the last field read is ignored.
constexpr const char* kQuotedDateScan = "\"%[^,\"]\",\"%d/%d/%d\",%f,%f,%f,%f,%f,%f \n";
constexpr const char* kDateScan = "%[^,\"],%d/%d/%d,%f,%f,%f,%f,%f,%f \n";
constexpr const char* kEightFieldScan = "%[^,],%ld,%f,%f,%f,%f,%f,%f \n";

// "%Y" is the year of a month/day/year date: two digits, or four when two
// more digits follow.
// clang-format off
constexpr InterchangeLayout kLayouts[] = {
    {0, kDateScan, kQuotedDateScan,
     {F::symbol, F::month, F::day, F::year, F::high, F::low, F::close, F::volume, F::open, F::open_interest}, 10,
     {8, 0}, LayoutDate::fields, false,
     {F::quoted_symbol, F::month_day_year, F::high, F::low, F::close, F::volume}, 6, 5},
    {1, kDateScan, kQuotedDateScan,
     {F::symbol, F::month, F::day, F::year, F::high, F::low, F::close, F::volume, F::open, F::open_interest}, 10,
     {10, 0}, LayoutDate::fields, false,
     {F::quoted_symbol, F::month_day_year, F::high, F::low, F::close, F::volume, F::open, F::zero}, 8, 7},
    {2, "%[^,],%ld,%f,%f,%f,%f \n", nullptr,
     {F::symbol, F::date_number, F::high, F::low, F::close, F::volume}, 6,
     {6, 0}, LayoutDate::number, false,
     {F::symbol, F::date_number, F::high, F::low, F::close, F::volume}, 6, 5},
    {3, kEightFieldScan, nullptr,
     {F::symbol, F::date_number, F::open, F::high, F::low, F::close, F::volume, F::open_interest}, 8,
     {8, 7}, LayoutDate::number, false,
     {F::symbol, F::date_number, F::open, F::high, F::low, F::close, F::volume, F::zero}, 8, 7},
    // Written for a quick look at closing prices; never read back.
    {4, nullptr, nullptr, {}, 0, {0, 0}, LayoutDate::number, false,
     {F::symbol, F::close}, 2, 5},
    {6, "%[^,],%f,%f,%f,%f \n", nullptr,
     {F::symbol, F::high, F::low, F::close, F::volume}, 5,
     {5, 0}, LayoutDate::file_name, false,
     {}, 0, 5},
    {7, "\"%02d/%02d/%Y\",%f,%f,%f,%f,%f,%f \n", nullptr,
     {F::month, F::day, F::year, F::open, F::high, F::low, F::close, F::volume, F::open_interest}, 9,
     {9, 0}, LayoutDate::fields, false,
     {}, 0, 7},
    {8, "%02d%02d%02d,%f,%f,%f,%f \n", nullptr,
     {F::year, F::month, F::day, F::high, F::low, F::close, F::volume}, 7,
     {7, 0}, LayoutDate::fields, false,
     {}, 0, 5},
    // The import's own layout (option -I), and the line of every number
    // without a written form of its own.
    {9, kEightFieldScan, nullptr,
     {F::symbol, F::date_number, F::open, F::high, F::low, F::close, F::volume, F::open_interest}, 8,
     {8, 7}, LayoutDate::number, false,
     {F::symbol, F::date_number, F::open, F::high, F::low, F::close, F::volume, F::volume}, 8, 7},
    // The date, then the -c column's number is the close.
    {99, "%02d/%02d/%Y", nullptr,
     {F::month, F::day, F::year}, 3,
     {3, 0}, LayoutDate::fields, true,
     {}, 0, 5},
};
// clang-format on

constexpr int kFallbackWritten = 9;

}  // namespace

std::span<const InterchangeLayout> interchange_layouts() { return kLayouts; }

const InterchangeLayout* find_interchange_layout(int number) {
  for (const InterchangeLayout& layout : kLayouts)
    if (layout.number == number) return &layout;
  return nullptr;
}

const InterchangeLayout& written_interchange_layout(int number) {
  const InterchangeLayout* layout = find_interchange_layout(number);
  if (layout && layout->writable()) return *layout;
  return *find_interchange_layout(kFallbackWritten);
}

bool layout_readable(int number) {
  const InterchangeLayout* layout = find_interchange_layout(number);
  return layout && layout->readable();
}

bool layout_writable(int number) {
  const InterchangeLayout* layout = find_interchange_layout(number);
  return layout && layout->writable();
}

bool layout_dates_from_file_name(int number) {
  const InterchangeLayout* layout = find_interchange_layout(number);
  return layout && layout->readable() && layout->date == LayoutDate::file_name;
}

int layout_record_fields(int number) {
  const InterchangeLayout* layout = find_interchange_layout(number);
  return layout ? layout->record_fields : 5;
}
