#include "io/cpio/cpio.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "io/cpio/pro_format.h"
#include "platform/byte_order.h"
#include "io/mspio/file_io.h"
#include "platform/console.h"
#include "platform/fatal.h"
#include "platform/file_lookup.h"

namespace {

constexpr const char* kModule = "cpio";
constexpr const char* kExtension = ".PRO";
constexpr size_t kExtensionLength = 4;
constexpr size_t kMaxSymbolLength = 8;
// last_record counts the records plus one in 16 bits.
constexpr int32_t kMaxProRecords = 32766;
constexpr size_t kMaxScanFiles = 32767;

// What the .PRO operations tell the user, in one place.
constexpr const char* kNotAdded = "ZAN - %s not added to %s: %s\r\n";
constexpr const char* kFileExists = "its .PRO file exists already";
constexpr const char* kNotFileName = "the symbol cannot be a file name";
constexpr const char* kUnableToCreate = "ZAN - Unable to create %s\r\n";
constexpr const char* kTooManyRecords = "ZAN - %s skipped: %s holds %ld records, more than %d\r\n";
constexpr const char* kDateNotStored =
    "ZAN - %s: the date %.0f cannot be stored in a .PRO file (%ld to %ld)\r\n";
constexpr const char* kTooManyFiles =
    "ZAN - %s holds more than %zu .PRO files; the others are not read\r\n";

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
// is no data file); -1 when it is none or cannot be opened.
int open_regular(const std::string& path, int mode) {
  int fd = open(path.c_str(), mode | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

long whole_records(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return 0;
  return static_cast<long>(info.st_size / kProRecordSize);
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

void copy_symbol(char* target, const char* symbol) {
  std::memset(target, 0, kMaxSymbolLength + 1);
  std::memcpy(target, symbol, strnlen(symbol, kMaxSymbolLength));
}

// What every .PRO security reports: a daily security of seven fields whose
// name is its symbol; a file without records has no dates (0).
void describe(const char* symbol, long records, int16_t first_day, int16_t last_day,
              SecurityRecord& security) {
  security = SecurityRecord{};
  copy_symbol(security.symbol, symbol);
  copy_symbol(security.name, symbol);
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

}  // namespace

bool pro_symbol_is_file_name(const char* symbol) {
  if (!symbol) return false;
  size_t length = strnlen(symbol, kMaxSymbolLength + 1);
  if (length == 0 || length > kMaxSymbolLength) return false;
  if (std::strchr(symbol, '/')) return false;
  return std::strcmp(symbol, ".") != 0 && std::strcmp(symbol, "..") != 0;
}

ProStore::~ProStore() {
  if (file_.cp_filep >= 0) close_security(&file_);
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
  DIR* dir = opendir(m->path.empty() ? "." : m->path.c_str());
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    if (symbol_of_file_name(entry->d_name).empty()) continue;
    struct stat info {};
    if (stat(join_path(m->path, entry->d_name).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
      continue;
    m->scan.emplace_back(entry->d_name);
  }
  closedir(dir);
  std::sort(m->scan.begin(), m->scan.end());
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
  ProMasterHandle* m = live_master(master);
  if (!m || m->scan_position < 0 || static_cast<size_t>(m->scan_position) >= m->scan.size())
    return 0;
  const std::string& name = m->scan[static_cast<size_t>(m->scan_position)];
  // Opened briefly, so that the walk reports the file's real dates.
  long records = 0;
  int16_t first_day = 0, last_day = 0;
  int fd = open_regular(join_path(m->path, name), O_RDONLY);
  if (fd >= 0) {
    records = whole_records(fd);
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
  // A fresh scan, so that files added since the last one are walked too.
  scan_directory(m);
  long skip = std::clamp<long>(index, 0, static_cast<long>(m->scan.size()));
  m->scan_position = static_cast<int16_t>(skip);
  return skip;
}

FileHandle* ProStore::open_security(MasterHandle* master, const char* symbol, int32_t) {
  ProMasterHandle* m = live_master(master);
  if (!m || !pro_symbol_is_file_name(symbol)) return nullptr;
  if (file_.cp_filep >= 0) assertion_failed("cp_filep == NULL", kModule, __LINE__);
  std::string path = find_file_nocase(m->path, std::string(symbol) + kExtension);
  if (path.empty()) return nullptr;
  // A file that cannot be written is not found: the update then says so
  // when it would add the security, and goes on with the others.
  int fd = open_regular(path, O_RDWR);
  if (fd < 0) return nullptr;
  long records = whole_records(fd);
  if (records > kMaxProRecords) {
    console_.print(kTooManyRecords, symbol, path.c_str(), records, kMaxProRecords);
    close(fd);
    return nullptr;
  }
  file_ = ProFileHandle{};
  file_.cp_filep = fd;
  file_.path = path;
  copy_symbol(file_.symbol, symbol);
  file_.record_count = static_cast<int32_t>(records);
  read_day_range(fd, records, file_.first_day, file_.last_day);
  return &file_;
}

FileHandle* ProStore::create_security(MasterHandle* master, const SecurityRecord& security) {
  ProMasterHandle* m = live_master(master);
  if (!m) return nullptr;
  char symbol[kMaxSymbolLength + 1];
  copy_symbol(symbol, security.symbol);
  if (!pro_symbol_is_file_name(symbol)) {
    console_.print(kNotAdded, symbol, m->path.c_str(), kNotFileName);
    return nullptr;
  }
  if (file_.cp_filep >= 0) assertion_failed("cp_filep == NULL", kModule, __LINE__);
  // An existing file, in whatever case, is never replaced.
  std::string name = std::string(symbol) + kExtension;
  if (!find_file_nocase(m->path, name).empty()) {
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
  file_ = ProFileHandle{};
  file_.cp_filep = fd;
  file_.path = path;
  copy_symbol(file_.symbol, symbol);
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
  ssize_t put =
      write_at(f->cp_filep, bytes, sizeof bytes, static_cast<off_t>(f->position) * kProRecordSize);
  if (put != kProRecordSize) {
    if (put < 0) report_error(f->path.c_str());
    f->block.drop();  // what the file holds there now is not known
    return 0;
  }
  f->block.written(f->position, bytes, kProRecordSize);
  if (f->position == 0) f->first_day = day;
  ++f->position;
  // The record written is the last record of the file.
  f->record_count = f->position;
  f->last_day = day;
  f->written = true;
  return 1;
}

int ProStore::close_security(FileHandle* file) {
  ProFileHandle* f = live_file(file);
  if (!f) assertion_failed("cp_filep != NULL", kModule, __LINE__);
  int result = 0;
  if (f->written &&
      ftruncate(f->cp_filep, static_cast<off_t>(f->record_count) * kProRecordSize) != 0) {
    note_write_failure(errno);
    report_error(f->path.c_str());
    result = -1;
  }
  const int error = errno;
  close(f->cp_filep);
  *f = ProFileHandle{};
  errno = error;
  return result;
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
