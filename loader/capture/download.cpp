#include "loader/capture/download.h"

#include <algorithm>
#include <cstring>

#include "loader/capture/capture.h"
#include "loader/capture/capture_messages.h"
#include "loader/capture/download_fields.h"
#include "loader/capture/lines_ahead.h"
#include "loader/text/quote_date.h"
#include "platform/ascii.h"

namespace {

constexpr int kLongestColumnName = 32;
// The text of kLongSymbol spells this limit out as 8, so the two have to change together.
constexpr size_t kSymbolMax = 8;
// Times are compared by their first 32 characters; two that differ only after that count as the
// same time.
constexpr int kLongestTime = 32;

struct HeaderName {
  const char* name;  // upper case, without blanks
  DownloadColumn column;
};

// MetaStock ASCII tags, without their angle brackets.
// clang-format off
const HeaderName kTagNames[] = {
    {"TICKER", DownloadColumn::symbol},
    {"PER", DownloadColumn::period},
    {"DTYYYYMMDD", DownloadColumn::date},
    {"DATE", DownloadColumn::date},
    {"TIME", DownloadColumn::time},
    {"OPEN", DownloadColumn::open},
    {"HIGH", DownloadColumn::high},
    {"LOW", DownloadColumn::low},
    {"CLOSE", DownloadColumn::close},
    {"VOL", DownloadColumn::volume},
    {"VOLUME", DownloadColumn::volume},
    {"OPENINT", DownloadColumn::open_interest},
    {"OI", DownloadColumn::open_interest},
};
// clang-format on

// Named columns.  The close is Close, else Last, else Price, else Adj Close.
enum class CloseRank { close, last, price, adjusted, none };

// The rank matters for close columns alone. Ranks compare by their order in CloseRank, so a new
// one has to be inserted at its place of preference and before none.
struct ColumnName {
  const char* name;  // upper case, without blanks
  DownloadColumn column;
  CloseRank rank;
};

const ColumnName kColumnNames[] = {
    {"DATE", DownloadColumn::date, CloseRank::none},
    {"DAY", DownloadColumn::date, CloseRank::none},
    {"TIMESTAMP", DownloadColumn::date, CloseRank::none},
    {"TIME", DownloadColumn::time, CloseRank::none},
    {"OPEN", DownloadColumn::open, CloseRank::none},
    {"HIGH", DownloadColumn::high, CloseRank::none},
    {"LOW", DownloadColumn::low, CloseRank::none},
    {"CLOSE", DownloadColumn::close, CloseRank::close},
    {"LAST", DownloadColumn::close, CloseRank::last},
    {"PRICE", DownloadColumn::close, CloseRank::price},
    {"ADJCLOSE", DownloadColumn::close, CloseRank::adjusted},
    {"VOLUME", DownloadColumn::volume, CloseRank::none},
    {"VOL", DownloadColumn::volume, CloseRank::none},
    {"OPENINTEREST", DownloadColumn::open_interest, CloseRank::none},
    {"OPENINT", DownloadColumn::open_interest, CloseRank::none},
    {"OI", DownloadColumn::open_interest, CloseRank::none},
    {"SYMBOL", DownloadColumn::symbol, CloseRank::none},
    {"TICKER", DownloadColumn::symbol, CloseRank::none},
    {"CODE", DownloadColumn::symbol, CloseRank::none},
};

// Tried in this order, and the first one that yields a date and a close column wins. With the
// comma last, a semicolon file whose column names contain commas is still split at its semicolons.
constexpr char kSeparators[] = {'\t', ';', ','};

// A column name upper-cased and without blanks; false when it is too long
// to be any of the names.
bool name_key(const FieldText& field, char* key) {
  int used = 0;
  for (int i = 0; i < field.length; ++i) {
    char ch = field.text[i];
    if (ch == ' ' || ch == '\t') continue;
    if (used == kLongestColumnName) return false;
    key[used++] = upper_ascii(ch);
  }
  key[used] = '\0';
  return true;
}

bool is_tag(const FieldText& field) {
  return field.length >= 2 && field.text[0] == '<' && field.text[field.length - 1] == '>';
}

// Fills a local layout and copies it out on success, so a failed try with one separator leaves the
// caller's layout as it was.
bool header_with(const FieldText* fields, int count, char separator, DownloadLayout& layout) {
  DownloadLayout read;
  read.separator = separator;
  // Where the comma does not separate fields it can be the decimal mark, as in 98,25.
  read.decimal_comma = separator != ',';
  read.field_count = count;
  // Empty fields at the front are skipped, so the first field with text decides whether the whole
  // header is read as tags or as names.
  int first_named = 0;
  while (first_named < count && fields[first_named].length == 0) ++first_named;
  read.tagged = first_named < count && is_tag(fields[first_named]);
  CloseRank close_rank = CloseRank::none;
  for (int i = 0; i < count; ++i) {
    FieldText name = fields[i];
    if (read.tagged) {
      if (!is_tag(name)) continue;
      name = FieldText{name.text + 1, name.length - 2, name.quoted};
    }
    char key[kLongestColumnName + 1];
    // A name too long to match is passed over like an unknown one; its field still counts in
    // field_count, which the rows have to match.
    if (!name_key(name, key)) continue;
    if (read.tagged) {
      for (const HeaderName& tag : kTagNames) {
        if (std::strcmp(key, tag.name) != 0) continue;
        int& field = read.field_of[static_cast<int>(tag.column)];
        if (field < 0) field = i;
      }
      continue;
    }
    for (const ColumnName& column : kColumnNames) {
      if (std::strcmp(key, column.name) != 0) continue;
      int& field = read.field_of[static_cast<int>(column.column)];
      if (column.column == DownloadColumn::close) {
        // With "Date,Adj Close,Close" field 1 is taken first, then field 2 replaces it because
        // close ranks before adjusted. Of two equal names the first stays, as the comparison is
        // strict.
        if (column.rank < close_rank) {
          field = i;
          close_rank = column.rank;
        }
      } else if (field < 0) {
        field = i;
      }
    }
  }
  if (read.field(DownloadColumn::date) < 0 || read.field(DownloadColumn::close) < 0) return false;
  layout = read;
  return true;
}

// The line without its line end (and a CR left before it).
int row_length(const char* line, int length) {
  if (length > 0 && line[length - 1] == '\n') --length;
  if (length > 0 && line[length - 1] == '\r') --length;
  return length;
}

bool is_blank_row(const char* line, int length) {
  for (int i = 0; i < length; ++i)
    if (line[i] != ' ' && line[i] != '\t' && line[i] != '\r') return false;
  return true;
}

std::string shown_file_name(const CaptureRun& run) {
  return upper_cased(run.capture_name ? run.capture_name : "");
}

// Starts a file: its state afresh, the symbol of its name.
void start_file(CaptureRun& run, const DownloadLayout& layout) {
  DownloadState& state = run.services.of<DownloadState>();
  state = DownloadState{};
  state.layout = layout;
  state.file_first = run.quote_count;
  file_name_symbol(run.capture_name ? run.capture_name : "", state.file_symbol,
                   sizeof state.file_symbol);
  const size_t length = std::strlen(state.file_symbol);
  state.file_symbol_fits = length > 0 && length <= kSymbolMax;
}

// The file shows a first number above 12: its NN/NN/YYYY dates are day
// first.  The quotes read month first so far are dated again, or are no
// quotes when their second number is no month.
void switch_to_day_first(CaptureRun& run, DownloadState& state) {
  state.day_first = true;
  for (const MonthFirstQuote& quote : state.month_first) {
    uint32_t date = 0;
    if (calendar_quote_date(quote.year, quote.second, quote.first, date)) {
      run.quote_table[quote.index].date = date;
    } else {
      state.dropped.push_back(quote.index);
      ++state.unreadable_rows;
    }
  }
  state.month_first.clear();
  state.month_first.shrink_to_fit();
}

// The symbol of a row into the record; false (told once) when there is
// none or it is too long.
bool row_symbol(CaptureRun& run, DownloadState& state, const FieldText* symbol_field,
                QuoteRecord& quote) {
  if (!symbol_field) {
    if (!state.file_symbol_fits) {
      if (state.file_symbol[0] == '\0') {
        if (!state.told_no_symbol) run.console.print(kNoSymbol, shown_file_name(run).c_str());
        state.told_no_symbol = true;
      } else if (state.told_symbols.insert(state.file_symbol).second) {
        run.console.print(kLongSymbol, state.file_symbol, shown_file_name(run).c_str());
      }
      return false;
    }
    std::memcpy(quote.symbol, state.file_symbol, sizeof quote.symbol - 1);
    quote.symbol[sizeof quote.symbol - 1] = '\0';
    return true;
  }
  const FieldText& field = *symbol_field;
  // Only a quoted field can hold a quote: split_row refuses any other.
  if (field.quoted && std::memchr(field.text, '"', static_cast<size_t>(field.length))) {
    ++state.unreadable_rows;  // a doubled quote inside a quoted symbol
    return false;
  }
  if (field.length == 0 || static_cast<size_t>(field.length) > kSymbolMax) {
    if (field.length == 0) {
      if (!state.told_no_symbol) run.console.print(kNoSymbol, shown_file_name(run).c_str());
      state.told_no_symbol = true;
    } else {
      std::string symbol(field.text, static_cast<size_t>(field.length));
      if (state.told_symbols.insert(symbol).second)
        run.console.print(kLongSymbol, symbol.c_str(), shown_file_name(run).c_str());
    }
    return false;
  }
  std::memcpy(quote.symbol, field.text, static_cast<size_t>(field.length));
  std::memset(quote.symbol + field.length, 0,
              sizeof quote.symbol - static_cast<size_t>(field.length));
  return true;
}

// A number column of the row: false when the field is empty or unreadable;
// fallback when the header has no such column.
bool row_number(const DownloadLayout& layout, const FieldText* fields, DownloadColumn column,
                float fallback, float& value) {
  const int at = layout.field(column);
  if (at < 0) {
    value = fallback;
    return true;
  }
  // A column that exists but is empty refuses the row, while a column the header lacks gives the
  // fallback. So a file without a volume column has volume 0, but a blank volume cell makes no
  // quote.
  if (is_missing_field(fields[at])) return false;
  return read_download_number(fields[at], layout.decimal_comma, value);
}

// The date of a row; false when it is none.  A first number above 12 in a
// NN/NN/YYYY date makes the file day first.
bool row_date(CaptureRun& run, DownloadState& state, const DateParts& parts, uint32_t& date) {
  switch (parts.form) {
    case DateForm::none:
      return false;
    case DateForm::year_first:
      return calendar_quote_date(parts.year, parts.first, parts.second, date);
    case DateForm::dotted:
      return calendar_quote_date(parts.year, parts.second, parts.first, date);
    case DateForm::slashed:
      if (parts.first > 12 && !state.day_first) switch_to_day_first(run, state);
      return state.day_first ? calendar_quote_date(parts.year, parts.second, parts.first, date)
                             : calendar_quote_date(parts.year, parts.first, parts.second, date);
  }
  return false;
}

bool is_daily_period(const FieldText& field) {
  return field.length == 1 && (field.text[0] == 'D' || field.text[0] == 'd');
}

// With a time column: the day's entry, or nullptr when the row is one of
// several times of its day (the day's stored quotes then leave the table).
DownloadDay* daily_row_day(DownloadState& state, const FieldText* fields, const QuoteRecord& quote,
                           bool& daily) {
  daily = true;
  const int column = state.layout.field(DownloadColumn::time);
  if (column < 0) return nullptr;
  const FieldText& field = fields[column];
  std::string time(field.text, static_cast<size_t>(std::min(field.length, kLongestTime)));
  std::string key(quote.symbol);
  key.push_back('\0');
  key.append(reinterpret_cast<const char*>(&quote.date), sizeof quote.date);
  auto [entry, added] = state.days.try_emplace(key);
  DownloadDay& day = entry->second;
  if (added) {
    day.time = time;
    return &day;
  }
  if (!day.intraday && day.time != time) {
    day.intraday = true;
    state.not_daily_rows += static_cast<uint32_t>(day.stored.size());
    state.dropped.insert(state.dropped.end(), day.stored.begin(), day.stored.end());
    day.stored.clear();
  }
  if (day.intraday) daily = false;
  return daily ? &day : nullptr;
}

// The numbers of a row: false when one is missing or unreadable.
bool row_numbers(const DownloadLayout& layout, const FieldText* fields,
                 DownloadRowColumns& numbers) {
  // The close is read first because open, high and low fall back to it. A file of dates and closes
  // alone gives records with four equal prices. header_with guarantees that the close column
  // exists.
  const FieldText& close = fields[layout.field(DownloadColumn::close)];
  return !is_missing_field(close) &&
         read_download_number(close, layout.decimal_comma, numbers.close) &&
         row_number(layout, fields, DownloadColumn::open, numbers.close, numbers.open) &&
         row_number(layout, fields, DownloadColumn::high, numbers.close, numbers.high) &&
         row_number(layout, fields, DownloadColumn::low, numbers.close, numbers.low) &&
         row_number(layout, fields, DownloadColumn::volume, 0, numbers.volume);
}

// The record of a row whose symbol and numbers were read: dated, checked
// and kept.  fields is nullptr for a layout without a time column.
int store_row(CaptureRun& run, DownloadState& state, const FieldText* fields,
              const DateParts& parts, const DownloadRowColumns& numbers) {
  QuoteRecord& quote = run.quote_table[run.quote_count];
  uint32_t date = 0;
  if (!row_date(run, state, parts, date)) {
    ++state.unreadable_rows;
    return 1;
  }
  quote.date = date;
  quote.high = numbers.high;
  quote.low = numbers.low;
  quote.close = numbers.close;
  quote.open = numbers.open;
  quote.volume = numbers.volume;
  bool daily = true;
  DownloadDay* day = daily_row_day(state, fields, quote, daily);
  if (!daily) {
    ++state.not_daily_rows;
    return 1;
  }
  if (!accept_quote(run, quote)) {
    ++state.price_rows;
    return 1;
  }
  const uint32_t index = run.quote_count++;
  if (parts.form == DateForm::slashed && !state.day_first)
    state.month_first.push_back({index, parts.year, parts.first, parts.second});
  if (day) day->stored.push_back(index);
  return 1;
}

// A row read here and now.
int read_download_row(CaptureRun& run, DownloadState& state, const char* line, int length) {
  if (run.line_is_piece || run.line_holds_nul) {
    // A line longer than any row, or one holding a NUL byte: counted once.
    if (!run.line_continues) ++state.malformed_rows;
    return 1;
  }
  const int row = row_length(line, length);
  if (is_blank_row(line, row)) return 1;
  const DownloadLayout& layout = state.layout;

  FieldText fields[kMaxRowFields];
  const int count = split_row(line, row, layout.separator, fields);
  DownloadLayout next;
  if (count != layout.field_count) {
    // A header again (files joined one after the other) sets new columns.
    if (read_download_header(line, row, next))
      state.layout = next;
    else
      ++state.malformed_rows;
    return 1;
  }
  const FieldText& date_field = fields[layout.field(DownloadColumn::date)];
  const DateParts parts = read_download_date(date_field);
  if (parts.form == DateForm::none) {
    if (read_download_header(line, row, next))
      state.layout = next;
    else
      ++state.unreadable_rows;
    return 1;
  }
  const int period = layout.field(DownloadColumn::period);
  if (period >= 0 && !is_daily_period(fields[period])) {
    ++state.not_daily_rows;
    return 1;
  }

  QuoteRecord& quote = run.quote_table[run.quote_count];
  const int symbol_at = layout.field(DownloadColumn::symbol);
  if (!row_symbol(run, state, symbol_at >= 0 ? &fields[symbol_at] : nullptr, quote)) return 1;
  DownloadRowColumns numbers;
  if (!row_numbers(layout, fields, numbers)) {
    ++state.unreadable_rows;
    return 1;
  }
  return store_row(run, state, fields, parts, numbers);
}

}  // namespace

void file_name_symbol(const char* path, char* symbol, int size) {
  const char* base = std::strrchr(path, '/');
  base = base ? base + 1 : path;
  int length = 0;
  while (base[length] != '\0' && base[length] != '.' && length < size - 1) {
    symbol[length] = upper_ascii(base[length]);
    ++length;
  }
  symbol[length] = '\0';
}

bool read_download_header(const char* line, int length, DownloadLayout& layout) {
  FieldText fields[kMaxRowFields];
  for (char separator : kSeparators) {
    // Skips the splitting when the separator does not occur; such a line would be a single field,
    // and a header needs two.
    if (!std::memchr(line, separator, static_cast<size_t>(length))) continue;
    const int count = split_row(line, length, separator, fields);
    if (count >= 2 && header_with(fields, count, separator, layout)) return true;
  }
  return false;
}

namespace {

// A header line of the kind asked for (MetaStock ASCII tags, or named
// columns) starts a file of that service.
int take_download_header(CaptureRun& run, char* line, int length, bool tagged) {
  if (run.line_is_piece || run.line_holds_nul) return 0;
  DownloadLayout layout;
  if (!read_download_header(line, row_length(line, length), layout) || layout.tagged != tagged)
    return 0;
  start_file(run, layout);
  return 1;
}

int recognise_csv_header(CaptureRun& run, char* line, int length, QuoteRecord&) {
  return take_download_header(run, line, length, false);
}

int recognise_metastock_ascii_header(CaptureRun& run, char* line, int length, QuoteRecord&) {
  return take_download_header(run, line, length, true);
}

// The rows of each block are read with the columns the scan has when the
// block is handed on; a row that finds other columns is read anew.
std::unique_ptr<LinesAhead> read_download_rows_ahead(CaptureRun& run, TextReader& capture,
                                                     unsigned workers) {
  return std::make_unique<ColumnsAhead<DownloadRowColumns, &CaptureRun::download_row_ahead>>(
      capture, workers, kCaptureLineSize - 1, [&run] {
        return [layout = run.services.of<DownloadState>().layout](const char* line, int bytes,
                                                                  DownloadRowColumns& columns) {
          return read_download_columns(layout, line, bytes, columns);
        };
      });
}

}  // namespace

int parse_download_row(CaptureRun& run, char* line, int length, QuoteRecord&) {
  DownloadState& state = run.services.of<DownloadState>();
  // A row read ahead with the columns of now, whose fields all read, goes
  // straight to its symbol and date.
  if (const DownloadRowColumns* ahead = run.download_row_ahead;
      ahead && !run.line_is_piece && !run.line_holds_nul && ahead->layout == state.layout) {
    QuoteRecord& quote = run.quote_table[run.quote_count];
    if (!row_symbol(run, state, ahead->has_symbol ? &ahead->symbol : nullptr, quote)) return 1;
    return store_row(run, state, nullptr, ahead->parts, *ahead);
  }
  return read_download_row(run, state, line, length);
}

bool read_download_columns(const DownloadLayout& layout, const char* line, int length,
                           DownloadRowColumns& columns) {
  // Rows with a time column are read by the scan: their day decides.
  if (layout.field_count == 0 || layout.field(DownloadColumn::time) >= 0) return false;
  const int row = row_length(line, length);
  FieldText fields[kMaxRowFields];
  if (split_row(line, row, layout.separator, fields) != layout.field_count) return false;
  columns.parts = read_download_date(fields[layout.field(DownloadColumn::date)]);
  if (columns.parts.form == DateForm::none) return false;
  const int period = layout.field(DownloadColumn::period);
  if (period >= 0 && !is_daily_period(fields[period])) return false;
  if (!row_numbers(layout, fields, columns)) return false;
  const int symbol = layout.field(DownloadColumn::symbol);
  columns.has_symbol = symbol >= 0;
  // The symbol still points into the line, so that text has to outlive the columns. The layout is
  // stored with them for the comparison in parse_download_row.
  if (columns.has_symbol) columns.symbol = fields[symbol];
  columns.layout = layout;
  return true;
}

void finish_download_file(CaptureRun& run, const char* shown_name) {
  DownloadState& state = run.services.of<DownloadState>();
  if (!state.dropped.empty()) {
    std::sort(state.dropped.begin(), state.dropped.end());
    auto next_dropped = state.dropped.begin();
    uint32_t kept = state.file_first;
    for (uint32_t i = state.file_first; i < run.quote_count; ++i) {
      while (next_dropped != state.dropped.end() && *next_dropped < i) ++next_dropped;
      if (next_dropped != state.dropped.end() && *next_dropped == i) continue;
      if (kept != i) run.quote_table[kept] = run.quote_table[i];
      ++kept;
    }
    run.quote_count = kept;
  }
  const struct {
    uint32_t rows;
    const char* message;
  } told[] = {
      {state.unreadable_rows, kUnreadableRows},
      {state.malformed_rows, kMalformedRows},
      {state.not_daily_rows, kNotDailyRows},
      {state.price_rows, kPriceRows},
  };
  for (const auto& count : told)
    if (count.rows != 0) run.console.print(count.message, count.rows, shown_name);
  const DownloadLayout layout = state.layout;
  state = DownloadState{};
  state.layout = layout;
}

const CaptureServiceEntry kCsvService = {
    .name = "CSV",
    .recognition = Recognition::last,
    .recognise = recognise_csv_header,
    .parse = parse_download_row,
    .parse_declined = nullptr,
    .state = &kServiceStateOf<DownloadState>,
    .finish_file = finish_download_file,
    .read_ahead = read_download_rows_ahead,
};

const CaptureServiceEntry kMetastockAsciiService = {
    .name = "METASTOCK ASCII",
    .recognition = Recognition::last,
    .recognise = recognise_metastock_ascii_header,
    .parse = parse_download_row,
    .parse_declined = nullptr,
    .state = &kServiceStateOf<DownloadState>,  // the same as CSV's
    .finish_file = finish_download_file,
    .read_ahead = read_download_rows_ahead,
};
