#include "loader/export/database_export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "interchange/layouts.h"
#include "loader/capture/capture.h"
#include "loader/capture/work_crew.h"
#include "loader/export/csv_number.h"
#include "loader/export/export_messages.h"
#include "loader/interchange/interchange_writer.h"
#include "loader/text/quote_date.h"
#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/output_file.h"
#include "platform/text_file.h"

namespace {

constexpr const char* kCsvHeader = "Date,Open,High,Low,Close,Volume,OpenInt";
constexpr const char* kSymbolColumn = ",Symbol";
constexpr const char* kCsvExtension = ".csv";
constexpr const char* kStandardOutput = "-";

// A security's price records that have a calendar date, in the order read.
struct ExportedSecurity {
  char symbol[9] = {};
  std::vector<PriceRecord> days;
  bool in_date_order = true;
};

// The price records of all securities.
size_t day_count(const std::vector<ExportedSecurity>& exported) {
  size_t days = 0;
  for (const ExportedSecurity& security : exported) days += security.days.size();
  return days;
}

// Records are read from the store this many at a time beyond those a
// security's file counts.
constexpr int32_t kReadBatch = 4096;
// The texts are made by several threads, a batch of securities at a
// time, unless there are few records.
constexpr size_t kBatchDays = 1 << 17;
constexpr size_t kParallelMinimum = 1 << 15;
constexpr unsigned kMostWorkers = 8;
// Room kept for a line of text: most are far shorter than the longest.
constexpr size_t kLineGuess = 64;

// The date of a price record as the capture import holds it (packed BCD)
// when it is a calendar date (YYMMDD, years from 1900); false otherwise.
bool calendar_date_of(const PriceRecord& price, uint32_t& date) {
  const long yymmdd = std::lround(static_cast<double>(price.date));
  return yymmdd > 0 && static_cast<double>(yymmdd) == static_cast<double>(price.date) &&
         calendar_quote_date(static_cast<int>(yymmdd / 10000) + 1900,
                             static_cast<int>(yymmdd / 100 % 100), static_cast<int>(yymmdd % 100),
                             date);
}

// Every record of an open security, from its first on, into days, less
// those without a calendar date: their number.  Calendar dates order as
// their YYMMDD numbers do.
uint32_t read_dated_records(DataStoreOps& ops, FileHandle* file, int32_t counted,
                            ExportedSecurity& read) {
  std::vector<PriceRecord>& days = read.days;
  if (ops.seek_price(file, 0, kSeekStart) != 0) return 0;
  // Room for one more than asked for: fewer read is the end, or a read
  // that failed (told).
  int32_t room = std::max(counted, 0) + 1;
  for (;;) {
    const size_t at = days.size();
    days.resize(at + static_cast<size_t>(room));
    const int32_t count = ops.read_prices(file, days.data() + at, room);
    days.resize(at + static_cast<size_t>(std::max(count, 0)));
    if (count < room) break;
    room = kReadBatch;
  }
  uint32_t undated = 0;
  size_t kept = 0;
  for (size_t i = 0; i < days.size(); ++i) {
    uint32_t date = 0;
    if (!calendar_date_of(days[i], date)) {
      ++undated;
      continue;
    }
    if (kept > 0 && days[i].date < days[kept - 1].date) read.in_date_order = false;
    days[kept++] = days[i];
  }
  days.resize(kept);
  return undated;
}

void tell_system_error(Console& console, const char* what, const std::string& name, int error) {
  console.flush();
  std::fprintf(stderr, kExportSystemError, what, name.c_str(), file_error_text(error));
  std::fflush(stderr);
}

// Every price record of every security of the first data directory, the
// securities in the order of their symbols (those of one symbol in the
// order of the directory); the number of securities read, or -1 (told)
// when there is no data base.
long read_data_base(const Settings& settings, DataStoreOps& ops, Console& console,
                    std::vector<ExportedSecurity>& exported) {
  const char* path = settings.MSP_DATA_DIR[0];
  if (path[0] == '\0') {
    console.print(kNoDirectory);
    return -1;
  }
  MasterHandle* master = ops.open_master(path);
  if (!master) {
    console.print(kNoDataBase, path);
    return -1;
  }
  // Every record of each file is read: the store may read it whole as it
  // opens it.
  ops.read_whole_files(true);
  long securities = 0;
  SecurityRecord walked;
  while (ops.next_security(master, walked)) {
    FileHandle* file = ops.open_security(master, walked.symbol, walked.master_offset);
    if (!file) continue;  // its store has told why
    SecurityRecord security;
    ops.get_security(file, security);
    ++securities;
    ExportedSecurity& read = exported.emplace_back();
    std::memcpy(read.symbol, security.symbol, sizeof read.symbol - 1);
    const uint32_t undated = read_dated_records(ops, file, security.last_record - 1, read);
    ops.close_security(file);
    if (undated != 0) console.print(kNoCalendarDate, undated, security.symbol);
  }
  ops.close_master(master);
  std::stable_sort(exported.begin(), exported.end(),
                   [](const ExportedSecurity& a, const ExportedSecurity& b) {
                     return std::strcmp(a.symbol, b.symbol) < 0;
                   });
  // The records of one symbol are exported as the first security's, in
  // date order, those of one date in the order read.
  for (size_t first = 0; first < exported.size();) {
    ExportedSecurity& whole = exported[first];
    size_t next = first + 1;
    for (; next < exported.size() && std::strcmp(exported[next].symbol, whole.symbol) == 0;
         ++next) {
      whole.days.insert(whole.days.end(), exported[next].days.begin(), exported[next].days.end());
      exported[next].days = {};
      whole.in_date_order = false;
    }
    if (!whole.in_date_order)
      std::stable_sort(whole.days.begin(), whole.days.end(),
                       [](const PriceRecord& a, const PriceRecord& b) { return a.date < b.date; });
    first = next;
  }
  return securities;
}

// The texts of the securities that have price records, one by one in
// their order: `format` makes them on the threads of a crew, a batch at
// a time, while the caller takes those of the batch before.
class SecurityTexts {
 public:
  using Format = std::function<void(const ExportedSecurity&, std::string&)>;

  SecurityTexts(const std::vector<ExportedSecurity>& exported, Format format)
      : format_(std::move(format)), crew_(threads_for(exported)) {
    for (const ExportedSecurity& security : exported)
      if (!security.days.empty()) order_.push_back(&security);
    if (order_.empty()) return;
    begin(batches_[0], 0);
    crew_.finish();
    if (batches_[0].last < order_.size()) begin(batches_[1], batches_[0].last);
  }
  SecurityTexts(const SecurityTexts&) = delete;
  SecurityTexts& operator=(const SecurityTexts&) = delete;
  ~SecurityTexts() { crew_.finish(); }

  // The next security, its text made; nullptr after the last.
  const ExportedSecurity* next() {
    if (taken_ == order_.size()) return nullptr;
    if (taken_ == batches_[current_].last) {
      // The batch after, made meanwhile; then the one after that begun.
      crew_.finish();
      current_ ^= 1;
      if (batches_[current_].last < order_.size())
        begin(batches_[current_ ^ 1], batches_[current_].last);
    }
    const Batch& batch = batches_[current_];
    text_ = &batch.texts[taken_ - batch.first];
    return order_[taken_++];
  }
  const std::string& text() const { return *text_; }

 private:
  // A batch: the texts of order_[first, last).
  struct Batch {
    size_t first = 0, last = 0;
    std::vector<std::string> texts;
  };

  static unsigned threads_for(const std::vector<ExportedSecurity>& exported) {
    return day_count(exported) >= kParallelMinimum ? WorkCrew::threads_to_use(1, kMostWorkers) : 0;
  }

  // Starts making the texts of the securities from first on, at least one
  // and at most kBatchDays records unless one security has more.
  void begin(Batch& batch, size_t first) {
    size_t last = first, days = 0;
    while (last < order_.size() &&
           (last == first || days + order_[last]->days.size() <= kBatchDays))
      days += order_[last++]->days.size();
    batch.first = first;
    batch.last = last;
    if (batch.texts.size() < last - first) batch.texts.resize(last - first);
    crew_.start(last - first, [this, &batch](size_t part) {
      std::string& text = batch.texts[part];
      text.clear();
      format_(*order_[batch.first + part], text);
    });
  }

  std::vector<const ExportedSecurity*> order_;
  Format format_;
  Batch batches_[2];
  int current_ = 0;   // the batch being taken
  size_t taken_ = 0;  // of order_
  const std::string* text_ = nullptr;
  WorkCrew crew_;  // last: its threads end before what they use goes
};

// A layout the export writes: one that the update reads back as written.
bool exported_layout(int number) { return layout_writable(number) && layout_readable(number); }

// Those layouts as a list ("0, 1, 2, 3 and 9").
std::string exported_layout_list() {
  std::vector<int> numbers;
  for (const InterchangeLayout& layout : interchange_layouts())
    if (exported_layout(layout.number)) numbers.push_back(layout.number);
  std::string list;
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) list += i + 1 == numbers.size() ? " and " : ", ";
    list += std::to_string(numbers[i]);
  }
  return list;
}

QuoteRecord quote_of(const char* symbol, const PriceRecord& price) {
  QuoteRecord quote{};
  std::memcpy(quote.symbol, symbol, sizeof quote.symbol);
  uint32_t date = 0;
  calendar_date_of(price, date);
  quote.date = date;
  quote.high = price.high;
  quote.low = price.low;
  quote.close = price.close;
  quote.open = price.open;
  quote.volume = price.volume;
  return quote;
}

// A stream onto a new file that takes the name path only when
// file.commit() succeeds: no reader sees half an export, a failed one
// leaves the old file, and no link or FIFO in its place is written
// through.  nullptr (errno set) when it cannot be made.
std::FILE* open_output_file(ReplacementFile& file, const std::string& path) {
  if (!file.open(path, true)) return nullptr;
  int fd = ::dup(file.fd());  // the stream closes its own descriptor
  std::FILE* out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (!out) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    file.abandon();
    errno = error;
  }
  return out;
}

bool write_all(std::FILE* out, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

// Symbols whose text a file name holds as the CSV service reads it back.
bool carried_character(unsigned char ch) {
  if (ch < 0x20 || ch >= 0x7F) return false;
  if (ch >= 'a' && ch <= 'z') return false;
  // strchr would also match the terminating zero, but the range test above has already refused it.
  // A slash would split the path, and "~" is kept for the names safe_file_name makes.
  return std::strchr("/. \"\\~", ch) == nullptr;
}

// A file name for a symbol that cannot name its file: its letters, digits,
// "-" and "_", every other character as "_", and "~" with a number that no
// other file of the export uses (no carried symbol holds "~").
std::string safe_file_name(const char* symbol, int number) {
  std::string name;
  for (const char* p = symbol; *p; ++p) {
    const unsigned char ch = static_cast<unsigned char>(*p);
    const bool plain = is_letter(ch) || is_digit(ch) || ch == '-' || ch == '_';
    name.push_back(plain ? static_cast<char>(ch) : '_');
  }
  return name + "~" + std::to_string(number);
}

// A field of the Symbol column: quoted when it holds a separator.
std::string csv_symbol_field(const char* symbol) {
  // A leading space is quoted too, so that it is seen as part of the symbol. Quotes inside are
  // doubled below: A"B becomes "A""B".
  if (!std::strpbrk(symbol, ",\"") && symbol[0] != ' ') return symbol;
  std::string field = "\"";
  for (const char* p = symbol; *p; ++p) {
    if (*p == '"') field.push_back('"');
    field.push_back(*p);
  }
  return field + "\"";
}

// Two decimal digits of a number below 100.
char* put_two_digits(char* out, int number) {
  *out++ = static_cast<char>('0' + number / 10);
  *out++ = static_cast<char>('0' + number % 10);
  return out;
}

// The longest line of a CSV file: the date, six numbers and a Symbol
// field of 8 characters, each a quote written twice and the field quoted.
constexpr size_t kCsvLineMax = 10 + 6 * (1 + kCsvNumberMax) + 1 + 2 * 8 + 2 + 1;

// One price record as a line of its CSV file, at most kCsvLineMax bytes:
// the date as YYYY-MM-DD (a calendar date, years 1900 to 2099), the
// numbers, the Symbol field when there is one.
char* put_csv_day(char* out, const PriceRecord& price, const std::string& symbol_field) {
  const long yymmdd = std::lround(static_cast<double>(price.date));
  const int year = static_cast<int>(yymmdd / 10000) + 1900;
  out = put_two_digits(out, year / 100);
  out = put_two_digits(out, year % 100);
  *out++ = '-';
  out = put_two_digits(out, static_cast<int>(yymmdd / 100 % 100));
  *out++ = '-';
  out = put_two_digits(out, static_cast<int>(yymmdd % 100));
  for (float value :
       {price.open, price.high, price.low, price.close, price.volume, price.open_interest}) {
    *out++ = ',';
    out = put_csv_number(out, value);
  }
  if (!symbol_field.empty()) {
    *out++ = ',';
    out = std::copy(symbol_field.begin(), symbol_field.end(), out);
  }
  *out++ = '\n';
  return out;
}

// A security's lines of the interchange file, which is DOS text: every
// line ends with CR LF.
void make_interchange_text(const ExportedSecurity& security, short layout, std::string& text) {
  text.reserve(security.days.size() * kLineGuess);
  for (const PriceRecord& price : security.days) {
    append_interchange_line(text, quote_of(security.symbol, price), layout);
    text.back() = '\r';
    text.push_back('\n');
  }
}

// A security's CSV file: the header, with a Symbol column when the file
// name cannot carry the symbol, and a line a record.
void make_csv_text(const ExportedSecurity& security, std::string& text) {
  const std::string symbol_field =
      file_name_carries(security.symbol) ? std::string() : csv_symbol_field(security.symbol);
  text = kCsvHeader;
  if (!symbol_field.empty()) text += kSymbolColumn;
  text.push_back('\n');
  text.reserve(text.size() + security.days.size() * kLineGuess);
  for (const PriceRecord& price : security.days) {
    char line[kCsvLineMax];
    text.append(line, put_csv_day(line, price, symbol_field));
  }
}

}  // namespace

bool file_name_carries(const char* symbol) {
  if (symbol[0] == '\0') return false;
  for (const char* p = symbol; *p; ++p)
    if (!carried_character(static_cast<unsigned char>(*p))) return false;
  return true;
}

int export_interchange(const Settings& settings, DataStoreOps& ops, const char* target,
                       Console& console) {
  const short layout = settings.ASCII_OUTPUT_FORMAT;
  if (!exported_layout(layout)) {
    console.print(kBadLayout, exported_layout_list().c_str(), layout);
    return 255;
  }
  std::vector<ExportedSecurity> exported;
  const long securities = read_data_base(settings, ops, console, exported);
  if (securities < 0) return 255;

  const bool to_standard_output = std::strcmp(target, kStandardOutput) == 0;
  ReplacementFile file;
  std::FILE* out = to_standard_output ? stdout : open_output_file(file, target);
  if (!out) {
    tell_system_error(console, kExportNotOpened, target, errno);
    return 255;
  }
  bool written = true;
  SecurityTexts texts(exported, [layout](const ExportedSecurity& security, std::string& text) {
    make_interchange_text(security, layout, text);
  });
  while (written && texts.next()) written = write_all(out, texts.text());
  written = std::fflush(out) == 0 && written;
  int error = errno;
  if (!to_standard_output) written = std::fclose(out) == 0 && written;
  if (!to_standard_output && written && !file.commit()) {
    written = false;
    error = errno;
  }
  if (!written) {
    tell_system_error(console, kExportNotWritten, target, error != 0 ? error : EIO);
    return 255;
  }
  console.print(kExported, day_count(exported), static_cast<size_t>(securities),
                to_standard_output ? kStandardOutputShown : target);
  console.flush();
  return 0;
}

int export_csv_files(const Settings& settings, DataStoreOps& ops, const char* directory,
                     Console& console) {
  std::vector<ExportedSecurity> exported;
  const long securities = read_data_base(settings, ops, console, exported);
  if (securities < 0) return 255;
  struct stat info {};
  if (stat(directory, &info) != 0 && mkdir(directory, 0777) != 0) {
    tell_system_error(console, kExportDirectoryNotMade, directory, errno);
    return 255;
  }
  int safe_names = 0;
  size_t files = 0;
  SecurityTexts texts(exported, make_csv_text);
  while (const ExportedSecurity* security = texts.next()) {
    const char* symbol = security->symbol;
    std::string base = symbol;
    std::string symbol_field;
    if (!file_name_carries(symbol)) {
      base = safe_file_name(symbol, ++safe_names);
      symbol_field = csv_symbol_field(symbol);
    }
    const std::string path = std::string(directory) + "/" + base + kCsvExtension;
    if (!symbol_field.empty()) console.print(kSafeName, symbol, path.c_str());

    // The file's text is made whole: it goes in one write, no stream.
    const std::string& text = texts.text();
    ReplacementFile file;
    if (!file.open(path, true)) {
      tell_system_error(console, kExportNotOpened, path, errno);
      return 255;
    }
    if (!file.write(text.data(), text.size()) || !file.commit()) {
      tell_system_error(console, kExportNotWritten, path, errno != 0 ? errno : EIO);
      return 255;
    }
    ++files;
  }
  console.print(kExported, day_count(exported), static_cast<size_t>(securities), directory);
  console.print(kFilesWritten, files);
  console.flush();
  return 0;
}
