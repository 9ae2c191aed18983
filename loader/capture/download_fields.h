// The text of downloaded quote files (CSV with a header row, MetaStock
// ASCII): a row cut into its fields, and the numbers and dates of those
// fields in the forms that web sites, brokers and data vendors write.
#pragma once

#include <cstdint>

#include "loader/text/quote_date.h"  // calendar_quote_date, for the date parts read here

// One field of a row: its text with blanks around it and the double quotes
// that enclose it removed.  A quoted field that holds a doubled quote ("")
// keeps both characters; no field of a quote row needs one.
struct FieldText {
  const char* text;
  int length;
  bool quoted;
};

// Every line the scan hands over (at most 511 characters) has fewer.
constexpr int kMaxRowFields = 256;

// Cuts a row (without its line end) at every separator outside double
// quotes into fields (kMaxRowFields of them, filled as far as the count).
// The number of fields, or -1 when the row has more than kMaxRowFields
// fields or a double quote in a wrong place (inside an unquoted field,
// text after a closing quote, a quote never closed).
int split_row(const char* row, int length, char separator, FieldText* fields);

// True for a field that holds no value: empty, "null", "N/A", "NA", "-"
// (without regard to case).
bool is_missing_field(const FieldText& field);

// A price or volume.  The decimal mark is "."; with decimal_comma (files
// separated by semicolons or tabs) a "," is read as the decimal mark too.
// Thousands separators are read only in quoted fields ("1,234,567"), and in
// fields whose decimal mark is a comma ("1.234,5"); their groups must be of
// three digits.  False for anything else, and for a value no float holds.
bool read_download_number(const FieldText& field, bool decimal_comma, float& value);

// How the date of a field is written.
enum class DateForm {
  none,        // no date
  year_first,  // YYYY-MM-DD, YYYY/MM/DD, YYYYMMDD
  slashed,     // NN/NN/YYYY: month or day first, decided for the whole file
  dotted,      // DD.MM.YYYY
};

// The parts of a date as the field writes them; a time part after a blank
// or a "T" is left out ("2026-04-09 00:00:00", "2026-04-09T00:00:00Z").
// For a slashed date, first and second are the two numbers before the year.
struct DateParts {
  DateForm form = DateForm::none;
  int year = 0;
  int first = 0;   // year_first: month; slashed: the first number; dotted: day
  int second = 0;  // year_first: day; slashed: the second number; dotted: month
};

DateParts read_download_date(const FieldText& field);
