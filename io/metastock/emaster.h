// EMASTER: the directory file that newer MetaStock versions keep beside
// MASTER, the same securities in the same order with longer fields.  A
// directory that has one must see every change to MASTER made to it too,
// or the charting program reads two different directories.
//
//   header   0      2        4                  49      53               192
//            +------+--------+------------------+-------+----------------+
//            |count |highest |       zero       | stamp | text, zeros    |
//            +------+--------+------------------+-------+----------------+
//            count, highest: as in MASTER; stamp: as MASTER bytes 49-52
//
//   record   0    2  3     6  7    8  9   10 11          25    32       48
//            +----+--+-----+--+----+--+---+--+-----------+-----+--------+
//            |"66"|n | 0   |fc|bits|0 |flg|0 | symbol    |  0  | name   |
//            +----+--+-----+--+----+--+---+--+-----------+-----+--------+
//            48   60  61 62   64     68     72     76     80    126   130
//            +----+---+--+----+------+------+------+------+-----+-----+---+
//            | 0  |per|0 |ivl |first |ftime |last  |ltime | 0   |first|...|
//            +----+---+--+----+------+------+------+------+-----+-----+---+
//            130-138 zero; 139-191 long name, NUL-terminated, or zero
//   n: file number (MASTER byte 0); fc: field count; bits: the fields held
//   (see field_bits); flg: MASTER byte 51; symbol: 14 bytes, name: 16
//   bytes, both NUL-padded; per: period; ivl: intraday minutes, 0 daily;
//   first, last: dates YYYMMDD as IEEE reals (not MBF); ftime, ltime: 0
//   for daily data; first at 126: the first date as the integer YYYYMMDD.
//   Record i describes the security of MASTER record i.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/data_store.h"
#include "io/metastock/msp_format.h"

constexpr int kEmasterHeaderSize = 192;
constexpr int kEmasterRecordSize = 192;
constexpr int kEmasterCountAt = 0;
constexpr int kEmasterHighestAt = 2;
constexpr int kEmasterStampAt = 49;

constexpr int kEmasterMarkAt = 0;
constexpr int kEmasterFileNumberAt = 2;
constexpr int kEmasterFieldCountAt = 6;
constexpr int kEmasterFieldBitsAt = 7;
constexpr int kEmasterFlagAt = 9;
constexpr int kEmasterSymbolAt = 11;
constexpr int kEmasterSymbolWidth = 14;
constexpr int kEmasterNameAt = 32;
constexpr int kEmasterNameWidth = 16;
constexpr int kEmasterPeriodAt = 60;
constexpr int kEmasterFirstDateAt = 64;
constexpr int kEmasterLastDateAt = 72;
constexpr int kEmasterFirstDayAt = 126;

// The state of one directory's EMASTER during a run.
struct EmasterFile {
  std::string path;  // empty when the directory has none
  int fd = -1;
  uint8_t header[kEmasterHeaderSize] = {};
  // Counts and highest file number agree with MASTER: the file is kept in
  // step.  Otherwise it is left exactly as it was found.
  bool in_step = false;
  // Record i describes the security of MASTER record i (file number and
  // symbol agree); only such records are ever written.
  std::vector<bool> pairs;
  // The records, read once when the file is checked and kept for the run;
  // what is written to the file is made here too.
  std::vector<uint8_t> records;
};

// Whether EMASTER record e and MASTER record m describe the same security.
bool emaster_record_pairs(const uint8_t* e, const uint8_t* m);

// The dates of an EMASTER record: both as IEEE reals, the first also as
// YYYYMMDD.
void set_emaster_dates(uint8_t* record, float first_date, float last_date);

// A new record for a security added to MASTER with the given file number.
// The two leading mark bytes are copied from mark (those of the records the
// file holds already).
void encode_new_emaster_record(const SecurityRecord& security, int file_number, const uint8_t* mark,
                               uint8_t* record);

void store_emaster_counts(uint8_t* header, int count, int highest);

// Opens the directory's EMASTER (found without regard to case) for reading
// and writing, and reads its header: false when there is none.
bool open_emaster(EmasterFile& e, const std::string& directory);
// False (errno set) when closing the file told of a write that failed.
bool close_emaster(EmasterFile& e);

// Compares an open EMASTER with MASTER (its descriptor, the count its
// header gives, the records it holds and its highest file number) and
// fills e.pairs and e.in_step.  nullptr when the two are in step, else why
// not.  unpaired receives the number of records that do not pair.  An
// EMASTER that is one record short of MASTER but already holds that record
// (an addition stopped between the two headers) has its header completed.
// master_records holds MASTER's records as read.
const char* check_emaster(EmasterFile& e, int master_fd, const std::vector<uint8_t>& master_records,
                          int master_count, int master_present, int master_highest, int& unpaired);

// Writes the dates of record index when it pairs with MASTER: false when
// that was meant and failed.
bool emaster_write_dates(EmasterFile& e, int index, float first_date, float last_date);
// Writes the record of a new security at index (past the counted ones).
bool emaster_append(EmasterFile& e, int index, const SecurityRecord& security, int file_number);
bool emaster_write_header(EmasterFile& e, int count, int highest);
