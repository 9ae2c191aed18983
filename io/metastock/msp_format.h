// The bytes of a MetaStock data directory: the MASTER directory file and the
// F<n>.DAT data files.  Nothing outside this file and msp_format.cpp knows
// an offset.  All numbers are little-endian; reals are MBF (see mbf.h).
//
// MASTER: a 53-byte header, then 53-byte records, record i at 53 * (i + 1).
//
//   header   0      2        4                                         53
//            +------+--------+------------------------------------------+
//            |count |highest |  not interpreted, written back as read    |
//            +------+--------+------------------------------------------+
//            count: records in the file; highest: highest file number used
//
//   record   0   1   3   4   5   7          23  25      29      33  34  36
//            +---+---+---+---+---+----------+---+-------+-------+---+---+
//            | n |   |len|fc |   |   name   |   | first | last  |per|   |
//            +---+---+---+---+---+----------+---+-------+-------+---+---+
//            36        44                  51   52   53
//            +---------+-------------------+----+----+
//            | symbol  | symbol tail blanks|flag|    |
//            +---------+-------------------+----+----+
//   n: file number of F<n>.DAT; len: data record length (4 * fc); fc: fields
//   per price record (5 or 7); name: 16 characters padded with blanks;
//   first, last: MBF dates YYMMDD; per: period, 'D' daily, a record whose
//   period is no upper-case letter is deleted; symbol: 8 characters padded
//   with blanks (other readers take 14 characters, 36 to 49, so a new record
//   keeps 44 to 50 blank); flag: carried as master_flag.
//
// F<n>.DAT: records of len bytes.  Record 0 is the header; price record i
// stands at (i + 1) * len.
//
//   header   0      2          4                                  len
//            +------+----------+-----------------------------------+
//            |      |last rec  |  not interpreted, 0 in a new file  |
//            +------+----------+-----------------------------------+
//            last rec: number of the last record, the header counting as 1
//
//   price    5 fields: date high low close volume
//            7 fields: date open high low close volume open_interest
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "io/data_store.h"

constexpr int kMasterHeaderSize = 53;
constexpr int kMasterRecordSize = 53;
constexpr int kMasterHeaderCountAt = 0;
constexpr int kMasterHeaderHighestAt = 2;

constexpr int kFileNumberAt = 0;
constexpr int kRecordLengthAt = 3;
constexpr int kFieldCountAt = 4;
constexpr int kNameAt = 7;
constexpr int kNameWidth = 16;
constexpr int kFirstDateAt = 25;
constexpr int kLastDateAt = 29;
constexpr int kPeriodAt = 33;
constexpr int kSymbolAt = 36;
constexpr int kSymbolWidth = 8;
constexpr int kSymbolTailAt = 44;
constexpr int kSymbolTailWidth = 7;
constexpr int kLongSymbolWidth = 14;  // 36 to 49, as other readers take it
constexpr int kFlagAt = 51;

// MASTER holds at most this many securities, and file numbers are 1 to 255.
constexpr int kMaxMasterRecords = 255;
constexpr int kMaxFileNumber = 255;

constexpr int kFieldSize = 4;
constexpr int kMaxFieldCount = 7;
constexpr int kMaxDataRecordSize = kFieldSize * kMaxFieldCount;
constexpr int kDataHeaderLastRecordAt = 2;

// A MASTER record in memory: its bytes, with the two dates as IEEE reals
// while they are worked on.
struct MasterRecord {
  uint8_t bytes[kMasterRecordSize] = {};
  float first_date = 0;
  float last_date = 0;
};

// The bytes of a new record when MASTER holds none to copy from.
void blank_master_record(MasterRecord& record);
void decode_master_record(const uint8_t* bytes, MasterRecord& record);
void encode_master_record(const MasterRecord& record, uint8_t* bytes);

// Fills symbol, name, period, master_flag, field_count and file_number.  A
// blank symbol is taken from the first 8 characters of the name; a symbol
// of more than 8 characters (bytes 36 to 49) is kept whole in long_symbol.
void describe_master_record(const MasterRecord& record, SecurityRecord& security);

// A record the walk and the search count as a security: period upper case.
bool is_valid_period(char period);

// Price records in file order (5 or 7 fields) to and from memory order.
void decode_price(const uint8_t* bytes, int field_count, PriceRecord& price);
void encode_price(const PriceRecord& price, int field_count, uint8_t* bytes);
// Whether encode_price would write exactly these bytes.
bool price_encodes_as(const PriceRecord& price, int field_count, const uint8_t* bytes);

// count records of record_length bytes each, decoded as decode_price does.
// The result: how many of them, from the first on, are the form in which
// encode_price writes what they read as (records_read_back_as_read).
int32_t decode_prices(const uint8_t* bytes, int field_count, int record_length, int32_t count,
                      PriceRecord* prices);
// decode_prices of five-field records as the processor's 128-bit vectors
// do it, and as its 256-bit ones do (where it has them: wide_decoding
// tells), which decode_prices takes when it can.  Both give the same.
namespace msp_decoding {
bool wide_decoding();
int32_t decode_five_fields_narrow(const uint8_t* bytes, int32_t count, PriceRecord* prices);
int32_t decode_five_fields_wide(const uint8_t* bytes, int32_t count, PriceRecord* prices);
}  // namespace msp_decoding
// How many of count records, from the first on, are the form in which
// encode_price writes what decode_price reads from them: every word an
// exponent of 3 or more, or all zero.
int32_t records_read_back_as_read(const uint8_t* bytes, int field_count, int record_length,
                                  int32_t count);
// How many of count records, from the first on, encode_price would write
// as the bytes stand (record_length bytes each).
int32_t prices_encoded_as(const PriceRecord* prices, int field_count, int record_length,
                          int32_t count, const uint8_t* bytes);

// The directory file whose presence makes a directory a MetaStock data base.
constexpr const char* kMasterFileName = "MASTER";

// MASTER numbers its data files 1 to 255 (F<n>.DAT); XMASTER from 256 up
// (F<n>.MWD, the same layout).  The number alone tells the name.
constexpr int kFirstExtendedFileNumber = 256;
// Four bytes that MASTER (49-52), EMASTER (49-52) and XMASTER (6-9) share.
constexpr int kStampSize = 4;
// The names of a security's files are made and read here alone: its data
// file, and beside it F<n>.DOP, the list of the fields it holds.
std::string data_file_name(unsigned file_number);
std::string field_list_file_name(unsigned file_number);
// The number n of a name "F<n>.DAT" in any case (no leading zeros, as the
// names are made, and n at most 255), or -1.
int data_file_number(const char* name);
// Whether a name is "F", digits (leading zeros too) and the extension
// (".DAT" or ".MWD") in any case: a data file some directory record may
// name, whether or not it was made as the names are.
bool is_numbered_file_name(const std::string& name, const char* extension);

// A fixed-width text field of EMASTER or XMASTER: up to limit characters
// of text, NULs after them.
void store_field_text(uint8_t* at, int width, const char* text, size_t limit);

// The fields a price record holds, as EMASTER and XMASTER flag them: date
// 1, high 2, low 4, close 8, volume 16, open 32, open interest 64.
uint8_t field_bits(int field_count);
int field_count_of_bits(uint8_t bits);

// A date YYYMMDD (year from 1900) as the integer YYYYMMDD and back; 0 for
// no date.
uint32_t yyyymmdd_of(float date);
float date_of_yyyymmdd(uint32_t yyyymmdd);
