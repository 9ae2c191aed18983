#include "loader/text/number_text.h"

#include <locale.h>

#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/ascii.h"

namespace {

bool at_end(const char* text, const char* end) { return text >= end || *text == '\0'; }

void skip_space(const char*& text, const char* end) {
  while (!at_end(text, end) && is_c_space(*text)) ++text;
}

// Powers of ten that a float holds exactly.
constexpr float kExactTens[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
constexpr int kMaxExactTen = 10;
constexpr uint32_t kExactMantissa = 1u << 24;

// strtof in the C locale, whatever locale the program runs in: for the
// values out of a float's range, where it gives the infinity or the
// underflow that from_chars leaves to its caller.
float c_locale_strtof(const char* text) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  return c_locale ? strtof_l(text, nullptr, c_locale) : std::strtof(text, nullptr);
}

}  // namespace

bool scan_long(const char*& text, const char* end, long& value) {
  const char* at = text;
  skip_space(at, end);
  bool negative = false;
  if (!at_end(at, end) && (*at == '+' || *at == '-')) {
    negative = *at == '-';
    ++at;
  }
  if (at_end(at, end) || !is_digit(*at)) return false;
  // Up to 18 digits cannot overflow; only longer numbers need the care of
  // strtol's saturation.
  const char* digits = at;
  unsigned long quick = 0;
  while (at - digits < 18 && !at_end(at, end) && is_digit(*at))
    quick = quick * 10 + static_cast<unsigned>(*at++ - '0');
  if (at_end(at, end) || !is_digit(*at)) {
    value = negative ? -static_cast<long>(quick) : static_cast<long>(quick);
    text = at;
    return true;
  }
  at = digits;
  // Accumulate the magnitude, saturating as strtol does.
  const unsigned long limit = negative ? static_cast<unsigned long>(LONG_MAX) + 1 : LONG_MAX;
  unsigned long magnitude = 0;
  bool overflow = false;
  while (!at_end(at, end) && is_digit(*at)) {
    unsigned digit = static_cast<unsigned>(*at - '0');
    if (!overflow) {
      if (magnitude > (limit - digit) / 10)
        overflow = true;
      else
        magnitude = magnitude * 10 + digit;
    }
    ++at;
  }
  if (overflow)
    value = negative ? LONG_MIN : LONG_MAX;
  else if (negative)
    value = magnitude == static_cast<unsigned long>(LONG_MAX) + 1 ? LONG_MIN
                                                                  : -static_cast<long>(magnitude);
  else
    value = static_cast<long>(magnitude);
  text = at;
  return true;
}

bool scan_float(const char*& text, const char* end, float& value) {
  const char* at = text;
  skip_space(at, end);
  const char* start = at;
  bool negative = false;
  if (!at_end(at, end) && (*at == '+' || *at == '-')) {
    negative = *at == '-';
    ++at;
  }
  // Mantissa: digits, point, digits; at least one digit in all.
  uint32_t mantissa = 0;
  int significant = 0;  // digits in mantissa, leading zeros left out
  int scale = 0;        // power of ten that mantissa must be multiplied by
  int digits = 0;
  bool exact = true;
  // A digit of the mantissa: the first 7 significant digits are kept, the
  // others only make the result inexact.
  const auto take_digit = [&](char digit) {
    ++digits;
    if (significant > 0 || digit != '0') {
      if (++significant > 7)
        exact = false;
      else
        mantissa = mantissa * 10 + static_cast<uint32_t>(digit - '0');
    }
  };
  while (!at_end(at, end) && is_digit(*at)) {
    take_digit(*at++);
    if (significant > 7) ++scale;
  }
  if (!at_end(at, end) && *at == '.') {
    ++at;
    while (!at_end(at, end) && is_digit(*at)) {
      take_digit(*at++);
      if (significant <= 7) --scale;
    }
  }
  if (digits == 0) return false;
  // An exponent counts only with at least one digit; "1e" reads as 1.
  if (!at_end(at, end) && (*at == 'e' || *at == 'E')) {
    const char* exponent = at + 1;
    bool exponent_negative = false;
    if (!at_end(exponent, end) && (*exponent == '+' || *exponent == '-')) {
      exponent_negative = *exponent == '-';
      ++exponent;
    }
    if (!at_end(exponent, end) && is_digit(*exponent)) {
      long power = 0;
      while (!at_end(exponent, end) && is_digit(*exponent)) {
        if (power < 100000) power = power * 10 + (*exponent - '0');
        ++exponent;
      }
      scale += static_cast<int>(exponent_negative ? -power : power);
      at = exponent;
    }
  }
  float result;
  if (exact && mantissa == 0) {
    result = 0.0f;
  } else if (exact && mantissa < kExactMantissa && scale >= -kMaxExactTen && scale <= 0) {
    // Both operands exact: one float division rounds correctly.
    result = static_cast<float>(mantissa) / kExactTens[-scale];
  } else if (exact && mantissa < kExactMantissa && scale > 0 && scale <= kMaxExactTen &&
             static_cast<double>(mantissa) * kExactTens[scale] <
                 static_cast<double>(kExactMantissa)) {
    result = static_cast<float>(mantissa) * kExactTens[scale];
  } else {
    // Any other text: the correctly rounded value of its digits, through
    // strtof only where from_chars finds it out of a float's range.
    const char* digits_start = start + (start != at && (*start == '+' || *start == '-'));
    if (std::from_chars(digits_start, at, result, std::chars_format::general).ec != std::errc{})
      result = c_locale_strtof(std::string(digits_start, at).c_str());
  }
  value = negative ? -result : result;
  text = at;
  return true;
}

char* put_fixed(char* out, float value, int decimals) {
  const double widened = value;
  // Below 1e15 the scaled value is exact (24 mantissa bits times 1000 fit
  // a double) and fits an integer, so rounding it half to even is exactly
  // what printf does with the binary value.
  if (!std::isfinite(widened) || std::fabs(widened) >= 1e15 || (decimals != 0 && decimals != 3)) {
    char buffer[kFixedTextMax + 16];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, widened,
                                       std::chars_format::fixed, decimals == 0 ? 0 : 3);
    size_t length = written.ec == std::errc{} ? static_cast<size_t>(written.ptr - buffer) : 0;
    if (length > kFixedTextMax) length = kFixedTextMax;
    std::memcpy(out, buffer, length);
    return out + length;
  }
  // Adding and taking away 2^52 rounds a value below 2^52 to a whole
  // number, half to even, as nearbyint does, without its call; from 2^52
  // on every double is a whole number already.
  constexpr double kWholeNumbers = 4503599627370496.0;  // 2^52
  const double unrounded = std::fabs(widened) * (decimals == 0 ? 1.0 : 1000.0);
  const double scaled =
      unrounded < kWholeNumbers ? (unrounded + kWholeNumbers) - kWholeNumbers : unrounded;
  uint64_t units = static_cast<uint64_t>(scaled);
  if (std::signbit(widened)) *out++ = '-';
  // Fewer than 16 whole digits: room enough.
  out = std::to_chars(out, out + 16, decimals == 0 ? units : units / 1000).ptr;
  if (decimals == 3) {
    unsigned fraction = static_cast<unsigned>(units % 1000);
    *out++ = '.';
    *out++ = static_cast<char>('0' + fraction / 100);
    *out++ = static_cast<char>('0' + fraction / 10 % 10);
    *out++ = static_cast<char>('0' + fraction % 10);
  }
  return out;
}

void append_fixed(std::string& out, float value, int decimals) {
  char text[kFixedTextMax];
  out.append(text, put_fixed(text, value, decimals));
}

namespace {

// Lower-case hexadecimal of value, padded on the left with pad to width.
char* put_padded_hex(char* out, uint32_t value, int width, char pad) {
  char digits[8];
  int count = 0;
  do {
    digits[count++] = "0123456789abcdef"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  for (int padded = count; padded < width; ++padded) *out++ = pad;
  while (count > 0) *out++ = digits[--count];
  return out;
}

}  // namespace

char* put_hex(char* out, uint32_t value, int width) {
  return put_padded_hex(out, value, width, ' ');
}

char* put_hex_digits(char* out, uint32_t value, int minimum) {
  return put_padded_hex(out, value, minimum, '0');
}

void append_hex(std::string& out, uint32_t value, int width) {
  char text[16];
  out.append(text, put_hex(text, value, width < 8 ? width : 8));
}

void append_hex_digits(std::string& out, uint32_t value, int minimum) {
  char text[16];
  out.append(text, put_hex_digits(text, value, minimum < 8 ? minimum : 8));
}
