#include "loader/text/field_scan.h"

#include <cmath>
#include <cstring>
#include <string>

#include "loader/text/number_text.h"
#include "platform/ascii.h"

namespace {

// The -1 also covers the terminating NUL, which is what stops the loop in hex at the end of the
// text.
int hex_value(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

}  // namespace

void FieldScanner::skip_space() {
  while (is_c_space(*at_)) ++at_;
}

bool FieldScanner::literal(const char* pattern) {
  const char* start = at_;
  for (const char* p = pattern; *p; ++p) {
    // A blank in the pattern also matches no white space at all, so " New " accepts "New" at the
    // end of the text.
    if (is_c_space(*p)) {
      skip_space();
    } else if (*at_ == *p) {
      ++at_;
    } else {
      // Blanks and characters matched so far are given back.
      at_ = start;
      return false;
    }
  }
  return true;
}

bool FieldScanner::number(float& out) {
  // The import's own "%f"; a number too large for a float is no number.
  const char* at = at_;
  float value = 0;
  // scan_float moves only the local pointer. "1e99" scans as infinity and is refused here, with
  // at_ and out unchanged.
  if (!scan_float(at, at + std::strlen(at), value) || !std::isfinite(value)) return false;
  out = value;
  at_ = at;
  return true;
}

bool FieldScanner::integer(int& out) {
  skip_space();
  const char* p = at_;
  bool negative = false;
  // Steps past either sign and remembers only a minus.
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (!is_digit(*p)) return false;
  long long value = 0;
  while (is_digit(*p)) {
    value = value * 10 + (*p++ - '0');
    // Tested after each digit, so value cannot overflow however long the number is. The limit is
    // on the magnitude, so the lowest result is -2147483647.
    if (value > 2147483647LL) return false;
  }
  out = static_cast<int>(negative ? -value : value);
  at_ = p;
  return true;
}

bool FieldScanner::hex(uint64_t& out) {
  skip_space();
  const char* p = at_;
  if (hex_value(*p) < 0) return false;
  uint64_t value = 0;
  while (hex_value(*p) >= 0) {
    // If one of the top four bits is set, another digit would push it out. Sixteen significant
    // digits fit; leading zeros do not count.
    if (value >> 60) return false;
    value = value * 16 + hex_value(*p++);
  }
  out = value;
  at_ = p;
  return true;
}

bool FieldScanner::word(char* out, int size) {
  skip_space();
  // The leading white space stays consumed even when no word follows.
  if (*at_ == '\0') return false;
  int stored = 0;
  while (*at_ && !is_c_space(*at_)) {
    // One byte is kept for the NUL, so size must be at least 1. The cursor moves on even when the
    // character is dropped.
    if (stored < size - 1) out[stored++] = *at_;
    ++at_;
  }
  out[stored] = '\0';
  return true;
}

int scan_numbers(const char* text, float* out, int count) {
  FieldScanner scan(text);
  int read = 0;
  while (read < count && scan.number(out[read])) ++read;
  return read;
}

const char* text_at_column(const char* line, int length, int column) {
  // A NUL before the column ends the line early, whatever length says. The test of length comes
  // first so that memchr stays inside the line; column must not be negative.
  if (column >= length || std::memchr(line, '\0', column) != nullptr) return "";
  return line + column;
}

char char_at_column(const char* line, int length, int column) {
  const char* text = text_at_column(line, length, column);
  if (*text == '\0' || *text == '\n') return ' ';
  return *text;
}

bool starts_with(const char* line, const char* prefix) {
  return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

void trim_trailing_blanks(char* text) {
  size_t length = std::strlen(text);
  while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t')) text[--length] = '\0';
}
