#include "loader/export/csv_number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "loader/text/number_text.h"

// The text is found without printing and reading back at each number of
// decimals.  The shortest text that reads back as the float (std::to_chars)
// has the fewest decimals that any text reading back has; and at that many
// decimals it is the float's exact value rounded as printf rounds it (to
// the nearest, half-way to even), as a check of every float has shown.  So
// where it has at most six decimals it is the text.

namespace {

constexpr int kMostDecimals = 6;
static_assert(kFixedTextMax <= kCsvNumberMax, "a whole number is written by put_fixed");

char* put_text(char* out, const char* text) {
  const size_t length = std::strlen(text);
  std::memcpy(out, text, length);
  return out + length;
}

}  // namespace

char* put_csv_number(char* out, float value) {
  if (std::isnan(value)) return put_text(out, std::signbit(value) ? "-nan" : "nan");
  if (std::isinf(value)) return put_text(out, std::signbit(value) ? "-inf" : "inf");
  // A whole number reads back from its digits alone, however many: "%.0f".
  if (value == std::trunc(value)) return put_fixed(out, value, 0);
  // Not whole, so less than 2^23, where the floats lie less than 1 apart:
  // seven digits at most before the point.  A shortest text too long for
  // the room has more than six decimals.
  const auto [end, error] =
      std::to_chars(out, out + kCsvNumberMax, value, std::chars_format::fixed);
  if (error == std::errc{}) {
    const char* point = std::find(out, end, '.');
    if (end - point - 1 <= kMostDecimals) return end;
  }
  // "%.6f" of the float widened (at most 15 bytes here), without its
  // trailing zeros and point.
  char* six = std::to_chars(out, out + kCsvNumberMax, static_cast<double>(value),
                            std::chars_format::fixed, kMostDecimals)
                  .ptr;
  while (six[-1] == '0') --six;
  if (six[-1] == '.') --six;
  return six;
}

std::string csv_number(float value) {
  char text[kCsvNumberMax];
  return std::string(text, put_csv_number(text, value));
}
