// The interchange file reader: turns one line of the comma-separated quote
// file into a symbol and a PriceRecord, in the layout that
// ASCII_OUTPUT_FORMAT names (the layouts: interchange/layouts.h).
//
// Layouts 7, 8 and 99 carry no symbol: the file's symbol comes from a .PRN
// file name, from the user, or (99) from column_symbol.
#pragma once

#include <cstdint>
#include <cstdio>

#include "io/data_store.h"
#include "platform/run_status.h"

class Console;
class TextReader;
struct Settings;

constexpr int kInterchangeLineSize = 512;  // 511 characters and the NUL
constexpr int kSymbolBufferSize = 16;      // 15 characters and the NUL

// The reader's state for one run; the file's symbol lasts for one file.
struct InterchangeReader {
  InterchangeReader(const Settings& settings_in, Console& console_in, std::FILE* answers_in)
      : settings(settings_in), console(console_in), answers(answers_in) {}

  const Settings& settings;  // ASCII_OUTPUT_FORMAT
  Console& console;
  std::FILE* answers;  // where the symbol question is answered (standard input)

  int column_number = 1;                       // -c value
  char column_symbol[kSymbolBufferSize] = {};  // -c symbol, cut to 15
  bool column_symbol_given = false;

  const char* file_name = "";  // the interchange file being read
  int32_t file_name_date = 0;  // layout 6
  RunStatus stop;              // set by a line that stops the run
  char file_symbol[kSymbolBufferSize] = {};
  bool file_symbol_set = false;     // obtained through ask_file_symbol
  bool file_symbol_warned = false;  // too-long file symbol reported once
  bool long_line_told = false;      // a line too long for the buffer, once a run
};

// Starts a file: remembers its name and clears the file's symbol.
void start_interchange_file(InterchangeReader& reader, const char* file_name);

// Reads one line of the file into buffer (kInterchangeLineSize bytes).  A
// longer line is read as its first 511 characters; the rest of it is
// skipped, told once a run.  Byte count, or -1 at the end of the file.
int read_interchange_line(InterchangeReader& reader, TextReader& file, char* buffer);

// 1 when the line was read into symbol (kSymbolBufferSize bytes) and price;
// 0 when not, with a message.  An unknown layout stops the run (255): the
// result is 0 and reader.stop holds the stop.
int parse_interchange_line(InterchangeReader& reader, const char* line, char* symbol,
                           PriceRecord& price);

// Layout 99: the column_number-th number after the leading date, into
// close.  1 when a number was found and read, 0 when not.
int find_column_number(const char* line, int column_number, float& close);

// Asks for the file's symbol, or takes it from a .PRN name: 1 when a symbol
// was stored in symbol (kSymbolBufferSize bytes), 0 when not.
int ask_file_symbol(InterchangeReader& reader, const char* file_name, char* symbol);

struct FileNameParts {
  char base[9] = {};       // at most 8 characters
  char extension[4] = {};  // at most 3 characters, without the dot
};
// Base name after the last "/", split at its last ".".
FileNameParts split_file_name(const char* path);

// The date of a layout-6 file: the leading number of its base name as a
// YYMMDD date, 0 when it has none.
int32_t leading_name_date(const char* file_name);
// Sets reader.file_name_date from file_name; stops the run (236) when the
// base name is not a date.
RunStatus file_name_date(InterchangeReader& reader, const char* file_name);

// A date read as one number into YYMMDD with the year from 1900: six digits
// or fewer YYMMDD (years 00-49 are 2000-2049), seven digits as stored
// (1260409), eight digits YYYYMMDD.
int32_t date_from_number(long number);
// Year, month and day as written (two- or four-digit year) into YYMMDD.
int32_t date_from_fields(int year, int month, int day);
