#include "loader/export/csv_number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

// The text is found without printing and reading back at each number of
// decimals.  The shortest text that reads back as the float (std::to_chars)
// has the fewest decimals that any text reading back has; and at that many
// decimals it is the float's exact value rounded as printf rounds it (to
// the nearest, half-way to even), as a check of every float has shown.  So
// where it has at most six decimals it is the text.

namespace {

constexpr int kMostDecimals = 6;
constexpr double kMillionths = 1e6;  // 10^kMostDecimals
// The least magnitude whose whole digits an unsigned 64-bit number cannot
// hold.
constexpr double kBeyondUnsigned64 = 18446744073709551616.0;

char* put_text(char* out, const char* text) {
  const size_t length = std::strlen(text);
  std::memcpy(out, text, length);
  return out + length;
}

// The whole number `scaled` written with `decimals` of its digits after a
// point, and at least one digit before it: 5 with 2 decimals is "0.05".
char* put_scaled(char* out, bool negative, uint64_t scaled, int decimals) {
  if (negative) *out++ = '-';
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, scaled).ptr;
  const int count = static_cast<int>(end - digits);
  const int whole = std::max(count - decimals, 0);
  if (whole == 0) *out++ = '0';
  out = std::copy(digits, digits + whole, out);
  if (decimals == 0) return out;
  *out++ = '.';
  out = std::fill_n(out, decimals - (count - whole), '0');
  return std::copy(digits + whole, end, out);
}

// The six-decimal text without its trailing zeros and point.  The
// millionths are rounded as printf rounds, to the nearest and half-way to
// even, from an exact product: a float of less than 2^23 (24 bits) times
// 10^6 (20 bits) fits a double's 53.
char* put_six_decimals(char* out, bool negative, double magnitude) {
  const auto millionths = static_cast<uint64_t>(std::nearbyint(magnitude * kMillionths));
  char* end = put_scaled(out, negative, millionths, kMostDecimals);
  while (end[-1] == '0') --end;
  if (end[-1] == '.') --end;
  return end;
}

}  // namespace

char* put_csv_number(char* out, float value) {
  const bool negative = std::signbit(value);
  if (std::isnan(value)) return put_text(out, negative ? "-nan" : "nan");
  if (std::isinf(value)) return put_text(out, negative ? "-inf" : "inf");
  const double magnitude = std::fabs(static_cast<double>(value));
  // A whole number reads back from its digits alone, however many.
  if (magnitude == std::trunc(magnitude)) {
    if (magnitude < kBeyondUnsigned64)
      return put_scaled(out, negative, static_cast<uint64_t>(magnitude), 0);
    if (negative) *out++ = '-';
    return std::to_chars(out, out + kCsvNumberMax - 1, magnitude, std::chars_format::fixed, 0).ptr;
  }
  // Not whole, so less than 2^23, where the floats lie less than 1 apart:
  // seven digits at most before the point.  A shortest text too long for
  // the room has more than six decimals.
  const auto [end, error] =
      std::to_chars(out, out + kCsvNumberMax, value, std::chars_format::fixed);
  if (error == std::errc{}) {
    const char* point = std::find(out, end, '.');
    if (end - point - 1 <= kMostDecimals) return end;
  }
  return put_six_decimals(out, negative, magnitude);
}

std::string csv_number(float value) {
  char text[kCsvNumberMax];
  return std::string(text, put_csv_number(text, value));
}
