// The directory half of the MetaStock operations: opening and walking
// MASTER, the search by symbol, and building and writing MASTER records.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "io/file_io.h"
#include "io/metastock/metastock_store.h"
#include "io/metastock/msp_messages.h"
#include "platform/byte_order.h"
#include "platform/console.h"
#include "platform/fatal.h"
#include "platform/file_lookup.h"
#include "platform/output_file.h"
#include "platform/text_file.h"

namespace {

constexpr const char* kModule = "mspio";

off_t master_record_position(int index) {
  return static_cast<off_t>(kMasterRecordSize) * (index + 1);
}

// "F" digits "." and DAT or MWD in any case, leading zeros too: a file that
// tells of securities a directory held.
bool is_numbered_data_file(const std::string& name) {
  return is_numbered_file_name(name, ".DAT") || is_numbered_file_name(name, ".MWD");
}

}  // namespace

MspStore::~MspStore() {
  for (auto& f : files_)
    if (f->file_fp >= 0) close(f->file_fp);
  for (auto& m : masters_) {
    if (m->master_fp >= 0) close(m->master_fp);
    close_extended_files(m.get());
  }
}

MspMasterHandle* MspStore::live_master(MasterHandle* master) const {
  if (!master) return nullptr;
  for (const auto& m : masters_)
    if (m.get() == master) return m.get();
  return nullptr;
}

MasterHandle* MspStore::open_master(const char* path) {
  if (!path || path[0] == '\0') return nullptr;
  DirectoryNames names;
  names.list(path);
  std::string master_path = names.find(kMasterFileName);
  if (master_path.empty()) return nullptr;

  struct stat info {};
  if (stat(master_path.c_str(), &info) != 0) return nullptr;
  // The same MASTER reached again, by the same path or another spelling of
  // it, shares the handle that is already open.
  for (auto& m : masters_) {
    if (m->device == info.st_dev && m->inode == info.st_ino) {
      ++m->open_count;
      return m.get();
    }
  }

  int fd = open_existing(master_path);
  if (fd < 0) {
    if (errno == kSymbolicLinkFile || errno == kHardLinkedFile)
      console_.print(kLinkNotOpened, master_path.c_str(), file_error_text(errno));
    return nullptr;
  }
  if (fstat(fd, &info) != 0) {
    close(fd);
    return nullptr;
  }

  auto m = std::make_unique<MspMasterHandle>();
  m->path = path;
  m->master_path = master_path;
  m->names = std::move(names);
  m->device = info.st_dev;
  m->inode = info.st_ino;
  m->master_fp = fd;
  m->open_count = 1;
  // A header cut short reads as zeros past its end.
  ssize_t got = read_at(fd, m->header, kMasterHeaderSize, 0);
  if (got < 0) got = 0;
  std::memset(m->header + got, 0, static_cast<size_t>(kMasterHeaderSize - got));

  // The count is believed only as far as the file holds whole records.
  long present = info.st_size > kMasterHeaderSize
                     ? static_cast<long>((info.st_size - kMasterHeaderSize) / kMasterRecordSize)
                     : 0;
  long count = load_s16(m->header + kMasterHeaderCountAt);
  count = std::clamp(count, 0L, present);
  m->record_count = static_cast<int16_t>(std::min(count, static_cast<long>(SHRT_MAX)));
  m->highest_file_number = load_s16(m->header + kMasterHeaderHighestAt);
  // MASTER is small (255 records of 53 bytes): read whole, once.
  m->records.resize(static_cast<size_t>(m->record_count) * kMasterRecordSize);
  got = read_at(fd, m->records.data(), m->records.size(), kMasterHeaderSize);
  m->records.resize(got > 0 ? static_cast<size_t>(got) / kMasterRecordSize * kMasterRecordSize : 0);
  m->current_index = 0;
  // A MASTER without its whole header holds no record; the first addition
  // writes the header, unless data files beside it tell of securities it
  // listed once.
  if (info.st_size < kMasterHeaderSize) {
    const std::vector<std::string> held = m->names.names();
    m->headerless_with_files = std::any_of(held.begin(), held.end(), is_numbered_data_file);
    if (m->headerless_with_files) console_.print(kMasterHeaderless, master_path.c_str());
  }
  open_extended_files(m.get(), static_cast<int>(load_s16(m->header + kMasterHeaderCountAt)),
                      present);
  find_shared_files(m.get());

  MspMasterHandle* handle = m.get();
  masters_.insert(masters_.begin(), std::move(m));
  return handle;
}

int MspStore::close_master(MasterHandle* master) {
  MspMasterHandle* m = live_master(master);
  // A handle released already counts as one whose file is closed.
  if (master && !m) assertion_failed("m->master_fp >= 0", kModule, __LINE__);
  ZAN_ASSERT((m), kModule);
  ZAN_ASSERT(m->master_fp >= 0, kModule);
  if (--m->open_count > 0) return 0;

  // Data files still open on this directory are finished first, so that no
  // handle outlives its directory.
  std::vector<FileHandle*> orphans;
  for (auto& f : files_)
    if (f->master == m) orphans.push_back(f.get());
  for (FileHandle* f : orphans) close_security(f);

  // A file system that writes back late (NFS) tells of a write it lost
  // when the file is closed: that is a failed write like any other.
  int result = 0;
  if (close(m->master_fp) != 0) {
    note_write_failure(errno);
    report_error(m->master_path.c_str());
    result = -1;
  }
  m->master_fp = -1;
  if (!close_extended_files(m)) result = -1;
  masters_.erase(std::find_if(masters_.begin(), masters_.end(),
                              [m](const auto& held) { return held.get() == m; }));
  return result;
}

bool MspStore::read_master_record(MspMasterHandle* m, int index, uint8_t* bytes) {
  const size_t at = static_cast<size_t>(index) * kMasterRecordSize;
  if (index < 0 || at + kMasterRecordSize > m->records.size()) {
    errno = EIO;  // a record the file did not give when it was read
    return false;
  }
  std::memcpy(bytes, m->records.data() + at, kMasterRecordSize);
  return true;
}

void MspStore::open_extended_files(MspMasterHandle* m, int header_count, long present) {
  // Each problem is told once, when the directory is opened; the files
  // found wanting are then left exactly as they are for the whole run.
  if (open_emaster(m->emaster, m->path)) {
    int unpaired = 0;
    const char* why = check_emaster(m->emaster, m->master_fp, m->records, header_count,
                                    static_cast<int>(std::min(present, static_cast<long>(INT_MAX))),
                                    m->highest_file_number, unpaired);
    if (why)
      console_.print(kEmasterOutOfStep, m->emaster.path.c_str(), why);
    else if (unpaired > 0)
      console_.print(kEmasterUnpaired, m->emaster.path.c_str(), unpaired);
  }
  const char* why = nullptr;
  int walk_room = SHRT_MAX - 1 - std::max<int>(m->record_count, kMaxMasterRecords);
  if (open_xmaster(m->xmaster, m->path, walk_room, opened_for_writing(m->master_fp),
                   m->emaster.header + kEmasterStampAt, why) &&
      why)
    console_.print(kXmasterDamaged, m->xmaster.path.c_str(), why);
}

bool MspStore::close_extended_files(MspMasterHandle* m) {
  bool closed = true;
  if (!close_emaster(m->emaster)) {
    note_write_failure(errno);
    report_error(m->emaster.path.c_str());
    closed = false;
  }
  if (!close_xmaster(m->xmaster)) {
    note_write_failure(errno);
    report_error(m->xmaster.path.c_str());
    closed = false;
  }
  return closed;
}

namespace {

// Calls visit(file_number, record, extended) for every record of the
// directory that is a security and so names a data file, also one that the
// update passes over (a long symbol, a layout it does not take).
template <typename Visit>
void visit_named_files(const MspMasterHandle* m, Visit visit) {
  for (int index = 0; index < m->record_count; ++index) {
    const uint8_t* bytes = m->records.data() + static_cast<size_t>(index) * kMasterRecordSize;
    if (is_valid_period(static_cast<char>(bytes[kPeriodAt])))
      visit(bytes[kFileNumberAt], bytes, false);
  }
  const XmasterFile& x = m->xmaster;
  if (!x.usable) return;
  for (size_t at = 0; at + kXmasterRecordSize <= x.records.size(); at += kXmasterRecordSize) {
    const uint8_t* bytes = x.records.data() + at;
    const int file_number = load_u16(bytes + kXmasterFileNumberAt);
    if (bytes[0] == kXmasterRecordMark &&
        is_valid_period(static_cast<char>(bytes[kXmasterPeriodAt])) &&
        file_number >= kFirstExtendedFileNumber)
      visit(file_number, bytes, true);
  }
}

// The whole symbol of a MASTER or XMASTER record, as the user knows it.
std::string record_symbol(const uint8_t* bytes, bool extended) {
  if (extended) {
    const char* symbol = reinterpret_cast<const char*>(bytes + kXmasterSymbolAt);
    return std::string(symbol, strnlen(symbol, kXmasterSymbolWidth));
  }
  MasterRecord record;
  decode_master_record(bytes, record);
  SecurityRecord security;
  describe_master_record(record, security);
  return security.long_symbol[0] != '\0' ? security.long_symbol : security.symbol;
}

}  // namespace

void MspStore::find_shared_files(MspMasterHandle* m) {
  m->shared_files.clear();
  std::set<int> named;
  visit_named_files(m, [&](int file_number, const uint8_t*, bool) {
    if (!named.insert(file_number).second) m->shared_files.insert(file_number);
  });
}

bool MspStore::refuse_shared_file(DataFileHandle* f) {
  MspMasterHandle* m = f->master;
  if (m->shared_files.count(f->file_number) == 0) return false;
  std::string symbols;
  visit_named_files(m, [&](int file_number, const uint8_t* bytes, bool extended) {
    if (file_number != f->file_number) return;
    symbols += (symbols.empty() ? "" : ", ") + record_symbol(bytes, extended);
  });
  const std::string name = data_file_name(static_cast<unsigned>(f->file_number));
  std::string path = m->names.find(name);
  if (path.empty()) path = join_path(m->path, name);
  tell_once(m, kSharedDataFile, path.c_str(), symbols.c_str());
  note_refusal();
  return true;
}

bool MspStore::takes_extended_security(MspMasterHandle* m) {
  const XmasterFile& x = m->xmaster;
  if (x.usable) return true;
  if ((x.path.empty() || x.unfinished) && m->emaster.in_step) return true;
  // One there that is damaged (told when the directory was opened) keeps
  // the security out; a directory without one is full.
  if (!x.path.empty() && !x.unfinished) note_refusal();
  return false;
}

const char* MspStore::master_refusal(MspMasterHandle* m) {
  if (!m->headerless_with_files) return nullptr;
  note_refusal();
  return kNoMasterHeader;
}

bool MspStore::write_master_header(MspMasterHandle* m) {
  store_s16(m->header + kMasterHeaderCountAt, m->record_count);
  store_s16(m->header + kMasterHeaderHighestAt, m->highest_file_number);
  return write_at(m->master_fp, m->header, kMasterHeaderSize, 0) == kMasterHeaderSize;
}

int MspStore::next_security(MasterHandle* master, SecurityRecord& security) {
  MspMasterHandle* m = live_master(master);
  if (!m) return 0;
  while (m->current_index < m->record_count) {
    // Each record is read at its own place, whatever searches did between.
    int index = m->current_index;
    uint8_t bytes[kMasterRecordSize];
    errno = 0;
    if (!read_master_record(m, index, bytes)) {
      if (errno == 0) errno = EIO;
      report_error(kReadError);
      return 0;
    }
    ++m->current_index;
    MasterRecord record;
    decode_master_record(bytes, record);
    SecurityRecord found;
    describe_master_record(record, found);
    if (!is_valid_period(found.period)) continue;
    if (!data_layout_fits(record)) {
      report_bad_layout(m, record, found.symbol);
      continue;
    }
    found.master = m;
    found.master_offset = static_cast<int32_t>(master_record_position(index));
    found.master_index = m->current_index;
    found.last_record = 0;
    security = found;
    return 1;
  }
  // Then the securities of XMASTER, numbered on after MASTER's.
  while (m->xmaster.usable && m->current_index - m->record_count < m->xmaster.count) {
    int index = m->current_index - m->record_count;
    uint8_t bytes[kXmasterRecordSize];
    errno = 0;
    if (!read_xmaster_record(m->xmaster, index, bytes)) {
      if (errno == 0) errno = EIO;
      report_error(kReadError);
      return 0;
    }
    ++m->current_index;
    MasterRecord record;
    int file_number = 0;
    if (!describe_xmaster_record(bytes, record, file_number)) continue;
    SecurityRecord found;
    describe_master_record(record, found);
    if (!data_layout_fits(record)) {
      report_bad_layout(m, record, found.symbol);
      continue;
    }
    found.file_number = static_cast<uint16_t>(file_number);
    found.master = m;
    found.master_offset = xmaster_hint(index);
    found.master_index = m->current_index;
    found.last_record = 0;
    security = found;
    return 1;
  }
  return 0;
}

long MspStore::seek_master(MasterHandle* master, int index, int origin) {
  MspMasterHandle* m = live_master(master);
  if (!m) return -1;
  return MSP_MASTER_SEEK(m, index, origin);
}

long MspStore::MSP_MASTER_SEEK(MspMasterHandle* m, int index, int origin) {
  long target = 0;
  switch (origin) {
    case kSeekStart:
      target = index;
      break;
    case kSeekCurrent:
      target = static_cast<long>(m->current_index) + index;
      break;
    case kSeekEnd:
      target = static_cast<long>(m->record_count) + (m->xmaster.usable ? m->xmaster.count : 0) - 1 +
               index;
      break;
    default:
      console_.print(kMasterSeekDirection);
      stop_run(255);
      return -1;
  }
  if (target < 0 || target >= SHRT_MAX) {
    errno = EINVAL;
    report_error(kMasterSeek);
    return -1;
  }
  m->current_index = static_cast<int16_t>(target);
  return static_cast<long>(master_record_position(m->current_index));
}

int MspStore::find_symbol(DataFileHandle* f, const char* symbol, int32_t hint) {
  MspMasterHandle* m = f->master;
  if (is_xmaster_hint(hint)) return find_in_xmaster(f, symbol, hint);
  // A hint is a record position handed back from an earlier walk; one that
  // is no record position of this file is no hint.
  int counter = 0;
  if (hint >= kMasterHeaderSize && hint % kMasterRecordSize == 0 &&
      hint / kMasterRecordSize - 1 < m->record_count)
    counter = hint / kMasterRecordSize - 1;
  uint8_t bytes[kMasterRecordSize];
  bool undecoded = false;  // bytes hold a record read but passed over undecoded
  while (counter < m->record_count) {
    if (!read_master_record(m, counter, bytes)) break;  // bytes left as they were
    ++counter;
    // A symbol field that begins with another character than the symbol
    // (neither NUL nor blank, which let the name stand for it) is another
    // security's: passed over without being decoded.
    const uint8_t first = bytes[kSymbolAt];
    if (first != 0 && first != ' ' && first != static_cast<uint8_t>(symbol[0])) {
      undecoded = true;
      continue;
    }
    undecoded = false;
    decode_master_record(bytes, f->record);
    // A record whose name begins with NUL is walked like any other, so the
    // search goes on past it too; a symbol longer than 8 characters is
    // never the security of its first 8.
    SecurityRecord found;
    describe_master_record(f->record, found);
    if (!is_valid_period(found.period) || found.long_symbol[0] != '\0') continue;
    if (std::strcmp(found.symbol, symbol) == 0) {
      f->master_record_position = static_cast<int32_t>(master_record_position(counter - 1));
      f->file_number = f->record.bytes[kFileNumberAt];
      f->xmaster_index = -1;
      return 1;
    }
  }
  // f->record keeps the last MASTER record read: a new security's record
  // is built on it.
  if (undecoded) decode_master_record(bytes, f->record);
  return find_in_xmaster(f, symbol, 0);
}

int MspStore::find_in_xmaster(DataFileHandle* f, const char* symbol, int32_t hint) {
  const XmasterFile& x = f->master->xmaster;
  if (!x.usable) return 0;
  int counter = 0;
  int32_t offset = hint & ~kXmasterHintTag;
  if (hint != 0 && offset >= kXmasterHeaderSize && offset % kXmasterRecordSize == 0 &&
      offset / kXmasterRecordSize - 1 < x.count)
    counter = offset / kXmasterRecordSize - 1;
  for (; counter < x.count; ++counter) {
    uint8_t bytes[kXmasterRecordSize];
    if (!read_xmaster_record(x, counter, bytes)) return 0;
    MasterRecord record;
    int file_number = 0;
    if (!describe_xmaster_record(bytes, record, file_number)) continue;
    SecurityRecord found;
    describe_master_record(record, found);
    if (std::strcmp(found.symbol, symbol) != 0) continue;
    f->record = record;
    f->file_number = file_number;
    f->xmaster_index = counter;
    std::memcpy(f->xmaster_record, bytes, sizeof bytes);
    f->master_record_position = xmaster_hint(counter);
    return 1;
  }
  return 0;
}

void MspStore::fill_master_record(DataFileHandle* f, const SecurityRecord& security,
                                  int file_number) {
  uint8_t* bytes = f->record.bytes;
  std::memset(bytes + kSymbolAt, ' ', kSymbolWidth);
  std::memcpy(bytes + kSymbolAt, security.symbol, strnlen(security.symbol, kSymbolWidth));
  // Readers that take the symbol as 14 characters must find blanks here.
  std::memset(bytes + kSymbolTailAt, ' ', kSymbolTailWidth);
  std::memset(bytes + kNameAt, ' ', kNameWidth);
  std::memcpy(bytes + kNameAt, security.name, strnlen(security.name, kNameWidth));
  bytes[kPeriodAt] =
      static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(security.period)));
  bytes[kFlagAt] = security.master_flag;
  bytes[kFieldCountAt] = security.field_count;
  bytes[kRecordLengthAt] = static_cast<uint8_t>(kFieldSize * security.field_count);
  bytes[kFileNumberAt] = static_cast<uint8_t>(file_number);
  f->record.first_date = security.first_date;
  f->record.last_date = security.last_date;
}

bool MspStore::write_master_record(DataFileHandle* f) {
  MspMasterHandle* m = f->master;
  uint8_t bytes[kMasterRecordSize];
  encode_master_record(f->record, bytes);
  // The records held mirror the file: a record that comes out as it
  // stands (a day written again as it was) is not written again.
  const size_t at = static_cast<size_t>(f->master_record_position) - kMasterHeaderSize;
  if (m->records.size() >= at + kMasterRecordSize &&
      std::memcmp(m->records.data() + at, bytes, kMasterRecordSize) == 0)
    return true;
  if (write_at(m->master_fp, bytes, kMasterRecordSize, f->master_record_position) !=
      kMasterRecordSize)
    return false;
  if (m->records.size() < at + kMasterRecordSize) m->records.resize(at + kMasterRecordSize);
  std::memcpy(m->records.data() + at, bytes, kMasterRecordSize);
  return true;
}

bool MspStore::write_directory_record(DataFileHandle* f) {
  MspMasterHandle* m = f->master;
  if (f->xmaster_index >= 0) {
    uint8_t bytes[kXmasterRecordSize];
    std::memcpy(bytes, f->xmaster_record, sizeof bytes);
    set_xmaster_dates(bytes, f->record.first_date, f->record.last_date);
    if (std::memcmp(bytes, f->xmaster_record, sizeof bytes) == 0) return true;
    if (!write_xmaster_record(m->xmaster, f->xmaster_index, bytes)) {
      note_write_failure(errno);
      report_error(m->xmaster.path.c_str());
      return false;
    }
    std::memcpy(f->xmaster_record, bytes, sizeof bytes);
    return true;
  }
  if (!write_master_record(f)) {
    note_write_failure(errno);
    report_error(m->master_path.c_str());
    return false;
  }
  // EMASTER follows only what MASTER holds.
  int index = f->master_record_position / kMasterRecordSize - 1;
  if (!emaster_write_dates(m->emaster, index, f->record.first_date, f->record.last_date)) {
    note_write_failure(errno);
    report_error(m->emaster.path.c_str());
    return false;
  }
  return true;
}

bool MspStore::data_layout_fits(const MasterRecord& record) {
  int field_count = record.bytes[kFieldCountAt];
  return (field_count == 5 || field_count == kMaxFieldCount) &&
         record.bytes[kRecordLengthAt] == kFieldSize * field_count;
}

void MspStore::tell_once(MspMasterHandle* m, const char* format, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (m->told.insert(text).second) console_.write(text);
}

void MspStore::report_bad_layout(MspMasterHandle* m, const MasterRecord& record,
                                 const char* symbol) {
  tell_once(m, kSkippedLayout, symbol, m->path.c_str(),
            static_cast<unsigned>(record.bytes[kFieldCountAt]),
            static_cast<unsigned>(record.bytes[kRecordLengthAt]));
}
