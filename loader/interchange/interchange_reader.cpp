#include "loader/interchange/interchange_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "config/settings.h"
#include "interchange/layouts.h"
#include "io/symbol_field.h"
#include "loader/interchange/interchange_messages.h"
#include "loader/text/field_scan.h"
#include "loader/text/number_text.h"
#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/text_file.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// What one scan produced, in conversion order.
struct Scanned {
  std::string text;  // the %[ conversion
  long integers[10] = {};
  float reals[10] = {};
};

// A decimal integer as "%d" or "%ld" reads it: blanks skipped, then a sign
// and digits within width characters (0: no limit).  Out-of-range values
// stop at the limit, as strtol does.
bool scan_integer(const char*& p, int width, long& value) {
  while (is_c_space(*p)) ++p;
  const char* q = p;
  int left = width > 0 ? width : INT_MAX;
  bool negative = false;
  if ((*q == '+' || *q == '-') && left > 0) {
    negative = *q == '-';
    ++q;
    --left;
  }
  if (left == 0 || !is_digit(*q)) return false;
  long magnitude = 0;
  while (left > 0 && is_digit(*q)) {
    int digit = *q - '0';
    magnitude = magnitude > (LONG_MAX - digit) / 10 ? LONG_MAX : magnitude * 10 + digit;
    ++q;
    --left;
  }
  value = negative ? -magnitude : magnitude;
  p = q;
  return true;
}

// A year written in the two-digit field of a month/day/year date: two
// digits, or four when two more digits follow (04/09/2026 is 2026, where
// "%02d" would read 20 and leave the rest).
bool scan_year(const char*& p, long& value) {
  const char* q = p;
  while (is_c_space(*q)) ++q;
  if (is_digit(q[0]) && is_digit(q[1]) && is_digit(q[2]) && is_digit(q[3])) {
    value = (q[0] - '0') * 1000L + (q[1] - '0') * 100L + (q[2] - '0') * 10L + (q[3] - '0');
    p = q + 4;
    return true;
  }
  return scan_integer(p, 2, value);
}

// Applies a scan format of the forms the layouts use ("%[^...]", "%d",
// "%02d", "%ld", "%f", literal characters, white space, and "%Y" for the
// year of a month/day/year date) and returns the number of conversions
// made, as sscanf counts them.
int scan_line(const char* line, const char* format, Scanned& out) {
  const char* p = line;
  const char* const line_end = line + std::strlen(line);
  int count = 0;
  int integers = 0;
  int reals = 0;
  for (const char* f = format; *f;) {
    if (is_c_space(*f)) {
      while (is_c_space(*f)) ++f;
      while (is_c_space(*p)) ++p;
      continue;
    }
    if (*f != '%') {
      if (*p != *f) return count;
      ++p;
      ++f;
      continue;
    }
    ++f;
    int width = 0;
    while (is_digit(*f)) width = width * 10 + (*f++ - '0');
    if (*f == 'l') ++f;
    if (*p == '\0' && count == 0) return -1;
    if (*f == '[') {
      // Only the "not in set" form is used.
      const char* set = f + 2;
      const char* set_end = std::strchr(set, ']');
      std::string stop(set, set_end);
      f = set_end + 1;
      const char* start = p;
      while (*p && stop.find(*p) == std::string::npos) ++p;
      if (p == start) return count;
      out.text.assign(start, p);
    } else if (*f == 'd') {
      ++f;
      if (!scan_integer(p, width, out.integers[integers])) return count;
      ++integers;
    } else if (*f == 'Y') {
      ++f;
      if (!scan_year(p, out.integers[integers])) return count;
      ++integers;
    } else if (*f == 'f') {
      ++f;
      if (!scan_float(p, line_end, out.reals[reals])) return count;
      ++reals;
    } else {
      return count;
    }
    ++count;
  }
  return count;
}

int clamp_to_int(long value) {
  return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

int32_t clamp_date(int64_t value) {
  return value > INT32_MAX   ? INT32_MAX
         : value < INT32_MIN ? INT32_MIN
                             : static_cast<int32_t>(value);
}

// Whether a stored date (YYYMMDD, the year counted from 1900) names a day of
// the calendar.  Seven digits at most: a real holds those exactly, and other
// readers of the data files take nothing longer.
bool is_calendar_date(int32_t date) {
  if (date <= 0 || date > 9991231) return false;
  int year = 1900 + date / 10000;
  int month = date / 100 % 100;
  int day = date % 100;
  static constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int days = kDaysInMonth[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= days;
}

// Removes blanks around a symbol and the double quotes of a quoted one.
std::string clean_symbol(std::string symbol) {
  auto trim = [](std::string& text) {
    size_t first = 0;
    while (first < text.size() && is_blank(text[first])) ++first;
    size_t last = text.size();
    while (last > first && is_c_space(text[last - 1])) --last;
    text = text.substr(first, last - first);
  };
  trim(symbol);
  if (symbol.size() >= 2 && symbol.front() == '"' && symbol.back() == '"') {
    symbol = symbol.substr(1, symbol.size() - 2);
    trim(symbol);
  }
  return symbol;
}

// The file's symbol for a symbol-less line, obtained once per file; false
// when it is too long to be a symbol (said once per file).
bool file_symbol_for_line(InterchangeReader& reader, bool from_column_symbol, char* symbol) {
  if (!reader.file_symbol_set) {
    if (from_column_symbol) {
      copy_symbol(reader.file_symbol, kSymbolBufferSize, reader.column_symbol);
    } else {
      ask_file_symbol(reader, reader.file_name, reader.file_symbol);
      reader.file_symbol_set = true;
    }
  }
  if (std::strlen(reader.file_symbol) > static_cast<size_t>(kMaxSymbolLength)) {
    if (!reader.file_symbol_warned) reader.console.print(kSymbolTooLong, reader.file_symbol);
    reader.file_symbol_warned = true;
    return false;
  }
  copy_symbol(symbol, kSymbolBufferSize, reader.file_symbol);
  return true;
}

}  // namespace

void start_interchange_file(InterchangeReader& reader, const char* file_name) {
  reader.file_name = file_name;
  std::memset(reader.file_symbol, 0, sizeof reader.file_symbol);
  reader.file_symbol_set = false;
  reader.file_symbol_warned = false;
}

int read_interchange_line(InterchangeReader& reader, TextReader& file, char* buffer) {
  const int length = file.read_line(buffer, kInterchangeLineSize);
  if (length < 0 || file.at_line_start()) return length;
  // The buffer is full before the line's end: what follows is the rest of
  // this line, never a line of its own (the tail of a garbage line may
  // read as a quote).
  char rest[kInterchangeLineSize];
  bool skipped = false;
  while (!file.at_line_start() && file.read_line(rest, kInterchangeLineSize) >= 0) skipped = true;
  if (skipped && !reader.long_line_told) {
    reader.console.print(kLineTooLong, reader.file_name);
    reader.long_line_told = true;
  }
  return length;
}

int32_t date_from_fields(int year, int month, int day) {
  int64_t y = year;
  if (y >= 0 && y <= 49)
    y += 100;
  else if (y >= 1900)
    y -= 1900;
  return clamp_date(y * 10000 + static_cast<int64_t>(month) * 100 + day);
}

int32_t date_from_number(long number) {
  int64_t n = number;
  if (n < 0) return clamp_date(n);
  if (n < 1000000) return clamp_date(n / 10000 < 50 ? n + 1000000 : n);    // YYMMDD
  if (n < 10000000) return clamp_date(n);                                  // as stored
  if (n < 100000000) return clamp_date(n >= 19000000 ? n - 19000000 : n);  // YYYYMMDD
  return clamp_date(n);
}

int parse_interchange_line(InterchangeReader& reader, const char* line, char* symbol,
                           PriceRecord& price) {
  int layout_number = reader.settings.ASCII_OUTPUT_FORMAT;
  const InterchangeLayout* layout = find_interchange_layout(layout_number);
  if (!layout || !layout->readable()) {
    reader.console.print(kUnknownLayout, layout_number);
    reader.stop = RunStatus::stop(255);
    return 0;
  }
  const char* format = layout->quoted_scan && line[0] == '"' ? layout->quoted_scan : layout->scan;
  Scanned scanned;
  int count = scan_line(line, format, scanned);
  bool accepted =
      count == layout->accepted[0] || (layout->accepted[1] && count == layout->accepted[1]);

  PriceRecord record;  // fields not read stay 0
  long month = 0, day = 0, year = 0, date_number = 0;
  bool has_symbol = false;
  int integer_at = 0, real_at = 0;
  for (int i = 0; accepted && i < count; ++i) {
    switch (layout->read_fields[i]) {
      case LayoutField::symbol:
        has_symbol = true;
        break;
      case LayoutField::month:
        month = scanned.integers[integer_at++];
        break;
      case LayoutField::day:
        day = scanned.integers[integer_at++];
        break;
      case LayoutField::year:
        year = scanned.integers[integer_at++];
        break;
      case LayoutField::date_number:
        date_number = scanned.integers[integer_at++];
        break;
      case LayoutField::high:
        record.high = scanned.reals[real_at++];
        break;
      case LayoutField::low:
        record.low = scanned.reals[real_at++];
        break;
      case LayoutField::close:
        record.close = scanned.reals[real_at++];
        break;
      case LayoutField::volume:
        record.volume = scanned.reals[real_at++];
        break;
      case LayoutField::open:
        record.open = scanned.reals[real_at++];
        break;
      case LayoutField::open_interest:
        record.open_interest = scanned.reals[real_at++];
        break;
      case LayoutField::quoted_symbol:
      case LayoutField::month_day_year:
      case LayoutField::zero:
        break;  // written forms only
    }
  }
  if (accepted && layout->column)
    accepted = find_column_number(line, reader.column_number, record.close) == 1;

  std::string line_symbol;
  if (accepted && has_symbol) {
    line_symbol = clean_symbol(scanned.text);
    if (line_symbol.empty()) {
      accepted = false;
    } else if (line_symbol.size() > static_cast<size_t>(kMaxSymbolLength)) {
      reader.console.print(kSymbolTooLong, line_symbol.c_str());
      return 0;
    }
  }
  int32_t date = 0;
  switch (layout->date) {
    case LayoutDate::number:
      date = date_from_number(date_number);
      break;
    case LayoutDate::file_name:
      date = reader.file_name_date;
      break;
    case LayoutDate::fields:
      date = date_from_fields(clamp_to_int(year), clamp_to_int(month), clamp_to_int(day));
      break;
  }
  // A date that is no day of the calendar is never stored: one such record
  // makes other readers refuse the whole directory.
  if (accepted && !is_calendar_date(date)) accepted = false;
  if (!accepted) {
    reader.console.print(kCannotParse, line);
    return 0;
  }
  if (has_symbol) {
    copy_symbol(symbol, kSymbolBufferSize, line_symbol.c_str());
  } else if (!file_symbol_for_line(reader, layout->column && reader.column_symbol_given, symbol)) {
    return 0;
  }
  if (layout->column) {
    // The column's number is the day's only price.
    record.high = record.low = record.open = record.close;
    record.volume = record.open_interest = 0;
  }
  record.date = static_cast<float>(date);
  price = record;
  return 1;
}

int find_column_number(const char* line, int column_number, float& close) {
  auto next = [](const char* p, auto wanted) {
    while (*p && !wanted(*p)) ++p;
    return *p ? p : nullptr;
  };
  auto digit = [](char c) { return is_digit(c); };
  auto separator = [](char c) { return is_blank(c) || c == ','; };
  auto number_start = [](char c) { return is_digit(c) || c == '.'; };

  const char* p = next(line, digit);  // the start of the date
  if (p) p = next(p, separator);      // the end of the date
  if (p && column_number > 0) {
    p = next(p + 1, number_start);  // the first number
    for (int counted = 1; p && counted < column_number; ++counted) {
      p = next(p + 1, separator);            // the end of that number
      if (p) p = next(p + 1, number_start);  // the start of the next
    }
  }
  if (!p) return 0;
  float value = 0;
  if (!scan_float(p, p + std::strlen(p), value)) return 0;
  close = value;
  return 1;
}

int ask_file_symbol(InterchangeReader& reader, const char* file_name, char* symbol) {
  FileNameParts parts = split_file_name(file_name);
  for (char& c : parts.base) c = upper_ascii(c);
  for (char& c : parts.extension) c = upper_ascii(c);
  if (std::strcmp(parts.extension, "PRN") == 0) {
    copy_symbol(symbol, kSymbolBufferSize, parts.base);
    return 1;
  }
  Console& console = reader.console;
  for (const char* line : kNoSymbolQuestion) console.print("%s", line);
  console.flush();
  std::string answer;
  if (!reader.answers || !read_answer_line(reader.answers, answer)) return 0;
  answer = clean_symbol(answer);
  if (answer.empty()) return 0;
  answer.resize(std::min<size_t>(answer.size(), kSymbolBufferSize - 1));
  for (char& c : answer) c = upper_ascii(c);
  copy_symbol(symbol, kSymbolBufferSize, answer.c_str());
  return 1;
}

FileNameParts split_file_name(const char* path) {
  FileNameParts parts;
  const char* base = std::strrchr(path, '/');
  base = base ? base + 1 : path;
  const char* dot = std::strrchr(base, '.');
  size_t base_length = dot ? static_cast<size_t>(dot - base) : std::strlen(base);
  std::memcpy(parts.base, base, std::min(base_length, sizeof parts.base - 1));
  if (dot) std::memcpy(parts.extension, dot + 1, strnlen(dot + 1, sizeof parts.extension - 1));
  return parts;
}

int32_t leading_name_date(const char* file_name) {
  FileNameParts parts = split_file_name(file_name);
  long number = 0;
  for (const char* p = parts.base; is_digit(*p); ++p) number = number * 10 + (*p - '0');
  return number == 0 ? 0 : date_from_number(number);
}

RunStatus file_name_date(InterchangeReader& reader, const char* file_name) {
  reader.file_name_date = leading_name_date(file_name);
  if (reader.file_name_date != 0) return RunStatus();
  reader.console.print(kNotADateName);
  return RunStatus::stop(236);
}
