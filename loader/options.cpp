#include "loader/options.h"

#include <cctype>
#include <cstring>

#include "loader/loader_messages.h"

namespace {

constexpr short kMaxOptionValue = 32767;

struct OptionContext {
  LoaderRun& run;
  int argc;
  char** argv;
  int at;  // index of the option; handlers move it past what they take
  OptionStop stop = OptionStop::none;
};

// The argument after the ones taken so far, or nullptr at the end.
const char* take_argument(OptionContext& ctx) {
  if (ctx.at + 1 >= ctx.argc) return nullptr;
  return ctx.argv[++ctx.at];
}

// A count of 1 to 32767 from the next argument; otherwise the message
// (with the option's letter) and the fallback.
short take_count(OptionContext& ctx, char letter, const char* message, short fallback) {
  const char* text = take_argument(ctx);
  long value = text ? option_number(text) : 0;
  if (value < 1 || value > kMaxOptionValue) {
    ctx.run.console.print(message, letter);
    return fallback;
  }
  return static_cast<short>(value);
}

// A text setting from the next argument.  A text longer than the setting
// is refused: cutting it would name another file or directory.
void take_text(OptionContext& ctx, char* target, int size, const char* what) {
  const char* text = take_argument(ctx);
  if (!text) return;
  if (std::strlen(text) > static_cast<size_t>(size - 1)) {
    ctx.run.console.print(kOptionTooLong, what, size - 1, text);
    ctx.stop = OptionStop::refused;
    return;
  }
  set_text_setting(target, size, text);
}

void set_debug(OptionContext& ctx) {
  ctx.run.debug = true;
  ctx.run.console.print(kDebugFlagSet);
}

void ascii_name(OptionContext& ctx) {
  Settings& s = ctx.run.settings;
  const int before = ctx.at;
  take_text(ctx, s.ASCII_OUTPUT_FILE, kFileNameSize, kAsciiFileNameShown);
  if (ctx.at != before && ctx.stop == OptionStop::none) s.SAVE_ASCII_OUTPUT = 1;
}

void append_ascii_name(OptionContext& ctx) {
  ctx.run.settings.APPEND_ASCII_OUTPUT = 1;
  ascii_name(ctx);
}

void column(OptionContext& ctx) {
  ctx.run.column_number = take_count(ctx, 'c', kBadLayoutValue, 0);
  if (const char* symbol = take_argument(ctx)) ctx.run.column_symbol = symbol;
}

void change_pctg(OptionContext& ctx) {
  ctx.run.settings.AVERAGE_CHANGE_PCTG = take_count(ctx, 'C', kBadCountValue, 50);
}

void directory(OptionContext& ctx) {
  take_text(ctx, ctx.run.settings.MSP_DATA_DIR[0], kDirectorySlotSize, kDataDirectoryShown);
}

void layout(OptionContext& ctx) {
  ctx.run.settings.ASCII_OUTPUT_FORMAT = take_count(ctx, 'f', kBadLayoutValue, 0);
}

void usage(OptionContext& ctx) { ctx.stop = OptionStop::usage; }

// Volumes are kept undivided only on a run that re-verifies the files,
// and only when that was already set when -H is read.
void divide_volume(OptionContext& ctx) {
  if (ctx.run.settings.VERIFY_MSP_FILES == 1) ctx.run.divide_volume = true;
}

void layout_nine(OptionContext& ctx) {
  ctx.run.settings.ASCII_OUTPUT_FORMAT = 9;
  ctx.run.settings.SAVE_ASCII_OUTPUT = 1;
}

void volume_days(OptionContext& ctx) {
  ctx.run.settings.AVERAGE_VOLUME_DAYS = take_count(ctx, 'N', kBadCountValue, 50);
}

void list_directory(OptionContext& ctx) {
  ctx.run.settings.PRINT_DIRECTORY = 1;
  ctx.stop = OptionStop::list_directory;
}

void reports_only(OptionContext& ctx) {
  ctx.run.settings.ONLY_CREATE_RPTS = 1;
  ctx.run.run_result = 0;
}

void skip_missing(OptionContext& ctx) { ctx.run.settings.SKIP_MISSING_SYMBOLS = 1; }
void prompt_missing(OptionContext& ctx) { ctx.run.settings.SKIP_MISSING_SYMBOLS = 0; }
void verify(OptionContext& ctx) { ctx.run.settings.VERIFY_MSP_FILES = 1; }

struct OptionRow {
  char letter;  // letters are case-sensitive
  void (*apply)(OptionContext&);
};

// clang-format off
constexpr OptionRow kOptions[] = {
    {'!', set_debug},
    {'a', ascii_name},         // name
    {'A', append_ascii_name},  // name; append even without one
    {'c', column},             // value, then a symbol if one follows
    {'C', change_pctg},        // value
    {'d', directory},          // path
    {'f', layout},             // value
    {'h', usage},
    {'H', divide_volume},
    {'I', layout_nine},
    {'N', volume_days},        // value
    {'p', list_directory},     // options after it are not read
    {'r', reports_only},
    {'s', skip_missing},
    {'S', prompt_missing},
    {'v', verify},
};
// clang-format on

// Long options: each ends the option pass, as -p does, and the run does
// what it names with the settings made so far (zan.cnf, then the options
// before it).
struct LongOptionRow {
  const char* name;
  OptionStop stop;
  const char* value;  // what the argument after it names, for the message
};

constexpr LongOptionRow kLongOptions[] = {
    {"--export", OptionStop::export_interchange, "FILE"},  // - is standard output
    {"--export-csv", OptionStop::export_csv, "DIR"},
};

const LongOptionRow* find_long_option(const char* argument) {
  for (const LongOptionRow& row : kLongOptions)
    if (std::strcmp(row.name, argument) == 0) return &row;
  return nullptr;
}

OptionPass apply_long_option(LoaderRun& run, int argc, char** argv, int at) {
  const LongOptionRow* row = find_long_option(argv[at]);
  if (!row) {
    run.console.print(kUnknownOption, argv[at]);
    return {OptionStop::usage, at + 1};
  }
  if (at + 1 >= argc || argv[at + 1][0] == '\0') {
    run.console.print(kOptionNeedsValue, row->name, row->value);
    return {OptionStop::refused, at + 1};
  }
  return {row->stop, at + 2, argv[at + 1]};
}

const OptionRow* find_option(char letter) {
  for (const OptionRow& row : kOptions)
    if (row.letter == letter) return &row;
  return nullptr;
}

}  // namespace

long option_number(const char* text) {
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    if (value < 1000000) value = value * 10 + (*text - '0');  // beyond any valid value
  }
  return negative ? -value : value;
}

OptionPass apply_options(LoaderRun& run, int argc, char** argv) {
  for (int at = 1; at < argc; ++at) {
    const char* argument = argv[at];
    if (argument[0] != '-') return {OptionStop::none, at};
    if (argument[1] == '-' && argument[2] != '\0') return apply_long_option(run, argc, argv, at);
    const char letter = argument[1];
    const OptionRow* row = letter ? find_option(letter) : nullptr;
    if (!row) {
      run.console.print(kUnknownFlag, letter ? letter : ' ');
      return {OptionStop::usage, at + 1};
    }
    OptionContext ctx{run, argc, argv, at};
    row->apply(ctx);
    at = ctx.at;
    if (ctx.stop != OptionStop::none) return {ctx.stop, at + 1};
  }
  return {OptionStop::none, argc};
}
