#include "io/pro/pro_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "io/file_io.h"
#include "io/pro/pro_format.h"
#include "io/pro/pro_messages.h"
#include "io/symbol_field.h"
#include "platform/byte_order.h"
#include "platform/console.h"
#include "platform/fatal.h"
#include "platform/file_lookup.h"
#include "platform/output_file.h"
#include "platform/text_file.h"

namespace {

constexpr const char* kModule = "cpio";
constexpr const char* kExtension = ".PRO";
constexpr size_t kExtensionLength = 4;
// last_record counts the records plus one in 16 bits.
constexpr int32_t kMaxProRecords = 32766;
constexpr size_t kMaxScanFiles = 32767;
// Records read ahead from the end of a file when it is opened.
constexpr int32_t kTailRecords = 64;

// The symbol of a directory entry named <symbol>.PRO (any case), or empty.
// The symbol is the name in upper case (abc.pro is ABC), so that the index,
// the lookup of a quote's symbol and the file all name one security.
std::string symbol_of_file_name(const char* name) {
  size_t length = std::strlen(name);
  if (length <= kExtensionLength) return {};
  if (strcasecmp(name + length - kExtensionLength, kExtension) != 0) return {};
  std::string symbol(name, length - kExtensionLength);
  for (char& ch : symbol) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return pro_symbol_is_file_name(symbol.c_str()) ? symbol : std::string();
}

// Opens a regular file without waiting on it (a FIFO or device of that name
// is no data file); -1 when it is none or cannot be opened.  A file opened
// to be written is never reached through a link, nor one with other hard
// links.  records receives the whole records it holds.
int open_regular(const std::string& path, int mode, long* records, off_t* size = nullptr) {
  struct stat info {};
  int fd = (mode & O_ACCMODE) == O_RDONLY ? open_regular_file(path, mode, 0, &info)
                                          : open_for_update(path, mode, 0, &info);
  if (fd < 0) return -1;
  *records = static_cast<long>(info.st_size / kProRecordSize);
  if (size) *size = info.st_size;
  return fd;
}

// The day numbers of the first and last of records whole records.
void read_day_range(int fd, long records, int16_t& first_day, int16_t& last_day) {
  first_day = 0;
  last_day = 0;
  if (records <= 0) return;
  uint8_t bytes[kProRecordSize];
  if (read_at(fd, bytes, sizeof bytes, 0) == kProRecordSize)
    first_day = load_s16(bytes + kProDayAt);
  off_t last = static_cast<off_t>(records - 1) * kProRecordSize;
  if (read_at(fd, bytes, sizeof bytes, last) == kProRecordSize)
    last_day = load_s16(bytes + kProDayAt);
}

// What every .PRO security reports: a daily security of seven fields whose
// name is its symbol; a file without records has no dates (0).
void describe(const char* symbol, long records, int16_t first_day, int16_t last_day,
              SecurityRecord& security) {
  security = SecurityRecord{};
  copy_symbol(security.symbol, sizeof security.symbol, symbol);
  copy_symbol(security.name, kMaxSymbolLength + 1, symbol);
  security.period = 'D';
  security.master_flag = 0;
  security.field_count = 7;
  security.file_number = 0;
  security.last_record = static_cast<int16_t>(std::min<long>(records, kMaxProRecords) + 1);
  if (records > 0) {
    security.first_date = pro_day_to_yymmdd(first_day);
    security.last_date = pro_day_to_yymmdd(last_day);
  }
  security.master = nullptr;
}

// No "/" in it, and neither "." nor "..": the text names a file in the
// directory and nothing else.
bool is_file_name_text(const char* symbol) {
  if (std::strchr(symbol, '/')) return false;
  return std::strcmp(symbol, ".") != 0 && std::strcmp(symbol, "..") != 0;
}

}  // namespace

bool pro_symbol_is_file_name(const char* symbol) {
  if (!symbol) return false;
  size_t length = strnlen(symbol, kMaxSymbolLength + 1);
  if (length == 0 || length > static_cast<size_t>(kMaxSymbolLength)) return false;
  return is_file_name_text(symbol);
}

bool is_pro_security_file(const DirectoryNames& names, const std::string& name) {
  return !symbol_of_file_name(name.c_str()).empty() && names.is_regular(name);
}

std::string ProStore::date_refusal(float yymmdd) const {
  int16_t day = 0;
  if (pro_day_of(yymmdd, day)) return std::string();
  char reason[80];
  std::snprintf(reason, sizeof reason, "a .PRO file holds dates from %ld to %ld", kFirstProDate,
                kLastProDate);
  return reason;
}

bool ProStore::accepts_symbol(const char* symbol) const { return is_file_name_text(symbol); }

void ProStore::make_storable_symbol(char* symbol, size_t size) const {
  for (size_t i = 0; i < size && symbol[i] != '\0'; ++i) {
    if (symbol[i] == ' ')
      symbol[i] = '_';
    else if (symbol[i] == '/')
      symbol[i] = '-';
  }
}

bool ProStore::keeps_security_names() const { return false; }

ProStore::~ProStore() {
  if (file_.cp_filep >= 0) close_security(&file_);
}

void ProStore::reset_file() {
  // The read-ahead memory stays for the next file.
  RecordBlock kept;
  kept.take_storage(file_.block);
  file_ = ProFileHandle{};
  file_.block.take_storage(kept);
}

ProMasterHandle* ProStore::live_master(MasterHandle* master) const {
  if (!master) return nullptr;
  for (const auto& m : masters_)
    if (m.get() == master) return m.get();
  return nullptr;
}

ProFileHandle* ProStore::live_file(FileHandle* file) {
  return file == &file_ && file_.cp_filep >= 0 ? &file_ : nullptr;
}

void ProStore::scan_directory(ProMasterHandle* m) {
  m->scan.clear();
  m->scan_position = 0;
  for (const std::string& name : m->names.names()) {
    if (!is_pro_security_file(m->names, name)) continue;
    m->scan.push_back(name);
  }
  if (m->scan.size() > kMaxScanFiles) {
    console_.print(kTooManyFiles, m->path.c_str(), kMaxScanFiles);
    m->scan.resize(kMaxScanFiles);
  }
}

MasterHandle* ProStore::open_master(const char* path) {
  // A path that is no directory holds no data base.
  if (!path || !is_directory(path[0] ? path : ".")) return nullptr;
  auto m = std::make_unique<ProMasterHandle>();
  m->path = path;
  m->names.list(path);
  scan_directory(m.get());
  masters_.push_back(std::move(m));
  return masters_.back().get();
}

int ProStore::close_master(MasterHandle* master) {
  auto held = std::find_if(masters_.begin(), masters_.end(),
                           [master](const auto& m) { return m.get() == master; });
  if (held != masters_.end()) masters_.erase(held);
  return 0;
}

int ProStore::next_security(MasterHandle* master, SecurityRecord& security) {
  return walk(master, security, true);
}

int ProStore::next_symbol(MasterHandle* master, SecurityRecord& security) {
  return walk(master, security, false);
}

int ProStore::walk(MasterHandle* master, SecurityRecord& security, bool with_dates) {
  ProMasterHandle* m = live_master(master);
  if (!m || m->scan_position < 0 || static_cast<size_t>(m->scan_position) >= m->scan.size())
    return 0;
  const std::string& name = m->scan[static_cast<size_t>(m->scan_position)];
  // Opened briefly, so that the walk reports the file's real dates.
  long records = 0;
  int16_t first_day = 0, last_day = 0;
  int fd = with_dates ? open_regular(join_path(m->path, name), O_RDONLY, &records) : -1;
  if (fd >= 0) {
    read_day_range(fd, records, first_day, last_day);
    close(fd);
  }
  describe(symbol_of_file_name(name.c_str()).c_str(), records, first_day, last_day, security);
  ++m->scan_position;
  security.master_index = m->scan_position;
  security.master_offset = m->scan_position;
  return 1;
}

long ProStore::seek_master(MasterHandle* master, int index, int origin) {
  if (origin != kSeekStart) assertion_failed("direction == SEEK_SET", kModule, __LINE__);
  ProMasterHandle* m = live_master(master);
  if (!m) return -1;
  // A fresh listing, so that files added since the last one are walked too.
  m->names.list(m->path);
  scan_directory(m);
  long skip = std::clamp<long>(index, 0, static_cast<long>(m->scan.size()));
  m->scan_position = static_cast<int16_t>(skip);
  return skip;
}

FileHandle* ProStore::open_security(MasterHandle* master, const char* symbol, int32_t) {
  ProMasterHandle* m = live_master(master);
  if (!m || !pro_symbol_is_file_name(symbol)) return nullptr;
  if (file_.cp_filep >= 0) assertion_failed("cp_filep == NULL", kModule, __LINE__);
  std::string path = m->names.find(std::string(symbol) + kExtension);
  if (path.empty()) return nullptr;
  // A file that cannot be written is not found: the update then says so
  // when it would add the security, and goes on with the others.
  long records = 0;
  off_t file_size = 0;
  int fd = open_regular(path, O_RDWR, &records, &file_size);
  if (fd < 0) {
    const int error = errno;
    if ((error == kSymbolicLinkFile || error == kHardLinkedFile) &&
        m->told_links.insert(path).second)
      console_.print(kLinkSkipped, symbol, path.c_str(), file_error_text(error));
    errno = error;
    return nullptr;
  }
  if (records > kMaxProRecords) {
    console_.print(kTooManyRecords, symbol, path.c_str(), records, kMaxProRecords);
    close(fd);
    return nullptr;
  }
  reset_file();
  file_.cp_filep = fd;
  file_.master = m;
  file_.path = path;
  copy_symbol(file_.symbol, sizeof file_.symbol, symbol);
  file_.record_count = static_cast<int32_t>(records);
  file_.opened_size = file_size;
  file_.file_bytes = file_size;
  // The last records read ahead at once (the last day, the records an
  // update walks back through and the days it averages), then the first
  // day.
  file_.first_day = 0;
  file_.last_day = 0;
  if (records > 0) {
    const int32_t end = file_.record_count;
    const int32_t held = file_.block.read_tail(fd, 0, end, kProRecordSize, kTailRecords);
    ssize_t got = 0;
    const uint8_t* last =
        held > 0 ? file_.block.find(fd, end - 1, end, kProRecordSize, got) : nullptr;
    if (last) file_.last_day = load_s16(last + kProDayAt);
    // A short file's tail holds its first record already.
    uint8_t bytes[kProRecordSize];
    const uint8_t* first = file_.block.holding(0, 1, kProRecordSize);
    if (!first && read_at(fd, bytes, sizeof bytes, 0) == kProRecordSize) first = bytes;
    if (first) file_.first_day = load_s16(first + kProDayAt);
  }
  return &file_;
}

FileHandle* ProStore::create_security(MasterHandle* master, const SecurityRecord& security) {
  ProMasterHandle* m = live_master(master);
  if (!m) return nullptr;
  char symbol[kMaxSymbolLength + 1];
  copy_symbol(symbol, sizeof symbol, security.symbol);
  if (!pro_symbol_is_file_name(symbol)) {
    console_.print(kNotAdded, symbol, m->path.c_str(), kNotFileName);
    return nullptr;
  }
  if (file_.cp_filep >= 0) assertion_failed("cp_filep == NULL", kModule, __LINE__);
  // An existing file, in whatever case, is never replaced.
  std::string name = std::string(symbol) + kExtension;
  if (!m->names.find(name).empty()) {
    console_.print(kNotAdded, symbol, m->path.c_str(), kFileExists);
    return nullptr;
  }
  std::string path = join_path(m->path, name);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    note_write_failure(errno);
    console_.print(kUnableToCreate, path.c_str());
    return nullptr;
  }
  m->names.added(name);
  m->names_unsynced = true;
  reset_file();
  file_.cp_filep = fd;
  file_.master = m;
  file_.path = path;
  copy_symbol(file_.symbol, sizeof file_.symbol, symbol);
  return &file_;
}

int ProStore::seek_price(FileHandle* file, int32_t index, int origin) {
  ProFileHandle* f = live_file(file);
  if (!f) return -1;
  long long base = 0;
  switch (origin) {
    case kSeekStart:
      base = 0;
      break;
    case kSeekCurrent:
      base = f->position;
      break;
    case kSeekEnd:
      base = f->record_count;
      break;
    default:
      return -1;
  }
  // Nothing lies before the first record, and a place past the end would
  // leave records of no day between the last one and the next written.
  long long target = base + index;
  if (target < 0 || target > f->record_count) return -1;
  f->position = static_cast<int32_t>(target);
  return 0;
}

void ProStore::get_security(FileHandle* file, SecurityRecord& security) {
  ProFileHandle* f = live_file(file);
  security = SecurityRecord{};
  if (!f) return;
  describe(f->symbol, f->record_count, f->first_day, f->last_day, security);
}

int32_t ProStore::tell_price(FileHandle* file) {
  ProFileHandle* f = live_file(file);
  return f ? f->position : 0;
}

int ProStore::read_price(FileHandle* file, PriceRecord& price) {
  ProFileHandle* f = live_file(file);
  if (!f) return -1;
  if (f->position >= f->record_count) return 0;
  ssize_t got = 0;
  const uint8_t* bytes =
      f->block.find(f->cp_filep, f->position, f->record_count, kProRecordSize, got);
  if (got < 0) {
    report_error(f->path.c_str());
    return -1;
  }
  if (!bytes) return 0;
  decode_pro_record(bytes, price);
  ++f->position;
  return 1;
}

int ProStore::write_price(FileHandle* file, const PriceRecord& price) {
  ProFileHandle* f = live_file(file);
  if (!f) return 0;
  int16_t day = 0;
  if (!pro_day_of(price.date, day)) {
    console_.print(kDateNotStored, f->symbol, static_cast<double>(price.date), kFirstProDate,
                   kLastProDate);
    return 0;
  }
  if (f->position >= kMaxProRecords) return 0;
  uint8_t bytes[kProRecordSize];
  encode_pro_record(price, day, bytes);
  f->wrote = true;
  ssize_t put =
      write_at(f->cp_filep, bytes, sizeof bytes, static_cast<off_t>(f->position) * kProRecordSize);
  if (put != kProRecordSize) {
    if (put < 0) report_error(f->path.c_str());
    f->block.drop();  // what the file holds there now is not known
    return 0;
  }
  f->block.written(f->position, bytes, kProRecordSize);
  f->file_bytes = std::max(f->file_bytes, static_cast<off_t>(f->position + 1) * kProRecordSize);
  if (f->position == 0) f->first_day = day;
  ++f->position;
  // The record written is the last record of the file.
  f->record_count = f->position;
  f->last_day = day;
  f->written = true;
  return 1;
}

int32_t ProStore::read_prices(FileHandle* file, PriceRecord* prices, int32_t max) {
  ProFileHandle* f = live_file(file);
  if (!f) return 0;
  int32_t count = 0;
  while (count < max && f->position < f->record_count) {
    // All that is asked for in one read, kept in the block for the
    // comparison of the rewrite that follows.
    ssize_t got = 0;
    int32_t held = 0;
    const uint8_t* bytes = f->block.span(f->cp_filep, f->position, f->record_count, kProRecordSize,
                                         max - count, held, got);
    if (got < 0) report_error(f->path.c_str());
    if (!bytes) break;
    decode_pro_records(bytes, held, prices + count);
    count += held;
    f->position += held;
  }
  return count;
}

int32_t ProStore::held_prices(FileHandle* file, const PriceRecord* prices, int32_t count,
                              int32_t as_read) {
  ProFileHandle* f = live_file(file);
  if (!f) return 0;
  const int32_t compared = std::min(count, f->record_count - f->position);
  if (compared <= 0) return 0;
  // The records as read (the block mirrors the file), those not read yet
  // read now.
  ssize_t got = 0;
  int32_t held = 0;
  const uint8_t* bytes =
      f->block.span(f->cp_filep, f->position, f->record_count, kProRecordSize, compared, held, got);
  if (!bytes) return 0;
  // Records decoded from these very bytes, nothing written since, are
  // held when their day numbers are those their dates are written as.
  const int32_t trusted = f->wrote ? 0 : std::clamp(as_read, 0, held);
  int32_t same = 0;
  while (same < trusted &&
         pro_record_reads_back_as_read(bytes + static_cast<size_t>(same) * kProRecordSize))
    ++same;
  return same + pro_records_encoded_as(prices + same, held - same,
                                       bytes + static_cast<size_t>(same) * kProRecordSize);
}

int32_t ProStore::write_prices(FileHandle* file, const PriceRecord* prices, int32_t count,
                               int32_t held) {
  ProFileHandle* f = live_file(file);
  if (!f || count <= 0) return 0;
  int32_t fits = std::clamp<int32_t>(kMaxProRecords - f->position, 0, count);
  held = std::clamp<int32_t>(held, 0, fits);
  std::vector<uint8_t>& bytes = write_bytes_;
  bytes.resize(static_cast<size_t>(fits - held) * kProRecordSize);
  int16_t first_day = f->first_day, last_day = f->last_day;
  // The held records are stored as they stand, so their dates are .PRO
  // dates: only those written are checked.
  for (int32_t i = held; i < fits; ++i) {
    int16_t day = 0;
    if (!pro_day_of(prices[i].date, day)) {
      console_.print(kDateNotStored, f->symbol, static_cast<double>(prices[i].date), kFirstProDate,
                     kLastProDate);
      fits = i;
      bytes.resize(static_cast<size_t>(fits - held) * kProRecordSize);
      break;
    }
    encode_pro_record(prices[i], day,
                      bytes.data() + static_cast<size_t>(i - held) * kProRecordSize);
  }
  if (fits > 0) {
    if (f->position == 0) pro_day_of(prices[0].date, first_day);
    pro_day_of(prices[fits - 1].date, last_day);
  }
  const int32_t first = f->position;
  if (!bytes.empty()) {
    const off_t from = static_cast<off_t>(first + held) * kProRecordSize;
    const off_t to = from + static_cast<off_t>(bytes.size());
    // A write over records the file holds that also makes it longer gets
    // its new space first: a full disk then changes nothing.
    if (from < f->file_bytes && to > f->file_bytes &&
        !reserve_space(f->cp_filep, f->file_bytes, to)) {
      report_error(f->path.c_str());
      return held;
    }
    f->wrote = true;
    const ssize_t put = write_at(f->cp_filep, bytes.data(), bytes.size(), from);
    if (put != static_cast<ssize_t>(bytes.size())) {
      const int error = errno;
      if (put < 0) report_error(f->path.c_str());
      if (!put_back(f, from, to)) note_file_left_changed();
      f->block.drop();  // what the file holds there now is not known
      errno = error;
      return held;
    }
    f->file_bytes = std::max(f->file_bytes, to);
    for (int32_t i = held; i < fits; ++i)
      f->block.written(first + i, bytes.data() + static_cast<size_t>(i - held) * kProRecordSize,
                       kProRecordSize);
  }
  if (fits == 0) return 0;
  f->position = first + fits;
  // The record written last is the last record of the file.
  f->record_count = f->position;
  f->first_day = first_day;
  f->last_day = last_day;
  f->written = true;
  return fits;
}

bool ProStore::put_back(ProFileHandle* f, off_t from, off_t to) {
  // The records written over, as the block read them, then the length.
  // Bytes of no whole record written over are not held: they are lost.
  const off_t records_end = static_cast<off_t>(f->record_count) * kProRecordSize;
  if (std::min(to, f->file_bytes) > records_end) return false;
  const off_t over = std::min(to, records_end) - from;
  if (over > 0) {
    const uint8_t* held =
        f->block.holding(static_cast<int32_t>(from / kProRecordSize),
                         static_cast<int32_t>(over / kProRecordSize), kProRecordSize);
    if (!held || write_at(f->cp_filep, held, static_cast<size_t>(over), from) != over) return false;
  }
  return to <= f->file_bytes || ftruncate(f->cp_filep, f->file_bytes) == 0;
}

int ProStore::close_security(FileHandle* file) {
  ProFileHandle* f = live_file(file);
  if (!f) assertion_failed("cp_filep != NULL", kModule, __LINE__);
  int result = 0;
  // Cut after the last record written, when anything lies past it.
  const off_t end = static_cast<off_t>(f->record_count) * kProRecordSize;
  const bool cut = f->written && f->file_bytes > end;
  if (cut && ftruncate(f->cp_filep, end) != 0) {
    note_write_failure(errno);
    report_error(f->path.c_str());
    result = -1;
  }
  // On the disk as it is closed, when its bytes changed: no journal is
  // removed, and no interchange file, before the days it holds are safe.
  if ((f->wrote || cut) && result == 0 && fdatasync(f->cp_filep) != 0) {
    note_write_failure(errno);
    report_error(f->path.c_str());
    result = -1;
  }
  int error = errno;
  // A file system that writes back late (NFS) may tell a lost write only
  // here.
  if (close(f->cp_filep) != 0 && (f->written || f->wrote) && result == 0) {
    error = errno;
    note_write_failure(error);
    report_error(f->path.c_str());
    result = -1;
  }
  reset_file();
  errno = error;
  return result;
}

int ProStore::sync_directory_files(MasterHandle* master) {
  ProMasterHandle* m = live_master(master);
  if (!m || !m->names_unsynced) return 0;
  if (!sync_directory(m->path)) {
    note_write_failure(errno);
    report_error(m->path.c_str());
    return -1;
  }
  m->names_unsynced = false;
  return 0;
}

std::string ProStore::listed_file_name(MasterHandle* master, const SecurityRecord& security) const {
  // The walk's entry as found, in its own case; else the name a new file gets.
  if (const ProMasterHandle* m = live_master(master)) {
    long at = static_cast<long>(security.master_index) - 1;
    if (at >= 0 && static_cast<size_t>(at) < m->scan.size() &&
        symbol_of_file_name(m->scan[static_cast<size_t>(at)].c_str()) == security.symbol)
      return m->scan[static_cast<size_t>(at)];
  }
  return std::string(security.symbol) + kExtension;
}
