// XMASTER: the directory file of the securities past MASTER's 255, kept by
// newer MetaStock versions.  Their data files are F<n>.MWD, numbered from
// 256, with the layout of F<n>.DAT.
//
//   header   0      4    6       10    12  14    16  18     20          150
//            +------+----+-------+-----+---+-----+---+------+------------+
//            | mark |    | stamp |count|   |count|   | next | text, zero |
//            +------+----+-------+-----+---+-----+---+------+------------+
//            mark: 5D FE 58 4D; 4-5 left as found; stamp: as EMASTER
//            49-52; count: records, twice; next: the next file number to
//            give out (highest in use + 1)
//
//   record   0  1        16          62  63   65  67  70    71
//            +--+--------+-----------+---+----+---+---+----+---+
//            |01| symbol | name      |per|ivl | n |   |bits|   |
//            +--+--------+-----------+---+----+---+---+----+---+
//            104     108     112     116     120            150
//            +-------+-------+-------+-------+--------------+
//            | start | first |       | last  |              |
//            +-------+-------+-------+-------+--------------+
//   symbol: 15 bytes, name: 46 bytes, both NUL-terminated; per: period;
//   ivl: intraday minutes, 0 daily; n: file number, 16 bits; bits: the
//   fields held (as in EMASTER); start, first, last: integer dates
//   YYYYMMDD (start 19000101 while the file is empty).  Other bytes are
//   left as found; a new record has them zero.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/data_store.h"
#include "io/metastock/msp_format.h"

constexpr int kXmasterHeaderSize = 150;
constexpr int kXmasterRecordSize = 150;
constexpr uint8_t kXmasterMagic[4] = {0x5D, 0xFE, 0x58, 0x4D};
constexpr int kXmasterStampAt = 6;
constexpr int kXmasterCountAt = 10;
constexpr int kXmasterCountAgainAt = 14;
constexpr int kXmasterNextFileAt = 18;

constexpr uint8_t kXmasterRecordMark = 0x01;
constexpr int kXmasterSymbolAt = 1;
constexpr int kXmasterSymbolWidth = 15;
constexpr int kXmasterNameAt = 16;
constexpr int kXmasterNameWidth = 46;
constexpr int kXmasterPeriodAt = 62;
constexpr int kXmasterFileNumberAt = 65;
constexpr int kXmasterFieldBitsAt = 70;
constexpr int kXmasterStartDayAt = 104;
constexpr int kXmasterFirstDayAt = 108;
constexpr int kXmasterLastDayAt = 116;
constexpr uint32_t kXmasterEmptyStart = 19000101;

// Position hints of XMASTER securities: the record's byte offset in
// XMASTER with this bit set, so that a hint never reads as a MASTER
// position (which stay far below it) and survives in the symbol index.
constexpr int32_t kXmasterHintTag = 0x40000000;
inline bool is_xmaster_hint(int32_t hint) { return (hint & kXmasterHintTag) != 0; }
inline int32_t xmaster_hint(int index) {
  return kXmasterHintTag | (kXmasterRecordSize * (index + 1));
}

// The state of one directory's XMASTER during a run.
struct XmasterFile {
  std::string path;  // empty when the directory has none
  int fd = -1;
  uint8_t header[kXmasterHeaderSize] = {};
  bool usable = false;  // marked and counted soundly: walked, searched, written
  // Header-less as a creation stopped before its header leaves it (no
  // bytes, or the first bytes of the header a new one gets) with no data
  // file of its numbers beside it: it holds nothing, and the first
  // addition makes it anew.
  bool unfinished = false;
  int count = 0;         // records walked: within what the walk can number
  int header_count = 0;  // records as the header counts them
  int next_file_number = 0;
  // The counted records, read once at open and kept for the run; what is
  // written to the file is made here too.
  std::vector<uint8_t> records;
};

// A record the directory counts as a security: its mark, an upper-case
// period, a symbol of 1 to 8 characters and a file number from 256.  Fills
// as_master with what a MASTER record would hold for it (symbol, name cut
// to 16, period, field count and record length, dates) and file_number.
bool describe_xmaster_record(const uint8_t* record, MasterRecord& as_master, int& file_number);

// The dates of a record: first (and start) and last.
void set_xmaster_dates(uint8_t* record, float first_date, float last_date);
void encode_new_xmaster_record(const SecurityRecord& security, int file_number, uint8_t* record);
// A header for a new XMASTER, stamped as the directory's EMASTER is.
void encode_new_xmaster_header(const uint8_t* stamp, uint8_t* header);

// Opens the directory's XMASTER (any case) and checks it: false when there
// is none.  Afterwards x.usable tells whether it is sound; when it is not,
// why receives the reason, unless it is only unfinished (x.unfinished).
// It must be writable when MASTER is (master_writable).  stamp: what a
// new XMASTER of the directory is stamped with.
bool open_xmaster(XmasterFile& x, const std::string& directory, int walk_room, bool master_writable,
                  const uint8_t* stamp, const char*& why);
// False (errno set) when closing the file told of a write that failed.
bool close_xmaster(XmasterFile& x);
// Makes a new XMASTER in the directory, whole before it has its name, or
// an unfinished one whole in its place: false (errno set) when it could
// not.
bool create_xmaster(XmasterFile& x, const std::string& directory, const uint8_t* stamp);

bool read_xmaster_record(const XmasterFile& x, int index, uint8_t* record);
bool write_xmaster_record(XmasterFile& x, int index, const uint8_t* record);
// Writes the count and the next file number into the header.
bool write_xmaster_header(XmasterFile& x, int count, int next_file_number);
