// The data-file half of the MetaStock operations: opening and creating a
// security's F<n>.DAT (with F<n>.DOP), and reading and writing its records.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "io/file_io.h"
#include "io/metastock/metastock_store.h"
#include "io/metastock/msp_messages.h"
#include "platform/byte_order.h"
#include "platform/console.h"
#include "platform/fatal.h"
#include "platform/file_lookup.h"
#include "platform/text_file.h"

namespace {

constexpr const char* kModule = "mspio";
// Records read ahead from the end of a data file when it is opened: the
// last one, which the search for the rewrite position reads first, and the
// days of a volume average before it.
constexpr int32_t kTailRecords = 64;

// The field list written beside a new data file, one line per field.
constexpr const char* kFiveFieldDop =
    "\"DATE\",0,0\n\"HIGH\",3,0\n\"LOW\",3,0\n\"CLOSE\",3,0\n\"VOL\",0,0\n";
constexpr const char* kSevenFieldDop =
    "\"DATE\",0,0\n\"OPEN\",3,0\n\"HIGH\",3,0\n\"LOW\",3,0\n\"CLOSE\",3,0\n\"VOL\",0,0\n\"OI\",0,"
    "0\n";

int16_t header_last_record(const DataFileHandle* f) {
  return load_s16(f->header + kDataHeaderLastRecordAt);
}

}  // namespace

DataFileHandle* MspStore::live_file(FileHandle* file) const {
  if (!file) return nullptr;
  for (const auto& f : files_)
    if (f.get() == file) return f.get();
  return nullptr;
}

DataFileHandle* MspStore::make_file_handle(MspMasterHandle* m) {
  auto f = std::make_unique<DataFileHandle>();
  f->master = m;
  blank_master_record(f->record);
  f->block.take_storage(spare_block_);
  DataFileHandle* handle = f.get();
  files_.insert(files_.begin(), std::move(f));
  return handle;
}

void MspStore::release_file_handle(DataFileHandle* f) {
  if (f->file_fp >= 0) close(f->file_fp);
  f->file_fp = -1;
  spare_block_.take_storage(f->block);
  files_.erase(std::find_if(files_.begin(), files_.end(),
                            [f](const auto& held) { return held.get() == f; }));
}

FileHandle* MspStore::open_security(MasterHandle* master, const char* symbol, int32_t hint) {
  MspMasterHandle* m = live_master(master);
  if (!m || !symbol) return nullptr;
  DataFileHandle* f = make_file_handle(m);
  bool found = find_symbol(f, symbol, hint) || (hint != 0 && find_symbol(f, symbol, 0));
  if (!found || refuse_shared_file(f) || !open_data_file(f, symbol)) {
    release_file_handle(f);
    return nullptr;
  }
  return f;
}

bool MspStore::open_data_file(DataFileHandle* f, const char* symbol) {
  if (!data_layout_fits(f->record)) {
    report_bad_layout(f->master, f->record, symbol);
    return false;
  }
  f->field_count = f->record.bytes[kFieldCountAt];
  f->record_length = f->record.bytes[kRecordLengthAt];
  std::string name = data_file_name(static_cast<unsigned>(f->file_number));
  f->data_path = f->master->names.find(name);
  if (f->data_path.empty()) {
    // A file made since the directory was listed, by another program.
    f->data_path = find_file_nocase(f->master->path, name);
    if (!f->data_path.empty()) f->master->names.added(base_name(f->data_path), false);
  }
  if (f->data_path.empty()) {
    errno = ENOENT;
    return false;
  }
  const bool listed_regular = f->master->names.is_regular(base_name(f->data_path));
  int fd = listed_regular ? open_listed_regular(f->data_path) : open_existing(f->data_path);
  if (fd < 0) {
    const int error = errno;
    if (error == kSymbolicLinkFile || error == kHardLinkedFile)
      tell_once(f->master, kLinkSkipped, symbol, f->data_path.c_str(), file_error_text(error));
    errno = error;
    return false;
  }

  std::memset(f->header, 0, sizeof f->header);
  const bool header_read =
      read_at(fd, f->header, static_cast<size_t>(f->record_length), 0) == f->record_length;
  // The header's count is believed only when the file holds that many
  // records; a security whose file says otherwise is left alone.  The
  // records before the count's end are read ahead at once: an update walks
  // back through them and averages their volumes (a rescan reads them all).
  int last_record = header_last_record(f);
  const int32_t counted = std::max(last_record - 1, 0);
  const int32_t wanted = whole_files() ? counted : std::min<int32_t>(kTailRecords, counted);
  const bool holds_count =
      header_read && last_record >= 1 &&
      f->block.read_tail(fd, 1, last_record, f->record_length, wanted) == wanted;
  if (!holds_count) {
    struct stat info {};
    long records_present = 0;
    if (header_read && fstat(fd, &info) == 0)
      records_present = static_cast<long>(info.st_size / f->record_length);
    tell_once(f->master, kSkippedCount, symbol, f->data_path.c_str(), last_record, records_present);
    close(fd);
    return false;
  }
  f->file_fp = fd;
  f->current_index = 0;
  f->changed = false;
  f->counted_when_opened = static_cast<int16_t>(last_record);
  return true;
}

namespace {

// A data file made but not yet written (no bytes), or holding only its
// header record: what an addition stopped before its directory record
// leaves.  Opened without waiting and through no link.
bool file_holds_no_price(const std::string& path) {
  struct stat info {};
  int fd = open_regular_file(path, O_RDONLY | O_NOFOLLOW, 0, &info);
  if (fd < 0) return false;
  uint8_t header[kMaxDataRecordSize] = {};
  const bool empty =
      info.st_size == 0 ||
      (info.st_size >= kDataHeaderLastRecordAt + 2 && info.st_size <= kMaxDataRecordSize &&
       read_at(fd, header, static_cast<size_t>(info.st_size), 0) == info.st_size &&
       load_s16(header + kDataHeaderLastRecordAt) == 1);
  close(fd);
  return empty;
}

}  // namespace

int MspStore::choose_file_number(MspMasterHandle* m) {
  bool used[kMaxFileNumber + 1] = {};
  for (int index = 0; index < m->record_count; ++index) {
    uint8_t bytes[kMasterRecordSize];
    if (!read_master_record(m, index, bytes)) break;
    used[bytes[kFileNumberAt]] = true;
  }
  // Read afresh: a number is taken only when no file holds it now, and a
  // file removed by the completion of a stopped addition frees its number.
  const DataFileSet present = present_data_files(m);
  for (int number = 1; number <= kMaxFileNumber; ++number)
    if (present[static_cast<size_t>(number)]) used[number] = true;
  int next = m->highest_file_number + 1;
  if (next >= 1 && next <= kMaxFileNumber && !used[next]) return next;
  // Past 255, or the next number is taken already: the lowest free one.
  for (int number = 1; number <= kMaxFileNumber; ++number)
    if (!used[number]) return number;
  return -1;
}

FileHandle* MspStore::refuse_addition(DataFileHandle* f, const SecurityRecord& security,
                                      const char* why) {
  if (why) console_.print(kNotAdded, security.symbol, f->master->path.c_str(), why);
  release_file_handle(f);
  return nullptr;
}

bool MspStore::create_data_file(DataFileHandle* f, const std::string& path, bool replace) {
  f->data_path = path;
  std::memset(f->header, 0, sizeof f->header);
  store_s16(f->header + kDataHeaderLastRecordAt, 1);
  // Made anew, or emptied in place: never through a link, nor into a file
  // with other hard links; on the disk before any directory record names
  // it.
  int fd = replace ? open_for_update(path, O_RDWR | O_CREAT | O_TRUNC)
                   : open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0 ||
      write_at(fd, f->header, static_cast<size_t>(f->record_length), 0) != f->record_length ||
      fdatasync(fd) != 0) {
    note_write_failure(errno);
    console_.print(kUnableToCreate, path.c_str());
    if (fd >= 0) {
      close(fd);
      unlink(path.c_str());
    }
    return false;
  }
  f->file_fp = fd;
  f->master->names.added(base_name(path));
  return true;
}

bool MspStore::write_field_list(MspMasterHandle* m, int file_number, int field_count,
                                std::string& dop_path) {
  dop_path = m->names.find(field_list_file_name(static_cast<unsigned>(file_number)));
  const bool existed = !dop_path.empty();
  if (!existed)
    dop_path = join_path(m->path, field_list_file_name(static_cast<unsigned>(file_number)));
  TextWriter dop;
  bool dop_written = dop.open(dop_path, "w");
  if (dop_written && field_count == 5) dop.write(kFiveFieldDop, std::strlen(kFiveFieldDop));
  if (dop_written && field_count == 7) dop.write(kSevenFieldDop, std::strlen(kSevenFieldDop));
  const bool whole = dop.close() && dop_written;
  if (!whole) {
    note_write_failure(errno);
    // Shown in upper case, as the messages show every path they name.
    std::string shown = dop_path;
    for (char& c : shown) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    console_.print(kUnableToCreate, shown.c_str());
  }
  if (!existed && dop_written) m->names.added(base_name(dop_path));
  return whole;
}

bool MspStore::complete_addition(FileHandle* file) {
  DataFileHandle* f = live_file(file);
  if (!f) return false;
  // The securities of XMASTER have no field list beside their F<n>.MWD.
  if (f->xmaster_index >= 0) return true;
  std::string dop_path;
  return write_field_list(f->master, f->file_number, f->field_count, dop_path);
}

FileHandle* MspStore::create_security(MasterHandle* master, const SecurityRecord& security) {
  MspMasterHandle* m = live_master(master);
  if (!m) return nullptr;
  DataFileHandle* f = make_file_handle(m);
  auto refuse = [&](const char* why) { return refuse_addition(f, security, why); };
  if (find_symbol(f, security.symbol, 0)) return refuse(nullptr);
  if (security.field_count != 5 && security.field_count != kMaxFieldCount)
    return refuse(kBadFieldCount);
  if (const char* why = master_refusal(m)) return refuse(why);
  if (m->record_count >= kMaxMasterRecords) {
    // A newer directory goes on in XMASTER: one it has, or a new one
    // beside an EMASTER in step.  A directory of MASTER alone, or one
    // whose files do not agree, takes no more.
    if (takes_extended_security(m)) return create_in_xmaster(f, security);
    return refuse(kMasterFull);
  }
  int file_number = choose_file_number(m);
  if (file_number < 0) return refuse(kNoFileNumber);

  fill_master_record(f, security, file_number);
  f->file_number = file_number;
  f->xmaster_index = -1;
  f->field_count = security.field_count;
  f->record_length = kFieldSize * security.field_count;

  // The data file first: when it cannot be made, MASTER stays as it was.
  if (!create_data_file(f, join_path(m->path, data_file_name(static_cast<unsigned>(file_number))),
                        false))
    return refuse(nullptr);

  // A field list that cannot be written leaves the security without it (a
  // failed write is noted, so the run stops and the next completes it).
  std::string dop_path;
  const bool dop_existed =
      !m->names.find(field_list_file_name(static_cast<unsigned>(file_number))).empty();
  write_field_list(m, file_number, security.field_count, dop_path);
  // The new names on the disk before MASTER names the file.
  if (!sync_directory(m->path)) {
    note_write_failure(errno);
    report_error(m->path.c_str());
    unlink(f->data_path.c_str());
    m->names.removed(base_name(f->data_path));
    if (!dop_existed) {
      unlink(dop_path.c_str());
      m->names.removed(base_name(dop_path));
    }
    return refuse(nullptr);
  }

  int16_t old_count = m->record_count;
  int16_t old_highest = m->highest_file_number;
  // The records first, each past its file's count, then MASTER's header and
  // EMASTER's: a run stopped in between leaves at most EMASTER's header a
  // record behind, which the next run completes.
  EmasterFile& e = m->emaster;
  bool with_emaster = e.in_step;
  bool written = !with_emaster || emaster_append(e, old_count, security, file_number);
  if (!written) {
    note_write_failure(errno);
    report_error(e.path.c_str());
  }
  m->record_count = static_cast<int16_t>(old_count + 1);
  if (file_number > m->highest_file_number)
    m->highest_file_number = static_cast<int16_t>(file_number);
  f->master_record_position = kMasterRecordSize * m->record_count;
  // A header write that failed may have reached the file in part and
  // count the new record all the same: its data file then stays, empty,
  // for the security MASTER may name (which the next run finds, or takes
  // for what a stopped addition left and removes).
  bool maybe_counted = false;
  if (written) {
    const bool record_written = write_master_record(f);
    maybe_counted = record_written;
    if (!record_written || !write_master_header(m)) {
      note_write_failure(errno);
      report_error(m->master_path.c_str());
      written = false;
    }
  }
  if (!written) {
    m->record_count = old_count;
    m->highest_file_number = old_highest;
    if (!maybe_counted) {
      unlink(f->data_path.c_str());
      m->names.removed(base_name(f->data_path));
      if (!dop_existed) {
        unlink(dop_path.c_str());
        m->names.removed(base_name(dop_path));
      }
    }
    return refuse(nullptr);
  }
  if (with_emaster) {
    if (emaster_write_header(e, m->record_count, m->highest_file_number)) {
      e.pairs.resize(static_cast<size_t>(m->record_count), false);
      e.pairs.back() = true;
    } else {
      note_write_failure(errno);
      report_error(e.path.c_str());
      e.in_step = false;
    }
  }
  // The addition is whole on the disk before its journal goes.
  m->records_unsynced = true;
  sync_master_files(m);
  f->current_index = 0;
  f->changed = false;
  return f;
}

int MspStore::seek_price(FileHandle* file, int32_t index, int origin) {
  DataFileHandle* f = live_file(file);
  if (!f) return -1;
  return MSP_FILE_SEEK(f, index, origin);
}

int MspStore::MSP_FILE_SEEK(DataFileHandle* f, int32_t index, int origin) {
  long long target = 0;
  switch (origin) {
    case kSeekStart:
      target = index;
      break;
    case kSeekCurrent:
      target = static_cast<long long>(f->current_index) + index;
      break;
    case kSeekEnd:
      target = static_cast<long long>(header_last_record(f)) + index - 1;
      break;
    default:
      console_.print(kFileSeekDirection);
      stop_run(255);
      return -1;
  }
  // Index -1 is the header record, which a file without price records
  // stands at from its end; nothing lies before it, nothing past 16 bits.
  if (target < -1 || target >= SHRT_MAX) {
    errno = EINVAL;
    report_error(kFileSeek);
    return -1;
  }
  f->current_index = static_cast<int32_t>(target);
  return 0;
}

void MspStore::get_security(FileHandle* file, SecurityRecord& security) {
  DataFileHandle* f = live_file(file);
  security = SecurityRecord{};
  if (!f) return;
  describe_master_record(f->record, security);
  security.file_number = static_cast<uint16_t>(f->file_number);
  security.last_record = header_last_record(f);
  security.master = f->master;
  security.master_offset = f->master_record_position;
  security.master_index = f->master->current_index;
}

std::string MspStore::listed_file_name(MasterHandle*, const SecurityRecord& security) const {
  return data_file_name(security.file_number);
}

DataFileSet MspStore::present_data_files(MasterHandle* master) const {
  DataFileSet present;
  const MspMasterHandle* m = live_master(master);
  if (!m) return present;
  if (DIR* dir = opendir(m->path.c_str())) {
    while (dirent* entry = readdir(dir)) {
      int number = data_file_number(entry->d_name);
      if (number > 0) present[static_cast<size_t>(number)] = true;
    }
    closedir(dir);
  }
  return present;
}

bool MspStore::data_file_holds_no_price(MasterHandle* master, int file_number) const {
  const MspMasterHandle* m = live_master(master);
  if (!m || file_number < 1 || file_number > kMaxFileNumber) return false;
  const std::string path =
      find_file_nocase(m->path, data_file_name(static_cast<unsigned>(file_number)));
  return !path.empty() && file_holds_no_price(path);
}

bool MspStore::remove_data_file(MasterHandle* master, int file_number) {
  MspMasterHandle* m = live_master(master);
  if (!m || file_number < 1 || file_number > kMaxFileNumber) return false;
  const std::string path =
      find_file_nocase(m->path, data_file_name(static_cast<unsigned>(file_number)));
  if (path.empty() || unlink(path.c_str()) != 0) return false;
  m->names.removed(base_name(path));
  // Gone on the disk before the journal that asked for it.
  return sync_directory(m->path);
}

int32_t MspStore::tell_price(FileHandle* file) {
  DataFileHandle* f = live_file(file);
  return f ? f->current_index : 0;
}

int MspStore::read_price(FileHandle* file, PriceRecord& price) {
  DataFileHandle* f = live_file(file);
  if (!f) return -1;
  const int32_t end = header_last_record(f);
  if (f->current_index + 1 >= end) return 0;
  ssize_t got = 0;
  const uint8_t* bytes =
      f->block.find(f->file_fp, f->current_index + 1, end, f->record_length, got);
  if (got < 0) {
    report_error(kReadError);
    return -1;
  }
  if (!bytes) return 0;
  decode_price(bytes, f->field_count, price);
  ++f->current_index;
  return 1;
}

int MspStore::write_price(FileHandle* file, const PriceRecord& price) {
  DataFileHandle* f = live_file(file);
  if (!f) return 0;
  // Never over the header record, and never past what 16 bits count.
  if (f->current_index < 0 || f->current_index + 2 > SHRT_MAX) return 0;
  uint8_t bytes[kMaxDataRecordSize];
  encode_price(price, f->field_count, bytes);
  off_t position = static_cast<off_t>(f->current_index + 1) * f->record_length;
  f->wrote = true;
  ssize_t put = write_at(f->file_fp, bytes, static_cast<size_t>(f->record_length), position);
  if (put != f->record_length) {
    if (put < 0) report_error(f->data_path.c_str());
    f->block.drop();  // what the file holds there now is not known
    return 0;
  }
  f->block.written(f->current_index + 1, bytes, f->record_length);
  ++f->current_index;
  if (f->current_index == 1) f->record.first_date = price.date;
  store_s16(f->header + kDataHeaderLastRecordAt, static_cast<int16_t>(f->current_index + 1));
  f->record.last_date = price.date;
  f->changed = true;
  return static_cast<int>(put);
}

int32_t MspStore::read_prices(FileHandle* file, PriceRecord* prices, int32_t max) {
  DataFileHandle* f = live_file(file);
  if (!f) return 0;
  const int32_t end = header_last_record(f);
  int32_t count = 0;
  while (count < max && f->current_index + 1 < end) {
    // All that is asked for in one read, kept in the block for the
    // comparison of the rewrite that follows.
    ssize_t got = 0;
    int32_t held = 0;
    const uint8_t* bytes = f->block.span(f->file_fp, f->current_index + 1, end, f->record_length,
                                         max - count, held, got);
    if (got < 0) report_error(kReadError);
    if (!bytes) break;
    const int32_t first = f->current_index + 1;
    const int32_t own_form =
        decode_prices(bytes, f->field_count, f->record_length, held, prices + count);
    // A run of such records read one after another is one range.
    if (first != f->own_form_end || f->own_form_end == f->own_form_first) f->own_form_first = first;
    f->own_form_end = first + own_form;
    count += held;
    f->current_index += held;
  }
  return count;
}

int32_t MspStore::held_prices(FileHandle* file, const PriceRecord* prices, int32_t count,
                              int32_t as_read) {
  DataFileHandle* f = live_file(file);
  if (!f || f->current_index < 0) return 0;
  const int32_t end = header_last_record(f);
  const int32_t counted = end - 1 - f->current_index;
  const int32_t compared = std::min(count, counted);
  if (compared <= 0) return 0;
  // The records as read (the block mirrors the file), those not read yet
  // read now.
  ssize_t got = 0;
  int32_t held = 0;
  const uint8_t* bytes =
      f->block.span(f->file_fp, f->current_index + 1, end, f->record_length, compared, held, got);
  if (!bytes) return 0;
  // Records decoded from these very bytes, nothing written since, are
  // held when the bytes are the form their values are written in.
  const int32_t first = f->current_index + 1;
  const int32_t own_form =
      f->own_form_first <= first && first < f->own_form_end ? f->own_form_end - first : 0;
  const int32_t same = f->wrote ? 0 : std::clamp(std::min(as_read, own_form), 0, held);
  const size_t length = static_cast<size_t>(f->record_length);
  return same + prices_encoded_as(prices + same, f->field_count, f->record_length, held - same,
                                  bytes + static_cast<size_t>(same) * length);
}

int32_t MspStore::write_prices(FileHandle* file, const PriceRecord* prices, int32_t count,
                               int32_t held) {
  DataFileHandle* f = live_file(file);
  if (!f || count <= 0) return 0;
  // Never over the header record, and never past what 16 bits count.
  if (f->current_index < 0) return 0;
  const int32_t fits = std::clamp<int32_t>(SHRT_MAX - 1 - f->current_index, 0, count);
  held = std::clamp<int32_t>(held, 0, fits);
  const int32_t first = f->current_index;
  const size_t length = static_cast<size_t>(f->record_length);
  if (fits > held) {
    std::vector<uint8_t>& bytes = write_bytes_;
    bytes.resize(static_cast<size_t>(fits - held) * length);
    for (int32_t i = held; i < fits; ++i)
      encode_price(prices[i], f->field_count,
                   bytes.data() + static_cast<size_t>(i - held) * length);
    const off_t from = static_cast<off_t>(first + held + 1) * f->record_length;
    const off_t to = from + static_cast<off_t>(bytes.size());
    const off_t counted_end = static_cast<off_t>(header_last_record(f)) * f->record_length;
    // A write over records the file counts that also makes it longer gets
    // its new space first: a full disk then changes nothing.
    if (from < counted_end && to > counted_end && !reserve_space(f->file_fp, counted_end, to)) {
      report_error(f->data_path.c_str());
      return held;
    }
    f->wrote = true;
    const ssize_t put = write_at(f->file_fp, bytes.data(), bytes.size(), from);
    if (put != static_cast<ssize_t>(bytes.size())) {
      const int error = errno;
      if (put < 0) report_error(f->data_path.c_str());
      // The counted records written over go back as the block read them;
      // bytes past the count may stay changed (no record counts them).
      const off_t over = std::min(to, counted_end) - from;
      const uint8_t* old_bytes =
          over > 0
              ? f->block.holding(first + held + 1, static_cast<int32_t>(over / f->record_length),
                                 f->record_length)
              : nullptr;
      if ((over > 0 && (!old_bytes || write_at(f->file_fp, old_bytes, static_cast<size_t>(over),
                                               from) != over)) ||
          to > counted_end)
        note_file_left_changed();
      f->block.drop();  // what the file holds there now is not known
      errno = error;
      return held;
    }
    for (int32_t i = held; i < fits; ++i)
      f->block.written(first + i + 1, bytes.data() + static_cast<size_t>(i - held) * length,
                       f->record_length);
  }
  if (fits == 0) return 0;
  f->current_index = first + fits;
  if (first == 0) f->record.first_date = prices[0].date;
  store_s16(f->header + kDataHeaderLastRecordAt, static_cast<int16_t>(f->current_index + 1));
  f->record.last_date = prices[fits - 1].date;
  f->changed = true;
  return fits;
}

int MspStore::close_security(FileHandle* file) {
  DataFileHandle* f = live_file(file);
  // A handle released already counts as one whose file is closed.
  if (file && !f) assertion_failed("f->file_fp >= 0", kModule, __LINE__);
  ZAN_ASSERT(f, kModule);
  ZAN_ASSERT(f->file_fp >= 0, kModule);
  // The directory record, then the header that counts the records: a
  // failure stops there, so the next run finds the file as counted before
  // and does the work again (from the journal, when one was written).
  // The file reaches the disk as it is closed (its directory record with
  // the directory's files, see sync_directory_files): no journal is
  // removed, and no interchange file, before the days it holds are safe.
  int result = 0;
  if (f->changed) {
    // The header as read counts the records still (a last day written
    // again): it stands in the file as it is.
    const bool recounted = header_last_record(f) != f->counted_when_opened;
    f->master->records_unsynced = true;
    if (!write_directory_record(f)) {
      result = -1;
    } else if ((recounted && write_at(f->file_fp, f->header, static_cast<size_t>(f->record_length),
                                      0) != f->record_length) ||
               ((f->wrote || recounted) && fdatasync(f->file_fp) != 0)) {
      note_write_failure(errno);
      report_error(f->data_path.c_str());
      result = -1;
    }
  }
  int error = errno;
  // A file system that writes back late (NFS) may tell a lost write
  // only here.
  const int fd = f->file_fp;
  f->file_fp = -1;
  if (close(fd) != 0 && (f->changed || f->wrote) && result == 0) {
    error = errno;
    note_write_failure(error);
    report_error(f->data_path.c_str());
    result = -1;
  }
  release_file_handle(f);
  errno = error;
  return result;
}

bool MspStore::sync_master_files(MspMasterHandle* m) {
  if (!m->records_unsynced) return true;
  const std::pair<int, const std::string*> files[] = {{m->master_fp, &m->master_path},
                                                      {m->emaster.fd, &m->emaster.path},
                                                      {m->xmaster.fd, &m->xmaster.path}};
  for (const auto& [fd, path] : files) {
    if (fd >= 0 && fdatasync(fd) != 0) {
      note_write_failure(errno);
      report_error(path->c_str());
      return false;
    }
  }
  m->records_unsynced = false;
  return true;
}

int MspStore::sync_directory_files(MasterHandle* master) {
  MspMasterHandle* m = live_master(master);
  if (!m) return 0;
  return sync_master_files(m) ? 0 : -1;
}

int MspStore::choose_extended_file_number(MspMasterHandle* m, std::string& reuse) {
  const XmasterFile& x = m->xmaster;
  std::vector<bool> used(UINT16_MAX + 1, false);
  // The records as held for the run.
  const std::vector<uint8_t>& records = x.records;
  if (records.size() < static_cast<size_t>(x.count) * kXmasterRecordSize) return -1;
  for (int index = 0; index < x.count; ++index)
    used[load_u16(records.data() + static_cast<size_t>(index) * kXmasterRecordSize +
                  kXmasterFileNumberAt)] = true;
  reuse.clear();
  for (int number = std::max(x.next_file_number, kFirstExtendedFileNumber); number <= UINT16_MAX;
       ++number) {
    if (used[number]) continue;
    std::string path = m->names.find(data_file_name(static_cast<unsigned>(number)));
    if (path.empty()) return number;
    // An empty data file that no record names is what an addition stopped
    // before XMASTER's header leaves; it is taken again.  Any other file of
    // that name is kept and the number passed over.
    if (file_holds_no_price(path)) {
      reuse = path;
      return number;
    }
  }
  return -1;
}

FileHandle* MspStore::create_in_xmaster(DataFileHandle* f, const SecurityRecord& security) {
  MspMasterHandle* m = f->master;
  XmasterFile& x = m->xmaster;
  uint8_t record[kXmasterRecordSize];
  encode_new_xmaster_record(security, kFirstExtendedFileNumber, record);
  MasterRecord as_master;
  int file_number = 0;
  if (!describe_xmaster_record(record, as_master, file_number))
    return refuse_addition(f, security, kNotStorable);
  if (!x.usable && !create_xmaster(x, m->path, m->emaster.header + kEmasterStampAt)) {
    note_write_failure(errno);
    // An unfinished one is named as it is spelled.
    const std::string path = x.path.empty() ? join_path(m->path, "XMASTER") : x.path;
    console_.print(kUnableToCreate, path.c_str());
    return refuse_addition(f, security, nullptr);
  }
  // A count cut for the walk would put the new record over a counted one.
  if (x.header_count != x.count || m->record_count + x.count + 1 >= SHRT_MAX)
    return refuse_addition(f, security, kXmasterFull);
  std::string reuse;
  file_number = choose_extended_file_number(m, reuse);
  if (file_number < 0) return refuse_addition(f, security, kNoFileNumber);

  encode_new_xmaster_record(security, file_number, record);
  describe_xmaster_record(record, f->record, file_number);
  f->file_number = file_number;
  f->field_count = security.field_count;
  f->record_length = kFieldSize * security.field_count;
  bool replace = !reuse.empty();
  std::string data_path =
      replace ? reuse : join_path(m->path, data_file_name(static_cast<unsigned>(file_number)));
  if (!create_data_file(f, data_path, replace)) return refuse_addition(f, security, nullptr);

  // The record past the count first, then the header that counts it; the
  // file's name on the disk before either names it.  A header write that
  // failed may count the record all the same: the data file then stays,
  // empty, as in MASTER.
  int index = x.count;
  const bool record_written = sync_directory(m->path) && write_xmaster_record(x, index, record);
  if (!record_written || !write_xmaster_header(x, index + 1, file_number + 1)) {
    note_write_failure(errno);
    report_error(x.path.c_str());
    if (!record_written) {
      unlink(f->data_path.c_str());
      m->names.removed(base_name(f->data_path));
    }
    return refuse_addition(f, security, nullptr);
  }
  x.count = index + 1;
  f->xmaster_index = index;
  std::memcpy(f->xmaster_record, record, sizeof record);
  f->master_record_position = xmaster_hint(index);
  // The addition is whole on the disk before its journal goes.
  m->records_unsynced = true;
  sync_master_files(m);
  f->current_index = 0;
  f->changed = false;
  return f;
}
