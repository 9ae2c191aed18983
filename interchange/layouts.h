// The layouts of the interchange file: what each number of
// ASCII_OUTPUT_FORMAT means, in one table that the loader's line reader
// and writer, its new-security and export steps, and the setup program's
// form all read.
//
//   layout  read as (conversions taken)                  written as
//   0       symbol, M/D/Y, high, low, close, volume (8)  "SYM","MM/DD/YY",high,low,close,volume
//   1       as 0, then open, open interest (10)          as 0, then ,open,0
//   2       symbol, YYMMDD, high, low, close, volume (6) SYM,YYMMDD,high,low,close,volume
//   3, 9    symbol, YYMMDD, open, high, low, close,      3: SYM,YYMMDD,open,high,low,close,volume,0
//           volume, open interest (8, or 7)              9:
//           SYM,YYMMDD,open,high,low,close,volume,volume
//   4       not read                                     SYM,close
//   6       symbol, high, low, close, volume (5); the    as 9
//           date from the file name
//   7       "MM/DD/YY", open, high, low, close, volume,  as 9
//           open interest (9)
//   8       YYMMDD as three fields, high, low, close,    as 9
//           volume (7)
//   99      MM/DD/YY (3), then the -c column's number    as 9
//           as the close
//   other   not read                                     as 9
//
// Layouts 7, 8 and 99 carry no symbol: the file's symbol comes from a .PRN
// file name, from the user, or (99) from the -c symbol.
#pragma once

#include <cstdint>
#include <span>

// A field of a layout's line, in the order the line holds it.
enum class LayoutField : uint8_t {
  symbol,         // read up to the first comma; written as its first 8 characters
  quoted_symbol,  // written in double quotes
  month,          // read: the parts of a date as written
  day,
  year,
  date_number,     // read: YYMMDD as one number; written: the packed date as "%6lx"
  month_day_year,  // written: "MM/DD/YY" from the bytes of the packed date
  open,
  high,
  low,
  close,
  volume,
  open_interest,
  zero,  // written: the number 0 where the open interest stands
};

// Where a line's date comes from when it is read.
enum class LayoutDate : uint8_t {
  fields,     // month, day and year read as fields
  number,     // one YYMMDD number
  file_name,  // the leading number of the file's base name
};

struct InterchangeLayout {
  int number;

  // Reading: the scan format applied to the whole line (nullptr: the layout
  // is not read), the one for a line that begins with a double quote, the
  // fields its conversions fill and the conversion counts accepted.
  const char* scan;
  const char* quoted_scan;
  LayoutField read_fields[10];
  int read_count;
  int accepted[2];  // 0: unused
  LayoutDate date;
  bool column;  // -c: the close is the column's number after the date, and
                // the -c symbol names the file

  // Writing: the fields of the line the import writes (none: the layout is
  // written as the fallback's line).
  LayoutField written_fields[8];
  int written_count;

  // The fields a price record of a security created from this layout has:
  // 7 with open and open interest, else 5.
  int record_fields;

  bool readable() const { return scan != nullptr; }
  bool writable() const { return written_count > 0; }
};

// Every layout of the table, in order of number.
std::span<const InterchangeLayout> interchange_layouts();

// The row of a layout; nullptr when the number has none.
const InterchangeLayout* find_interchange_layout(int number);

// The row whose line the import writes for a layout number: its own, or
// the fallback's (layout 9) for a number that has no written form.
const InterchangeLayout& written_interchange_layout(int number);

// What the loader and the setup program ask of a layout number; a number
// without a row is neither read nor written in its own form.
bool layout_readable(int number);
bool layout_writable(int number);
bool layout_dates_from_file_name(int number);
// 7 or 5: the fields of a new security's price records.
int layout_record_fields(int number);
