#include "io/metastock/emaster.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "io/file_io.h"
#include "io/metastock/msp_format.h"
#include "platform/byte_order.h"
#include "platform/file_lookup.h"

namespace {

constexpr const char* kEmasterName = "EMASTER";
constexpr uint8_t kMetaStockMark[2] = {'6', '6'};

off_t emaster_record_position(int index) {
  return static_cast<off_t>(kEmasterRecordSize) * (index + 1);
}

// Fixed-width text up to its first NUL, trailing blanks removed.
std::string field_text(const uint8_t* at, int width) {
  int length = 0;
  while (length < width && at[length] != 0) ++length;
  while (length > 0 && at[length - 1] == ' ') --length;
  return std::string(reinterpret_cast<const char*>(at), static_cast<size_t>(length));
}

}  // namespace

bool emaster_record_pairs(const uint8_t* e, const uint8_t* m) {
  // MASTER keeps 8 characters of the symbol; EMASTER may hold more.
  return e[kEmasterFileNumberAt] == m[kFileNumberAt] &&
         field_text(e + kEmasterSymbolAt, kSymbolWidth) == field_text(m + kSymbolAt, kSymbolWidth);
}

void set_emaster_dates(uint8_t* record, float first_date, float last_date) {
  store_real(record + kEmasterFirstDateAt, first_date);
  store_real(record + kEmasterLastDateAt, last_date);
  store_u32(record + kEmasterFirstDayAt, yyyymmdd_of(first_date));
}

void encode_new_emaster_record(const SecurityRecord& security, int file_number, const uint8_t* mark,
                               uint8_t* record) {
  std::memset(record, 0, kEmasterRecordSize);
  std::memcpy(record + kEmasterMarkAt, mark, 2);
  record[kEmasterFileNumberAt] = static_cast<uint8_t>(file_number);
  record[kEmasterFieldCountAt] = security.field_count;
  record[kEmasterFieldBitsAt] = field_bits(security.field_count);
  record[kEmasterFlagAt] = security.master_flag;
  store_field_text(record + kEmasterSymbolAt, kEmasterSymbolWidth, security.symbol, kSymbolWidth);
  store_field_text(record + kEmasterNameAt, kEmasterNameWidth, security.name, kNameWidth);
  record[kEmasterPeriodAt] =
      static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(security.period)));
  set_emaster_dates(record, security.first_date, security.last_date);
}

void store_emaster_counts(uint8_t* header, int count, int highest) {
  store_u16(header + kEmasterCountAt, static_cast<uint16_t>(count));
  store_u16(header + kEmasterHighestAt, static_cast<uint16_t>(highest));
}

bool open_emaster(EmasterFile& e, const std::string& directory) {
  e = EmasterFile{};
  std::string path = find_file_nocase(directory, kEmasterName);
  if (path.empty()) return false;
  e.path = path;
  e.fd = open_existing(path);
  // A header cut short reads as zeros past its end.
  if (e.fd >= 0) {
    ssize_t got = read_at(e.fd, e.header, kEmasterHeaderSize, 0);
    if (got < 0) got = 0;
    std::memset(e.header + got, 0, static_cast<size_t>(kEmasterHeaderSize - got));
  }
  return true;
}

bool close_emaster(EmasterFile& e) {
  const bool closed = e.fd < 0 || close(e.fd) == 0;
  e.fd = -1;
  e.in_step = false;
  return closed;
}

const char* check_emaster(EmasterFile& e, int master_fd, const std::vector<uint8_t>& master_records,
                          int master_count, int master_present, int master_highest, int& unpaired) {
  e.in_step = false;
  e.pairs.clear();
  unpaired = 0;
  if (e.fd < 0) return "it cannot be opened";
  // Where MASTER changes, EMASTER must be able to follow.
  if (opened_for_writing(master_fd) && !opened_for_writing(e.fd)) return "it cannot be written";
  struct stat info {};
  if (fstat(e.fd, &info) != 0) return "it cannot be read";
  long present = info.st_size > kEmasterHeaderSize
                     ? static_cast<long>((info.st_size - kEmasterHeaderSize) / kEmasterRecordSize)
                     : 0;
  int count = load_u16(e.header + kEmasterCountAt);
  int highest = load_u16(e.header + kEmasterHighestAt);
  if (master_present < master_count) return "MASTER holds fewer records than it counts";
  // An addition that stopped after MASTER's header was written: EMASTER
  // holds the record already and only its header lags.
  bool header_lags =
      count + 1 == master_count && present >= master_count && highest <= master_highest;
  if (count != master_count && !header_lags) return "the record counts differ";
  if (highest != master_highest && !header_lags) return "the highest file numbers differ";
  if (present < master_count) return "it holds fewer records than it counts";

  e.pairs.assign(static_cast<size_t>(master_count), false);
  // All the records in one read; they stay held for the run.
  e.records.resize(static_cast<size_t>(master_count) * kEmasterRecordSize);
  if (read_at(e.fd, e.records.data(), e.records.size(), emaster_record_position(0)) !=
          static_cast<ssize_t>(e.records.size()) ||
      master_records.size() < static_cast<size_t>(master_count) * kMasterRecordSize) {
    e.records.clear();
    return "it cannot be read";
  }
  for (int index = 0; index < master_count; ++index) {
    const uint8_t* erecord = e.records.data() + static_cast<size_t>(index) * kEmasterRecordSize;
    const uint8_t* mrecord = master_records.data() + static_cast<size_t>(index) * kMasterRecordSize;
    e.pairs[static_cast<size_t>(index)] = emaster_record_pairs(erecord, mrecord);
    if (!e.pairs[static_cast<size_t>(index)]) ++unpaired;
  }
  if (header_lags) {
    if (!e.pairs.back()) return "the record counts differ";
    if (!emaster_write_header(e, master_count, master_highest)) return "it cannot be written";
  }
  e.in_step = true;
  return nullptr;
}

bool emaster_write_dates(EmasterFile& e, int index, float first_date, float last_date) {
  if (!e.in_step || index < 0 || static_cast<size_t>(index) >= e.pairs.size() ||
      !e.pairs[static_cast<size_t>(index)])
    return true;
  if (e.records.size() < static_cast<size_t>(index + 1) * kEmasterRecordSize) return false;
  uint8_t* held = e.records.data() + static_cast<size_t>(index) * kEmasterRecordSize;
  uint8_t record[kEmasterRecordSize];
  std::memcpy(record, held, sizeof record);
  set_emaster_dates(record, first_date, last_date);
  if (std::memcmp(held, record, sizeof record) == 0) return true;
  if (write_at(e.fd, record, sizeof record, emaster_record_position(index)) != kEmasterRecordSize)
    return false;
  std::memcpy(held, record, sizeof record);
  return true;
}

bool emaster_append(EmasterFile& e, int index, const SecurityRecord& security, int file_number) {
  // The mark bytes of the records already there, MetaStock's own for a
  // file that holds none.
  uint8_t mark[2] = {kMetaStockMark[0], kMetaStockMark[1]};
  if (index > 0 && e.records.size() >= static_cast<size_t>(index) * kEmasterRecordSize)
    std::memcpy(
        mark,
        e.records.data() + static_cast<size_t>(index - 1) * kEmasterRecordSize + kEmasterMarkAt, 2);
  uint8_t record[kEmasterRecordSize];
  encode_new_emaster_record(security, file_number, mark, record);
  if (write_at(e.fd, record, sizeof record, emaster_record_position(index)) != kEmasterRecordSize)
    return false;
  const size_t at = static_cast<size_t>(index) * kEmasterRecordSize;
  if (e.records.size() < at + kEmasterRecordSize) e.records.resize(at + kEmasterRecordSize);
  std::memcpy(e.records.data() + at, record, sizeof record);
  return true;
}

bool emaster_write_header(EmasterFile& e, int count, int highest) {
  uint8_t header[kEmasterHeaderSize];
  std::memcpy(header, e.header, sizeof header);
  store_emaster_counts(header, count, highest);
  if (write_at(e.fd, header, sizeof header, 0) != kEmasterHeaderSize) return false;
  std::memcpy(e.header, header, sizeof header);
  return true;
}
