#include "loader/capture/download_fields.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "loader/capture/capture.h"
#include "loader/capture/separator_bits.h"
#include "loader/text/number_text.h"
#include "platform/ascii.h"

namespace {

constexpr int kLongestNumber = 48;  // characters of a number field read at all

bool is_blank(char ch, char separator) { return ch == ' ' || (ch == '\t' && separator != '\t'); }

bool same_letters(const char* text, int length, const char* word) {
  if (static_cast<int>(std::strlen(word)) != length) return false;
  for (int i = 0; i < length; ++i) {
    if (upper_ascii(text[i]) != word[i]) return false;
  }
  return true;
}

// The digits of an integer part copied to out.  Where the part holds group
// marks, the first group has one to three digits and every other three;
// false when the groups are wrong or a character is no digit.
bool copy_integer_part(const char* text, int length, char group, char*& out) {
  const bool grouped =
      group != 0 && std::memchr(text, group, static_cast<size_t>(length)) != nullptr;
  int group_digits = 0;
  bool first_group = true;
  for (int i = 0; i < length; ++i) {
    const char ch = text[i];
    if (is_digit(ch)) {
      *out++ = ch;
      ++group_digits;
    } else if (grouped && ch == group) {
      if (group_digits == 0 || group_digits > 3 || (!first_group && group_digits != 3))
        return false;
      first_group = false;
      group_digits = 0;
    } else {
      return false;
    }
  }
  return !grouped || group_digits == 3;
}

// The bytes of text (1 to 8 of them) in a number, the first in the lowest
// byte, the bytes after them zero; nothing outside text is read.
uint64_t load_bytes(const char* text, int length) {
  if (length >= 4) {
    uint32_t low = 0, high = 0;
    std::memcpy(&low, text, sizeof low);
    std::memcpy(&high, text + length - 4, sizeof high);
    if constexpr (std::endian::native == std::endian::big) {
      low = __builtin_bswap32(low);
      high = __builtin_bswap32(high);
    }
    return uint64_t{low} | uint64_t{high} << (8 * (length - 4));
  }
  const auto byte = [&](int at) {
    return uint64_t{static_cast<unsigned char>(text[at])} << (8 * at);
  };
  return byte(0) | byte(length / 2) | byte(length - 1);
}

// The high bit of every byte of bytes that is not zero.
uint64_t nonzero_bytes(uint64_t bytes) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  return (((bytes & kLow7) + kLow7) | bytes) & ~kLow7;
}

// 1 to 8 characters that are digits with at most one point among them and
// seven digits at most: their value, read eight characters at a time.
// False for anything else.
bool quick_plain_number(const char* text, int length, float& value) {
  static constexpr float kTens[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  const uint64_t bytes = load_bytes(text, length);
  const uint64_t in_text = length == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * length)) - 1;
  const uint64_t points = ~nonzero_bytes(bytes ^ ('.' * kOnes)) & in_text & (0x80 * kOnes);
  // A digit is 0x30 to 0x39: its high half is 3, and so is that of the
  // byte plus 6 (a byte that carries into the next is no digit itself).
  const uint64_t high_halves = 0xF0 * kOnes;
  const uint64_t off_digit = ((bytes & high_halves) ^ (0x30 * kOnes)) |
                             (((bytes + 6 * kOnes) & high_halves) ^ (0x30 * kOnes));
  if ((nonzero_bytes(off_digit) & in_text & ~points) != 0 || (points & (points - 1)) != 0)
    return false;
  const int point_count = points != 0 ? 1 : 0;
  const int digit_count = length - point_count;
  if (digit_count == 0 || digit_count > 7) return false;
  // The digits without the point, the last one in the highest byte.
  uint64_t digits = bytes;
  int fraction_digits = 0;
  if (points != 0) {
    const int point = std::countr_zero(points) / 8;
    const uint64_t before = point == 0 ? 0 : digits & ((uint64_t{1} << (8 * point)) - 1);
    const uint64_t after = point == 7 ? 0 : digits >> (8 * (point + 1));
    digits = before | after << (8 * point);
    fraction_digits = length - point - 1;
  }
  digits <<= 8 * (8 - digit_count);
  digits = (digits & (0x0F * kOnes)) * 2561 >> 8;
  digits = (digits & 0x00FF00FF00FF00FFULL) * 6553601 >> 16;
  const auto whole =
      static_cast<uint32_t>((digits & 0x0000FFFF0000FFFFULL) * 42949672960001ULL >> 32);
  value = whole == 0 ? 0.0f : static_cast<float>(whole) / kTens[fraction_digits];
  return true;
}

// split_row for a row without any double quote: the fields lie between
// the separators, found 64 characters at a time.
int split_unquoted_row(const char* row, int length, char separator, FieldText* fields) {
  int count = 0;
  int start = 0;  // of the field being cut
  auto add_field = [&](int end) {
    int first = start;
    while (first < end && is_blank(row[first], separator)) ++first;
    while (end > first && is_blank(row[end - 1], separator)) --end;
    fields[count++] = FieldText{row + first, end - first, false};
  };
  for (int base = 0; base < length; base += 64) {
    const int span = length - base < 64 ? length - base : 64;
    for (uint64_t bits = separator_bits(row + base, span, separator); bits != 0; bits &= bits - 1) {
      if (count == kMaxRowFields - 1) return -1;  // this field and at least one more
      const int at = base + std::countr_zero(bits);
      add_field(at);
      start = at + 1;
    }
  }
  add_field(length);
  return count;
}

}  // namespace

int split_row(const char* row, int length, char separator, FieldText* fields) {
  if (length >= 0 && !std::memchr(row, '"', static_cast<size_t>(length)))
    return split_unquoted_row(row, length, separator, fields);
  int count = 0;
  int at = 0;
  for (;;) {
    if (count == kMaxRowFields) return -1;
    while (at < length && is_blank(row[at], separator)) ++at;
    FieldText& field = fields[count++];
    if (at < length && row[at] == '"') {
      const int start = ++at;
      bool closed = false;
      while (at < length) {
        if (row[at] == '"') {
          if (at + 1 < length && row[at + 1] == '"') {
            at += 2;
            continue;
          }
          closed = true;
          break;
        }
        ++at;
      }
      if (!closed) return -1;
      int first = start, end = at;
      while (first < end && is_blank(row[first], separator)) ++first;
      while (end > first && is_blank(row[end - 1], separator)) --end;
      field = FieldText{row + first, end - first, true};
      ++at;
      while (at < length && is_blank(row[at], separator)) ++at;
      if (at < length && row[at] != separator) return -1;
    } else {
      const int start = at;
      while (at < length && row[at] != separator) {
        if (row[at] == '"') return -1;
        ++at;
      }
      int end = at;
      while (end > start && is_blank(row[end - 1], separator)) --end;
      field = FieldText{row + start, end - start, false};
    }
    if (at >= length) return count;
    ++at;  // past the separator
  }
}

bool is_missing_field(const FieldText& field) {
  if (field.length > 0 && is_digit(field.text[0])) return false;  // no word below begins so
  return field.length == 0 || same_letters(field.text, field.length, "NULL") ||
         same_letters(field.text, field.length, "N/A") ||
         same_letters(field.text, field.length, "NA") ||
         same_letters(field.text, field.length, "-");
}

bool read_download_number(const FieldText& field, bool decimal_comma, float& value) {
  const char* text = field.text;
  int length = field.length;
  if (length == 0 || length > kLongestNumber) return false;

  // Most fields are plain digits with at most one point, seven digits at
  // most: the digits as a whole number over a power of ten, which is what
  // scan_float works out for them (both exact, one rounding).
  {
    const int sign = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (const int digits_length = length - sign; digits_length >= 1 && digits_length <= 8) {
      float read = 0;
      if (quick_plain_number(text + sign, digits_length, read)) {
        value = text[0] == '-' ? -read : read;
        return true;
      }
    }
  }

  // Other plain digits with at most one point: read at once.
  int plain_dots = 0;
  int plain = text[0] == '-' || text[0] == '+' ? 1 : 0;
  while (plain < length && (is_digit(text[plain]) || (text[plain] == '.' && ++plain_dots == 1)))
    ++plain;
  if (plain == length && plain_dots <= 1) {
    const char* scan = text;
    float read = 0;
    if (!scan_float(scan, text + length, read) || scan != text + length || !std::isfinite(read))
      return false;
    value = read;
    return true;
  }

  int commas = 0, dots = 0, last_comma = -1, last_dot = -1;
  for (int i = 0; i < length; ++i) {
    if (text[i] == ',')
      ++commas, last_comma = i;
    else if (text[i] == '.')
      ++dots, last_dot = i;
  }
  char decimal = '.', group = 0;
  if (commas == 0 && dots <= 1) {
    // the plain form
  } else if (decimal_comma && commas == 1 && (dots == 0 || last_dot < last_comma)) {
    decimal = ',';
    group = dots > 0 ? '.' : 0;
  } else if (decimal_comma && commas == 0) {
    decimal = 0;  // "1.234.567"
    group = '.';
  } else if (field.quoted && (dots == 0 || (dots == 1 && last_dot > last_comma))) {
    group = ',';
  } else {
    return false;
  }

  char clean[kLongestNumber + 2];
  char* out = clean;
  int at = 0;
  if (text[at] == '+' || text[at] == '-') *out++ = text[at++];
  int integer_end = at;
  while (integer_end < length && text[integer_end] != decimal &&
         (is_digit(text[integer_end]) || text[integer_end] == group))
    ++integer_end;
  if (!copy_integer_part(text + at, integer_end - at, group, out)) return false;
  const bool had_digits = integer_end > at;
  at = integer_end;
  bool fraction_digits = false;
  if (at < length && decimal != 0 && text[at] == decimal) {
    *out++ = '.';
    ++at;
    while (at < length && is_digit(text[at])) *out++ = text[at++], fraction_digits = true;
  }
  if (!had_digits && !fraction_digits) return false;
  if (at < length && group == 0 && (text[at] == 'e' || text[at] == 'E')) {
    *out++ = text[at++];
    if (at < length && (text[at] == '+' || text[at] == '-')) *out++ = text[at++];
    if (at == length || !is_digit(text[at])) return false;
    while (at < length && is_digit(text[at])) *out++ = text[at++];
  }
  if (at != length) return false;

  const char* scan = clean;
  float read = 0;
  if (!scan_float(scan, out, read) || scan != out || !std::isfinite(read)) return false;
  value = read;
  return true;
}

DateParts read_download_date(const FieldText& field) {
  const char* text = field.text;
  if (field.length == 10 && (text[4] == '-' || text[4] == '/') && text[7] == text[4]) {
    // YYYY-MM-DD and YYYY/MM/DD, the forms of nearly every download.
    const auto digit = [&](int at) {
      return static_cast<unsigned>(static_cast<unsigned char>(text[at])) - '0';
    };
    const unsigned y1 = digit(0), y2 = digit(1), y3 = digit(2), y4 = digit(3), m1 = digit(5),
                   m2 = digit(6), d1 = digit(8), d2 = digit(9);
    if ((y1 <= 9) & (y2 <= 9) & (y3 <= 9) & (y4 <= 9) & (m1 <= 9) & (m2 <= 9) & (d1 <= 9) &
        (d2 <= 9))
      return {DateForm::year_first, static_cast<int>(y1 * 1000 + y2 * 100 + y3 * 10 + y4),
              static_cast<int>(m1 * 10 + m2), static_cast<int>(d1 * 10 + d2)};
  }

  int length = 0;
  while (length < field.length && text[length] != ' ' && text[length] != 'T' && text[length] != 't')
    ++length;
  if (length < field.length && length == 0) return {};
  long numbers[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  char separator = 0;
  int at = 0;
  for (int part = 0; part < 3; ++part) {
    while (at < length && is_digit(text[at]) && digits[part] < 9) {
      numbers[part] = numbers[part] * 10 + (text[at++] - '0');
      ++digits[part];
    }
    if (digits[part] == 0) return {};
    if (at == length) {
      if (part == 0 && digits[0] == 8) {
        const long ymd = numbers[0];
        return {DateForm::year_first, static_cast<int>(ymd / 10000),
                static_cast<int>(ymd / 100 % 100), static_cast<int>(ymd % 100)};
      }
      if (part != 2) return {};
      break;
    }
    if (part == 2) return {};
    const char mark = text[at++];
    if (mark != '-' && mark != '/' && mark != '.') return {};
    if (part == 0)
      separator = mark;
    else if (mark != separator)
      return {};
  }
  auto short_part = [&](int part) { return digits[part] >= 1 && digits[part] <= 2; };
  const int a = static_cast<int>(numbers[0]), b = static_cast<int>(numbers[1]),
            c = static_cast<int>(numbers[2]);
  if (digits[0] == 4 && separator != '.' && short_part(1) && short_part(2))
    return {DateForm::year_first, a, b, c};
  if (separator == '/' && short_part(0) && short_part(1) && digits[2] == 4)
    return {DateForm::slashed, c, a, b};
  if (separator == '.' && short_part(0) && short_part(1) && digits[2] == 4)
    return {DateForm::dotted, c, a, b};
  return {};
}
