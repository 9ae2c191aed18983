#include "io/metastock/xmaster.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "io/file_io.h"
#include "io/metastock/directory_file.h"
#include "platform/byte_order.h"
#include "platform/file_lookup.h"

namespace {

constexpr const char* kXmasterName = "XMASTER";

off_t xmaster_record_position(int index) {
  return static_cast<off_t>(kXmasterRecordSize) * (index + 1);
}

// Length of NUL-terminated text in a field of width bytes.
int text_length(const uint8_t* at, int width) {
  int length = 0;
  while (length < width && at[length] != 0) ++length;
  return length;
}

// "F" digits ".MWD" in any case: a data file of XMASTER's numbers, with
// leading zeros too (such a file is no one's, but not certainly so).
bool is_extended_data_file(const std::string& name) { return is_numbered_file_name(name, ".MWD"); }

// Whether the directory holds such a file; true when it cannot be read.
bool holds_extended_data_file(const std::string& directory) {
  DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
  if (!listing) return true;
  bool found = false;
  while (dirent* entry = readdir(listing))
    if (is_extended_data_file(entry->d_name)) found = true;
  closedir(listing);
  return found;
}

// Whether the open file's size bytes are what a creation of XMASTER that
// stopped before its header was whole leaves: the first bytes of the
// header it was to write.
bool holds_header_start(int fd, off_t size, const uint8_t* stamp) {
  if (size < 0 || size >= kXmasterHeaderSize) return false;
  uint8_t meant[kXmasterHeaderSize];
  encode_new_xmaster_header(stamp, meant);
  uint8_t held[kXmasterHeaderSize];
  const auto length = static_cast<size_t>(size);
  return read_at(fd, held, length, 0) == static_cast<ssize_t>(length) &&
         std::memcmp(held, meant, length) == 0;
}

}  // namespace

bool describe_xmaster_record(const uint8_t* record, MasterRecord& as_master, int& file_number) {
  if (record[0] != kXmasterRecordMark) return false;
  if (!is_valid_period(static_cast<char>(record[kXmasterPeriodAt]))) return false;
  int symbol_length = text_length(record + kXmasterSymbolAt, kXmasterSymbolWidth);
  // Longer symbols cannot be told apart in the loader's 8 characters.
  if (symbol_length < 1 || symbol_length > kSymbolWidth) return false;
  file_number = load_u16(record + kXmasterFileNumberAt);
  if (file_number < kFirstExtendedFileNumber) return false;

  blank_master_record(as_master);
  uint8_t* bytes = as_master.bytes;
  int field_count = field_count_of_bits(record[kXmasterFieldBitsAt]);
  bytes[kFileNumberAt] = 0;  // no MASTER number: the handle keeps the real one
  bytes[kFieldCountAt] = static_cast<uint8_t>(field_count);
  bytes[kRecordLengthAt] = static_cast<uint8_t>(kFieldSize * field_count);
  std::memset(bytes + kNameAt, ' ', kNameWidth);
  std::memcpy(bytes + kNameAt, record + kXmasterNameAt,
              static_cast<size_t>(text_length(record + kXmasterNameAt, kNameWidth)));
  bytes[kPeriodAt] = record[kXmasterPeriodAt];
  std::memset(bytes + kSymbolAt, ' ', kSymbolWidth);
  std::memcpy(bytes + kSymbolAt, record + kXmasterSymbolAt, static_cast<size_t>(symbol_length));
  bytes[kFlagAt] = ' ';
  as_master.first_date = date_of_yyyymmdd(load_u32(record + kXmasterFirstDayAt));
  as_master.last_date = date_of_yyyymmdd(load_u32(record + kXmasterLastDayAt));
  return true;
}

void set_xmaster_dates(uint8_t* record, float first_date, float last_date) {
  uint32_t first = yyyymmdd_of(first_date);
  if (first != 0) {
    store_u32(record + kXmasterStartDayAt, first);
    store_u32(record + kXmasterFirstDayAt, first);
  }
  store_u32(record + kXmasterLastDayAt, yyyymmdd_of(last_date));
}

void encode_new_xmaster_record(const SecurityRecord& security, int file_number, uint8_t* record) {
  std::memset(record, 0, kXmasterRecordSize);
  record[0] = kXmasterRecordMark;
  store_field_text(record + kXmasterSymbolAt, kXmasterSymbolWidth, security.symbol, kSymbolWidth);
  store_field_text(record + kXmasterNameAt, kXmasterNameWidth, security.name, kNameWidth);
  record[kXmasterPeriodAt] =
      static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(security.period)));
  store_u16(record + kXmasterFileNumberAt, static_cast<uint16_t>(file_number));
  record[kXmasterFieldBitsAt] = field_bits(security.field_count);
  store_u32(record + kXmasterStartDayAt, kXmasterEmptyStart);
  set_xmaster_dates(record, security.first_date, security.last_date);
}

void encode_new_xmaster_header(const uint8_t* stamp, uint8_t* header) {
  std::memset(header, 0, kXmasterHeaderSize);
  std::memcpy(header, kXmasterMagic, sizeof kXmasterMagic);
  std::memcpy(header + kXmasterStampAt, stamp, kStampSize);
  store_u16(header + kXmasterNextFileAt, static_cast<uint16_t>(kFirstExtendedFileNumber));
}

bool open_xmaster(XmasterFile& x, const std::string& directory, int walk_room, bool master_writable,
                  const uint8_t* stamp, const char*& why) {
  x = XmasterFile{};
  why = nullptr;
  std::string path = find_file_nocase(directory, kXmasterName);
  if (path.empty()) return false;
  x.path = path;
  x.fd = open_existing(path);
  struct stat info {};
  if (x.fd < 0 || fstat(x.fd, &info) != 0) {
    why = "it cannot be opened";
    return true;
  }
  if (master_writable && !opened_for_writing(x.fd)) {
    why = "it cannot be written";
    return true;
  }
  // Nothing is lost when an unfinished one is made anew, so long as no
  // data file tells that it once held securities.
  if (holds_header_start(x.fd, info.st_size, stamp) && !holds_extended_data_file(directory)) {
    x.unfinished = true;
    return true;
  }
  if (read_at(x.fd, x.header, kXmasterHeaderSize, 0) != kXmasterHeaderSize ||
      std::memcmp(x.header, kXmasterMagic, sizeof kXmasterMagic) != 0) {
    why = "it lacks the XMASTER mark";
    return true;
  }
  int count = load_u16(x.header + kXmasterCountAt);
  long present = static_cast<long>((info.st_size - kXmasterHeaderSize) / kXmasterRecordSize);
  if (count != load_u16(x.header + kXmasterCountAgainAt)) {
    why = "its two record counts differ";
    return true;
  }
  if (count > present) {
    why = "it holds fewer records than it counts";
    return true;
  }
  // The walk numbers MASTER's and XMASTER's records in 16 bits.
  x.header_count = count;
  x.count = std::min(count, std::max(walk_room, 0));
  x.next_file_number = load_u16(x.header + kXmasterNextFileAt);
  x.records.resize(static_cast<size_t>(count) * kXmasterRecordSize);
  if (read_at(x.fd, x.records.data(), x.records.size(), kXmasterHeaderSize) !=
      static_cast<ssize_t>(x.records.size())) {
    x.records.clear();
    why = "it cannot be read";
    return true;
  }
  x.usable = true;
  return true;
}

bool close_xmaster(XmasterFile& x) {
  const bool closed = x.fd < 0 || close(x.fd) == 0;
  x.fd = -1;
  x.usable = false;
  return closed;
}

bool create_xmaster(XmasterFile& x, const std::string& directory, const uint8_t* stamp) {
  uint8_t header[kXmasterHeaderSize];
  encode_new_xmaster_header(stamp, header);
  // An unfinished one is replaced only while it is still as it was found.
  const bool replace = x.unfinished;
  if (replace) {
    struct stat info {};
    if (x.fd < 0 || fstat(x.fd, &info) != 0 || !holds_header_start(x.fd, info.st_size, stamp)) {
      errno = EEXIST;
      return false;
    }
  }
  const std::string path = replace ? x.path : join_path(directory, kXmasterName);
  const int fd = make_directory_file(path, header, sizeof header, replace);
  if (fd < 0) return false;
  if (x.fd >= 0) close(x.fd);
  x = XmasterFile{};
  x.path = path;
  x.fd = fd;
  std::memcpy(x.header, header, sizeof header);
  x.usable = true;
  x.count = 0;
  x.header_count = 0;
  x.next_file_number = kFirstExtendedFileNumber;
  return true;
}

bool read_xmaster_record(const XmasterFile& x, int index, uint8_t* record) {
  const size_t at = static_cast<size_t>(index) * kXmasterRecordSize;
  if (index < 0 || at + kXmasterRecordSize > x.records.size()) {
    errno = EIO;  // a record the file did not give when it was read
    return false;
  }
  std::memcpy(record, x.records.data() + at, kXmasterRecordSize);
  return true;
}

bool write_xmaster_record(XmasterFile& x, int index, const uint8_t* record) {
  if (write_at(x.fd, record, kXmasterRecordSize, xmaster_record_position(index)) !=
      kXmasterRecordSize)
    return false;
  const size_t at = static_cast<size_t>(index) * kXmasterRecordSize;
  if (x.records.size() < at + kXmasterRecordSize) x.records.resize(at + kXmasterRecordSize);
  std::memcpy(x.records.data() + at, record, kXmasterRecordSize);
  return true;
}

bool write_xmaster_header(XmasterFile& x, int count, int next_file_number) {
  uint8_t header[kXmasterHeaderSize];
  std::memcpy(header, x.header, sizeof header);
  store_u16(header + kXmasterCountAt, static_cast<uint16_t>(count));
  store_u16(header + kXmasterCountAgainAt, static_cast<uint16_t>(count));
  store_u16(header + kXmasterNextFileAt, static_cast<uint16_t>(next_file_number));
  if (write_at(x.fd, header, sizeof header, 0) != kXmasterHeaderSize) return false;
  std::memcpy(x.header, header, sizeof header);
  x.header_count = count;
  x.next_file_number = next_file_number;
  return true;
}
