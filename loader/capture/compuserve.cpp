#include "loader/capture/compuserve.h"

#include <cstring>

#include "io/symbol_field.h"
#include "loader/capture/capture.h"
#include "loader/capture/capture_messages.h"
#include "loader/text/field_scan.h"
#include "loader/text/quote_date.h"
#include "platform/ascii.h"

namespace {

constexpr int kMinimumLength = 10;  // newline included

// QQUOTE/BASICQUOTE.
constexpr const char* kQuickQuoteHeading = "Quick Quote QQUOTE";
constexpr const char* kBasicQuoteHeading = "Basic Quote BASICQUOTE";
constexpr const char* kIssuePrefix = "Issue: ";
constexpr const char* kNotFound = " not found.";
constexpr const char* kAnswerHeading =
    "Name                       Volume    Hi/Ask   Low/Bid     Last  Change Update\n";
constexpr const char* kDashes = "-------";
constexpr int kQquoteNumbersColumn = 27;
constexpr int kQquoteUpdateColumn = 71;
// A heading moves progress to 1, an issue line with a symbol to 2, and the end of the list back to
// 1, where another issue line can follow without a new heading.
constexpr int kBeforeHeading = 0;
constexpr int kAwaitingIssues = 1;
constexpr int kInAnswers = 2;

// CIM.
constexpr const char* kCimHeading =
    " Ticker   Volume      High       Low      Last     Change    Update";
// Columns count from 0, so the ticker fills columns 1 to 8 and the numbers start right behind it.
constexpr int kCimTickerColumn = 1;
constexpr int kCimTickerWidth = 8;
constexpr int kCimNumbersColumn = 9;
constexpr int kCimUpdateColumn = 61;

constexpr char kBackspace = 8;

bool is_blank(char ch) { return ch == ' ' || ch == '\t'; }

// The list has moved on: with no entry left to wait for, the next answer
// needs a new "Issue:" line.
void move_to_next_issue(QquoteState& state) {
  // The return value is no use here: for "IBM,GM" it is already false when GM becomes current,
  // though GM still awaits its answer. An empty symbol is what marks the end.
  next_issue_symbol(state);
  if (state.symbol[0] == '\0') state.progress = kAwaitingIssues;
}

// "%d/%d" at the update column, or a time "%d:%d" that stands for the day
// of the last dated line.  False when neither gives a month and day.
bool read_update_date(QquoteState& state, const char* update, int& month, int& day) {
  FieldScanner date(update);
  if (date.integer(month) && date.literal("/") && date.integer(day)) return true;
  // The time needs a scanner of its own, starting again at the column: on "10:42" the first one
  // has already taken the 10 before it missed the slash.
  FieldScanner time(update);
  int hour = 0, minute = 0;
  if (time.integer(hour) && time.literal(":") && time.integer(minute)) {
    month = state.last_month;
    day = state.last_day;
    return true;
  }
  return false;
}

// A QQUOTE answer line for the current symbol; true when it read.
bool read_qquote_quote(CaptureRun& run, const char* line, int length) {
  QquoteState& state = run.services.of<QquoteState>();
  if (!quote_table_has_room(run)) return false;
  float values[5];
  if (scan_numbers(text_at_column(line, length, kQquoteNumbersColumn), values, 5) < 5) return false;
  int month = 0, day = 0;
  if (!read_update_date(state, text_at_column(line, length, kQquoteUpdateColumn), month, day)) {
    return false;
  }
  uint32_t date = 0;
  int year = year_of_month(run.current_year, run.current_month, month);
  if (!stored_quote_date(year, month, day, date)) return false;

  QuoteRecord& quote = run.quote_table[run.quote_count];
  quote.volume = values[0];
  quote.high = values[1];
  quote.low = values[2];
  quote.close = values[3];  // values[4], the change, is not kept
  quote.open = quote.close;
  quote.date = date;
  run.current_quote_date = date;
  state.last_month = month;
  state.last_day = day;
  copy_symbol(quote.symbol, sizeof quote.symbol, state.symbol);
  if (accept_quote(run, quote)) ++run.quote_count;
  return true;
}

}  // namespace

// Works like an editor replaying keystrokes: "IBX\bM,\bGM" gives IBM, then GM, as the second
// backspace finds nothing to delete. Characters that don't fit the symbol are skipped up to the
// separator, so an overlong entry cannot spill into the next one.
bool next_issue_symbol(QquoteState& state) {
  const char* list = state.issue_list;
  int list_length = static_cast<int>(strnlen(list, sizeof state.issue_list));
  // Clamping the position keeps a used-up list at its end, where each further call yields an empty
  // symbol.
  int at = state.position < list_length ? state.position : list_length;
  int size = 0;
  while (at < list_length) {
    char ch = list[at++];
    if (ch == '\n' || ch == ',') break;
    if (ch == kBackspace) {
      if (size > 0) --size;
    } else if (size < static_cast<int>(sizeof state.symbol) - 1) {
      state.symbol[size++] = ch;
    }
  }
  state.symbol[size] = '\0';
  state.position = at;

  int first = 0;
  while (is_blank(state.symbol[first])) ++first;
  // The regions overlap, hence memmove; the extra 1 carries the terminating NUL along.
  if (first > 0) std::memmove(state.symbol, state.symbol + first, size - first + 1);
  trim_trailing_blanks(state.symbol);
  return at < list_length;
}

int parse_qquote_line(CaptureRun& run, char* line, int length, QuoteRecord&) {
  QquoteState& state = run.services.of<QquoteState>();
  if (length < kMinimumLength) return 0;

  if (starts_with(line, kQuickQuoteHeading) || starts_with(line, kBasicQuoteHeading)) {
    state.progress = kAwaitingIssues;
    read_current_date(run);
    return 1;
  }
  if (state.progress == kBeforeHeading) return 0;

  if (state.progress == kAwaitingIssues) {
    if (!starts_with(line, kIssuePrefix)) return 0;
    copy_symbol(state.issue_list, sizeof state.issue_list, line + std::strlen(kIssuePrefix));
    upper_case(state.issue_list);
    state.position = 0;
    next_issue_symbol(state);
    if (state.symbol[0] == '\0') return 0;
    state.progress = kInAnswers;
    return 1;
  }

  int symbol_length = static_cast<int>(std::strlen(state.symbol));
  if (std::strncmp(text_at_column(line, length, symbol_length), kNotFound,
                   std::strlen(kNotFound)) == 0) {
    if (std::strncmp(line, state.symbol, symbol_length) != 0) {
      run.console.print(kQquoteOutOfSync, line);
    } else {
      move_to_next_issue(state);
    }
    return 1;
  }
  if (starts_with(line, kAnswerHeading) || starts_with(line, kDashes)) return 1;

  bool read = read_qquote_quote(run, line, length);
  // Read or not, this answer belonged to the current symbol.
  move_to_next_issue(state);
  return read ? 1 : 0;
}

int parse_cim_line(CaptureRun& run, char* line, int length, QuoteRecord&) {
  if (length < kMinimumLength) return 0;
  CimState& cim = run.services.of<CimState>();
  if (starts_with(line, kCimHeading)) {
    cim.table_started = true;
    read_current_date(run);
    return 1;
  }
  if (!cim.table_started) return 0;

  char ticker[kCimTickerWidth + 1] = {};
  const char* ticker_field = text_at_column(line, length, kCimTickerColumn);
  std::strncpy(ticker, ticker_field, kCimTickerWidth);
  ticker[strcspn(ticker, "\n")] = '\0';
  trim_trailing_blanks(ticker);
  if (ticker[0] == '\0') return 0;
  if (!quote_table_has_room(run)) return 0;

  float values[4];
  if (scan_numbers(text_at_column(line, length, kCimNumbersColumn), values, 4) < 4) return 0;
  FieldScanner update(text_at_column(line, length, kCimUpdateColumn));
  int month = 0, day = 0;
  if (!update.integer(month) || !update.literal("/") || !update.integer(day)) return 0;
  uint32_t date = 0;
  if (!stored_quote_date(year_of_month(run.current_year, run.current_month, month), month, day,
                         date)) {
    return 0;
  }

  QuoteRecord& quote = run.quote_table[run.quote_count];
  quote.volume = values[0];
  quote.high = values[1];
  quote.low = values[2];
  quote.close = values[3];
  quote.open = quote.close;
  quote.date = date;
  run.current_quote_date = date;
  copy_symbol(quote.symbol, sizeof quote.symbol, ticker);
  if (!accept_quote(run, quote)) return 0;
  ++run.quote_count;
  return 1;
}

const CaptureServiceEntry kQquoteService = {
    .name = "CIS QQUOTES/BASICQUOTES",
    .recognition = Recognition::later,
    .recognise = parse_qquote_line,
    .parse = parse_qquote_line,
    .parse_declined = nullptr,
    .state = &kServiceStateOf<QquoteState>,
};

const CaptureServiceEntry kCimService = {
    .name = "CIM QUOTES",
    .recognition = Recognition::later,
    .recognise = parse_cim_line,
    .parse = parse_cim_line,
    .parse_declined = nullptr,
    .state = &kServiceStateOf<CimState>,
};
