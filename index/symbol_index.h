// The symbol index: two files in the current directory that map each
// symbol to the data directory holding it and keep its running figures.
//
// ZANSYM1.IX   header (10 bytes), then entries of 11 bytes in the order
//              they were added:
//   header     0-1  int16  number of entries
//              2-9  8 bytes reserved: 0 when created, written back as read
//   entry      0-8  symbol, at most 8 characters, NUL, the rest blanks
//              9-10 int16  record number in ZANSYM1.DB, counting from 1
//
// ZANSYM1.DB   SymbolSummary records of 44 bytes, record k at (k-1) * 44:
//              0-8   symbol (as in the entry)
//              9     uint8  directory number (position in directories)
//              10-13 int32  master_offset hint for open_security, 0 unknown
//              14-15 int16  last_record when the figures were computed
//              16-17 int16  volume_days
//              18-21 float  volume_sum
//              22-25 float  high        26-29 float high_date
//              30-33 float  low         34-37 float low_date
//              38-41 float  price_change_pct
//              42-43 reserved, 0
// Everything little-endian; reals are 32-bit IEEE, dates YYMMDD reals.
//
// Only one loader may hold the index at a time: index_open takes an
// exclusive advisory lock on ZANSYM1.IX and refuses when another process
// holds it, so two runs never update the same data base at once.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "io/data_store.h"
#include "platform/run_status.h"

class Console;
class TableHeap;

constexpr const char* kIndexFileName = "ZANSYM1.IX";
constexpr const char* kSummaryFileName = "ZANSYM1.DB";
constexpr int kIndexHeaderSize = 10;
constexpr int kIndexReservedSize = 8;
constexpr int kIndexEntrySize = 11;
constexpr int kSummaryRecordSize = 44;
constexpr int kIndexSymbolSize = 9;  // 8 characters and the NUL
constexpr float kSummaryStartLow = 9999999.0f;
constexpr int kMaxIndexEntries = 32767;  // the entry count is a signed 16-bit number

// Results of index_open.
constexpr int kIndexOpened = 0;
constexpr int kIndexAlreadyOpen = 1;
constexpr int kIndexFailed = -1;  // a file could not be opened, created or begun
constexpr int kIndexLocked = -2;  // another loader holds the index

struct SymbolSummary {
  char symbol[kIndexSymbolSize] = {};
  uint8_t directory = 0;
  int32_t master_offset = 0;
  int16_t last_record = 0;
  int16_t volume_days = 0;
  float volume_sum = 0;
  float high = 0;
  float high_date = 0;
  float low = 0;
  float low_date = 0;
  float price_change_pct = 0;
};

struct IndexEntry {
  char symbol[kIndexSymbolSize] = {};
  int16_t record_number = 0;
};

// The 44 bytes of a summary record and the 11 of an index entry.
void encode_summary(const SymbolSummary& summary, unsigned char* bytes);
SymbolSummary decode_summary(const unsigned char* bytes);
void encode_index_entry(const IndexEntry& entry, unsigned char* bytes);
IndexEntry decode_index_entry(const unsigned char* bytes);

// The index of one run: owned by the run, opened by index_open and closed
// by index_close.  Messages go to console; the memory index is a block of
// heap.
struct SymbolIndex {
  SymbolIndex(Console& console_in, TableHeap& heap_in, std::string directory_in = "")
      : console(console_in), heap(heap_in), directory(std::move(directory_in)) {}
  ~SymbolIndex();
  SymbolIndex(const SymbolIndex&) = delete;
  SymbolIndex& operator=(const SymbolIndex&) = delete;

  Console& console;
  TableHeap& heap;
  // Set when a write to the index failed (told on the console): the run
  // stops with it, and the index does nothing more.
  RunStatus stop;
  std::string directory;  // where the two files live; "" is the current directory

  int ix_fd = -1;
  int db_fd = -1;
  int16_t entry_count = 0;
  unsigned char reserved[kIndexReservedSize] = {};
  // Byte offset in ZANSYM1.DB at which index_write_summary writes; -1 when
  // no summary is current (after a failed lookup), so that nothing is
  // ever written over another symbol's record.
  int64_t current_summary_position = -1;
  // The sizes of the two files, as read when they were opened and kept by
  // every write: the run holds them locked, so nothing else changes them.
  int64_t ix_size = -1;
  int64_t db_size = -1;
  // Additions whose summaries, entries and count are not written yet:
  // consecutive entries from pending_entry_number on, whose summaries
  // stand one after another from pending_summary_position on.  They are
  // written in three writes (the summaries, the entries, the count) when
  // the batch is full, when the index is loaded or closed, and before any
  // use that reads the files; meanwhile the lookup map and the held
  // summaries know them, and their summaries are kept current in memory.
  // Both as they go to their files, one record after another.
  std::vector<unsigned char> pending_entries;
  std::vector<unsigned char> pending_summaries;
  int64_t pending_entry_number = 0;
  int64_t pending_summary_position = 0;

  // The memory index: the entries as read at index_load, in a heap block.
  unsigned char* memory_index = nullptr;
  int memory_index_count = 0;
  // First entry (0-based, file order) of each symbol: the entries of the
  // memory index and those added during the run.  Valid only while every
  // entry of the file has been read; otherwise lookups search the file.
  std::unordered_map<std::string, int> first_entry;
  std::vector<int16_t> added_record_numbers;  // entries added since index_load
  bool lookup_map_valid = false;
  // ZANSYM1.DB as read whole by index_load, kept current by every summary
  // written (the file is written through): lookups read no more of it.
  std::vector<unsigned char> summaries;
  bool summaries_held = false;
};

// kIndexOpened, kIndexAlreadyOpen, kIndexFailed or kIndexLocked (with a
// message naming the file in the last two cases).
int index_open(SymbolIndex& index);
int index_close(SymbolIndex& index);
// Closes the index as a stopped run leaves it: additions not yet written
// are dropped, so that the files hold what they held at the stop.
int index_abandon(SymbolIndex& index);
// Number of entries in the memory index (0 when there is none).
int index_load(SymbolIndex& index);
// 1 when the symbol is indexed and its summary was read into summary.
int index_lookup(SymbolIndex& index, const char* symbol, SymbolSummary& summary);
void summary_init(SymbolSummary& summary, const char* symbol);
// Appends an entry and its summary record (a summary_init record); makes
// that record the current summary.  1, or 0 when the index could not take it.
// Additions are written in batches: summaries, entries, then the count
// that makes them visible, each batch with the summaries last given to
// index_write_summary.  A run stopped before its batch is written leaves
// those securities unindexed, and the next run's verification adds them.
int index_add(SymbolIndex& index, const char* symbol);
// Writes summary at the current summary position: 1, or 0 when no summary
// is current.  A write that does not complete stops the program.
int index_write_summary(SymbolIndex& index, const SymbolSummary& summary);
// The verification pass: every security of every opened directory that is
// not indexed is added.
void index_verify(SymbolIndex& index, DataStoreOps& ops, Directories& directories);
