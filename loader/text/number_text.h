// Number conversions of the capture import, which run several times for
// every quote line and every interchange line: through <charconv> where it
// serves, by hand where the C library's forms need more.  Each one gives
// exactly what the C library's conversion gives in the C locale:
//   scan_long     "%ld"  (white space, sign, digits; saturates like strtol)
//   scan_float    "%f"   (white space, then the decimal form only: sign,
//                         digits, point, fraction, exponent; "nan", "inf"
//                         and hexadecimal floats are no numbers)
//   append_fixed  "%.Nf" of a float widened to double, N = 0 or 3
//   append_hex    "%6lx" and "%.2x"
#pragma once

#include <cstdint>
#include <string>

// Each scan reads from text up to end (or a NUL byte) and, on success,
// stores the value and moves text past what it read.
bool scan_long(const char*& text, const char* end, long& value);
bool scan_float(const char*& text, const char* end, float& value);

// White space as the C library's isspace sees it in the C locale.
inline bool is_c_space(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

// The longest text put_fixed writes ("%.3f" of the largest float).
constexpr int kFixedTextMax = 48;

// Writes "%.3f" (decimals 3) or "%.0f" (decimals 0) of value at out, at
// most kFixedTextMax bytes and no terminator; returns the end.
char* put_fixed(char* out, float value, int decimals);
// The same, appended to a string.
void append_fixed(std::string& out, float value, int decimals);
// Writes value in lower-case hexadecimal, left-padded with blanks to width
// (at most 8 digits); returns the end.
char* put_hex(char* out, uint32_t value, int width);
// Writes value in lower-case hexadecimal with at least digits digits.
char* put_hex_digits(char* out, uint32_t value, int digits);
// Appends value in lower-case hexadecimal, left-padded with blanks to width.
void append_hex(std::string& out, uint32_t value, int width);
// Appends value in lower-case hexadecimal with at least digits digits.
void append_hex_digits(std::string& out, uint32_t value, int digits);
