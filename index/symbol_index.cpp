#include "index/symbol_index.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "index/index_messages.h"
#include "io/file_io.h"
#include "platform/byte_order.h"
#include "platform/console.h"
#include "platform/file_lookup.h"
#include "platform/memory_budget.h"
#include "platform/output_file.h"
#include "platform/text_file.h"

namespace {

// Field offsets of a summary record.
constexpr int kSummarySymbol = 0;
constexpr int kSummaryDirectory = 9;
constexpr int kSummaryMasterOffset = 10;
constexpr int kSummaryLastRecord = 14;
constexpr int kSummaryVolumeDays = 16;
constexpr int kSummaryVolumeSum = 18;
constexpr int kSummaryHigh = 22;
constexpr int kSummaryHighDate = 26;
constexpr int kSummaryLow = 30;
constexpr int kSummaryLowDate = 34;

constexpr int kSummaryPriceChange = 38;
// Field offsets of an index entry and of the header.
constexpr int kEntrySymbol = 0;
constexpr int kEntryRecordNumber = 9;
constexpr int kHeaderCount = 0;
constexpr int kHeaderReserved = 2;

// A symbol field: up to 8 characters, a NUL, the remaining bytes blanks.
void put_symbol(unsigned char* at, const char* symbol) {
  size_t length = strnlen(symbol, kIndexSymbolSize - 1);
  std::memset(at, ' ', kIndexSymbolSize);
  std::memcpy(at, symbol, length);
  at[length] = '\0';
}
// Reads a symbol field into a 9-byte string; a field without its NUL
// (a damaged file) gives its first 8 characters.
void get_symbol(const unsigned char* at, char* symbol) {
  size_t length = strnlen(reinterpret_cast<const char*>(at), kIndexSymbolSize - 1);
  std::memcpy(symbol, at, length);
  std::memset(symbol + length, 0, kIndexSymbolSize - length);
}

// Whole reads and writes at an offset; false when fewer bytes moved.
bool read_whole(int fd, void* buffer, size_t size, int64_t offset) {
  return read_at(fd, buffer, size, offset) == static_cast<ssize_t>(size);
}
// The bytes that could be read, none on a read error.
size_t read_some_at(int fd, void* buffer, size_t size, int64_t offset) {
  return static_cast<size_t>(std::max<ssize_t>(read_at(fd, buffer, size, offset), 0));
}
bool write_whole_at(int fd, const void* buffer, size_t size, int64_t offset) {
  return write_at(fd, buffer, size, offset) == static_cast<ssize_t>(size);
}
// A whole write to one of the index's files, whose size it keeps.
bool write_kept(int fd, int64_t& kept_size, const void* buffer, size_t size, int64_t offset) {
  if (!write_whole_at(fd, buffer, size, offset)) return false;
  kept_size = std::max(kept_size, offset + static_cast<int64_t>(size));
  return true;
}
int64_t file_size(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return -1;
  return info.st_size;
}

bool read_header(SymbolIndex& index) {
  unsigned char header[kIndexHeaderSize];
  if (!read_whole(index.ix_fd, header, sizeof header, 0)) return false;
  index.entry_count = static_cast<int16_t>(load_u16(header + kHeaderCount));
  if (index.entry_count < 0) index.entry_count = 0;  // a damaged count holds no entries
  std::memcpy(index.reserved, header + kHeaderReserved, kIndexReservedSize);
  return true;
}
bool write_header(SymbolIndex& index) {
  unsigned char header[kIndexHeaderSize];
  store_u16(header + kHeaderCount, static_cast<uint16_t>(index.entry_count));
  std::memcpy(header + kHeaderReserved, index.reserved, kIndexReservedSize);
  return write_kept(index.ix_fd, index.ix_size, header, sizeof header, 0);
}

// Opens (or creates empty) one of the two files, found without regard to
// case and created with its own spelling.
int open_index_file(SymbolIndex& index, const char* name) {
  std::string path = resolve_file_nocase(index.directory, name);
  // Rewritten in place: a FIFO or a device of that name is refused before
  // it is opened, and a link (symbolic or hard) is never written through.
  int fd = open_for_update(path, O_RDWR | O_CREAT, 0666);
  if (fd < 0) std::fprintf(stderr, kIndexNotOpened, path.c_str(), file_error_text(errno));
  return fd;
}

// A write to the index that failed: the run stops with the file and the
// error named, before anything else depends on the missing bytes.  From
// then on the index does nothing more.  False, for the caller to return.
bool stop_on_failed_write(SymbolIndex& index, const char* name) {
  const int error = errno;
  index.console.print(kIndexWriteFailed, resolve_file_nocase(index.directory, name).c_str(),
                      std::strerror(error ? error : EIO));
  index.console.print(kIndexUpdateStopped);
  index.stop = RunStatus::stop(255);
  return false;
}

// Additions held before their batch is written.
constexpr size_t kAdditionsWrittenAtOnce = 256;

size_t pending_additions(const SymbolIndex& index) {
  return index.pending_entries.size() / kIndexEntrySize;
}

void clear_pending_additions(SymbolIndex& index) {
  index.pending_entries.clear();
  index.pending_summaries.clear();
}

// Whether lookups can do without the pending additions on the disk: the
// lookup map and the held summaries know them.
bool batches_additions(const SymbolIndex& index) {
  return index.lookup_map_valid && index.summaries_held;
}

// The pending additions' summaries, entries and count, in that order: the
// summaries and the entries go to disk before the count that makes the
// entries visible, so an interrupted run leaves an index that reads.
bool write_pending_additions(SymbolIndex& index) {
  const size_t count = pending_additions(index);
  if (count == 0) return true;
  std::vector<unsigned char> summaries, entries;
  summaries.swap(index.pending_summaries);
  entries.swap(index.pending_entries);
  if (!write_kept(index.db_fd, index.db_size, summaries.data(), summaries.size(),
                  index.pending_summary_position))
    return stop_on_failed_write(index, kSummaryFileName);
  if (!write_kept(index.ix_fd, index.ix_size, entries.data(), entries.size(),
                  kIndexHeaderSize + index.pending_entry_number * kIndexEntrySize))
    return stop_on_failed_write(index, kIndexFileName);
  index.entry_count = static_cast<int16_t>(index.entry_count + static_cast<int>(count));
  if (!write_header(index)) return stop_on_failed_write(index, kIndexFileName);
  return true;
}

void release_memory_index(SymbolIndex& index) {
  if (index.memory_index) index.heap.release(index.memory_index);
  index.memory_index = nullptr;
  index.memory_index_count = 0;
  index.first_entry.clear();
  index.added_record_numbers.clear();
  index.lookup_map_valid = false;
  index.summaries.clear();
  index.summaries_held = false;
}

void close_files(SymbolIndex& index) {
  if (index.db_fd >= 0) ::close(index.db_fd);
  if (index.ix_fd >= 0) ::close(index.ix_fd);  // releases the lock
  index.db_fd = -1;
  index.ix_fd = -1;
}

// Record number of entry number (0-based) as the lookup map knows it.
int16_t mapped_record_number(const SymbolIndex& index, int entry_number) {
  if (entry_number < index.memory_index_count)
    return decode_index_entry(index.memory_index + entry_number * kIndexEntrySize).record_number;
  return index.added_record_numbers[entry_number - index.memory_index_count];
}

// The linear search of the file: the first entry with the symbol among
// the counted entries that can be read.
bool search_file(SymbolIndex& index, const char* symbol, int16_t& record_number) {
  if (!read_header(index)) return false;
  constexpr int kChunkEntries = 512;
  unsigned char chunk[kChunkEntries * kIndexEntrySize];
  for (int first = 0; first < index.entry_count; first += kChunkEntries) {
    int wanted = std::min(kChunkEntries, index.entry_count - first);
    size_t got = read_some_at(index.ix_fd, chunk, static_cast<size_t>(wanted) * kIndexEntrySize,
                              kIndexHeaderSize + static_cast<int64_t>(first) * kIndexEntrySize);
    int complete = static_cast<int>(got / kIndexEntrySize);
    for (int i = 0; i < complete; ++i) {
      IndexEntry entry = decode_index_entry(chunk + i * kIndexEntrySize);
      if (std::strcmp(entry.symbol, symbol) == 0) {
        record_number = entry.record_number;
        return true;
      }
    }
    if (complete < wanted) return false;
  }
  return false;
}

}  // namespace

void encode_summary(const SymbolSummary& summary, unsigned char* bytes) {
  std::memset(bytes, 0, kSummaryRecordSize);
  put_symbol(bytes + kSummarySymbol, summary.symbol);
  bytes[kSummaryDirectory] = summary.directory;
  store_u32(bytes + kSummaryMasterOffset, static_cast<uint32_t>(summary.master_offset));
  store_u16(bytes + kSummaryLastRecord, static_cast<uint16_t>(summary.last_record));
  store_u16(bytes + kSummaryVolumeDays, static_cast<uint16_t>(summary.volume_days));
  store_real(bytes + kSummaryVolumeSum, summary.volume_sum);
  store_real(bytes + kSummaryHigh, summary.high);
  store_real(bytes + kSummaryHighDate, summary.high_date);
  store_real(bytes + kSummaryLow, summary.low);
  store_real(bytes + kSummaryLowDate, summary.low_date);
  store_real(bytes + kSummaryPriceChange, summary.price_change_pct);
}

SymbolSummary decode_summary(const unsigned char* bytes) {
  SymbolSummary summary;
  get_symbol(bytes + kSummarySymbol, summary.symbol);
  summary.directory = bytes[kSummaryDirectory];
  summary.master_offset = static_cast<int32_t>(load_u32(bytes + kSummaryMasterOffset));
  summary.last_record = static_cast<int16_t>(load_u16(bytes + kSummaryLastRecord));
  summary.volume_days = static_cast<int16_t>(load_u16(bytes + kSummaryVolumeDays));
  summary.volume_sum = load_real(bytes + kSummaryVolumeSum);
  summary.high = load_real(bytes + kSummaryHigh);
  summary.high_date = load_real(bytes + kSummaryHighDate);
  summary.low = load_real(bytes + kSummaryLow);
  summary.low_date = load_real(bytes + kSummaryLowDate);
  summary.price_change_pct = load_real(bytes + kSummaryPriceChange);
  return summary;
}

void encode_index_entry(const IndexEntry& entry, unsigned char* bytes) {
  put_symbol(bytes + kEntrySymbol, entry.symbol);
  store_u16(bytes + kEntryRecordNumber, static_cast<uint16_t>(entry.record_number));
}

IndexEntry decode_index_entry(const unsigned char* bytes) {
  IndexEntry entry;
  get_symbol(bytes + kEntrySymbol, entry.symbol);
  entry.record_number = static_cast<int16_t>(load_u16(bytes + kEntryRecordNumber));
  return entry;
}

SymbolIndex::~SymbolIndex() { index_close(*this); }

int index_open(SymbolIndex& index) {
  if (index.ix_fd >= 0 && index.db_fd >= 0) return kIndexAlreadyOpen;
  close_files(index);
  index.ix_fd = open_index_file(index, kIndexFileName);
  if (index.ix_fd < 0) return kIndexFailed;
  if (flock(index.ix_fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK)
      index.console.print(kIndexInUse, kIndexFileName);
    else
      index.console.print(kIndexNotLocked, kIndexFileName, std::strerror(errno));
    close_files(index);
    return kIndexLocked;
  }
  index.entry_count = 0;
  clear_pending_additions(index);
  std::memset(index.reserved, 0, sizeof index.reserved);
  index.ix_size = file_size(index.ix_fd);
  if (index.ix_size == 0) {
    errno = 0;
    if (!write_header(index)) {
      // A new index without its header would be taken for a damaged one
      // by every later run: nothing is updated without it.
      const int error = errno;
      index.console.print(kIndexHeaderNotWritten,
                          resolve_file_nocase(index.directory, kIndexFileName).c_str(),
                          std::strerror(error ? error : EIO));
      close_files(index);
      return kIndexFailed;
    }
  } else if (!read_header(index)) {
    // A file too short for its header holds no entries; the header is
    // written whole again by the first addition.
    index.entry_count = 0;
  }
  index.db_fd = open_index_file(index, kSummaryFileName);
  if (index.db_fd < 0) {
    close_files(index);
    return kIndexFailed;
  }
  index.db_size = file_size(index.db_fd);
  index.current_summary_position = -1;
  return kIndexOpened;
}

int index_close(SymbolIndex& index) {
  if (!index.stop.stopped() && index.ix_fd >= 0 && index.db_fd >= 0) write_pending_additions(index);
  const bool stopped = index.stop.stopped();
  index_abandon(index);
  return stopped ? -1 : 0;
}

int index_abandon(SymbolIndex& index) {
  clear_pending_additions(index);
  release_memory_index(index);
  close_files(index);
  index.current_summary_position = -1;
  return 0;
}

int index_load(SymbolIndex& index) {
  if (index.stop.stopped()) return 0;
  if (index.ix_fd >= 0 && index.db_fd >= 0 && !write_pending_additions(index)) return 0;
  release_memory_index(index);
  if (index.ix_fd < 0) return 0;
  // The summaries in one read (2,550 securities are 112 KB).
  const int64_t db_size = index.db_fd >= 0 ? index.db_size : -1;
  if (db_size >= 0) {
    index.summaries.resize(static_cast<size_t>(db_size));
    index.summaries_held = read_some_at(index.db_fd, index.summaries.data(), index.summaries.size(),
                                        0) == index.summaries.size();
    if (!index.summaries_held) index.summaries.clear();
  }
  read_header(index);
  if (index.entry_count <= 0) {
    index.lookup_map_valid = true;
    return 0;
  }
  size_t bytes = static_cast<size_t>(index.entry_count) * kIndexEntrySize;
  auto* block = static_cast<unsigned char*>(index.heap.allocate(bytes));
  if (!block) return 0;
  size_t got = read_some_at(index.ix_fd, block, bytes, kIndexHeaderSize);
  if (got < bytes) {
    index.console.print(kIndexBuildError, static_cast<int>(got / kIndexEntrySize));
    index.heap.release(block);
    return 0;
  }
  index.memory_index = block;
  index.memory_index_count = index.entry_count;
  index.first_entry.reserve(index.memory_index_count);
  for (int i = 0; i < index.memory_index_count; ++i) {
    IndexEntry entry = decode_index_entry(block + i * kIndexEntrySize);
    index.first_entry.emplace(entry.symbol, i);  // the first of equal symbols stays
  }
  index.lookup_map_valid = true;
  return index.memory_index_count;
}

namespace {

// The summary record at position: from the held copy of ZANSYM1.DB, or
// from the file for a record past it.
bool read_summary(SymbolIndex& index, unsigned char* bytes, int64_t position) {
  if (index.summaries_held && position >= 0 &&
      static_cast<size_t>(position) + kSummaryRecordSize <= index.summaries.size()) {
    std::memcpy(bytes, index.summaries.data() + position, kSummaryRecordSize);
    return true;
  }
  return read_whole(index.db_fd, bytes, kSummaryRecordSize, position);
}

// A record written to ZANSYM1.DB at position, made in the held copy too.
void summary_written(SymbolIndex& index, const unsigned char* bytes, int64_t position) {
  if (!index.summaries_held || position < 0) return;
  const size_t end = static_cast<size_t>(position) + kSummaryRecordSize;
  if (index.summaries.size() < end) index.summaries.resize(end);
  std::memcpy(index.summaries.data() + position, bytes, kSummaryRecordSize);
}

}  // namespace

int index_lookup(SymbolIndex& index, const char* symbol, SymbolSummary& summary) {
  index.current_summary_position = -1;
  if (index.stop.stopped() || index.ix_fd < 0) return 0;
  if (index.db_fd >= 0 && !batches_additions(index) && !write_pending_additions(index)) return 0;
  int16_t record_number = 0;
  if (index.lookup_map_valid) {
    auto found = index.first_entry.find(symbol);
    if (found == index.first_entry.end()) return 0;
    record_number = mapped_record_number(index, found->second);
  } else if (!search_file(index, symbol, record_number)) {
    return 0;
  }
  unsigned char bytes[kSummaryRecordSize];
  int64_t position = (static_cast<int64_t>(record_number) - 1) * kSummaryRecordSize;
  bool readable = record_number >= 1 && read_summary(index, bytes, position);
  SymbolSummary read = readable ? decode_summary(bytes) : SymbolSummary{};
  if (readable && std::strcmp(read.symbol, symbol) == 0) {
    summary = read;
    index.current_summary_position = position;
    return 1;
  }
  index.console.print(kIndexFileError);
  index.console.print(kIndexSymbolInError, symbol, read.symbol);
  return 0;
}

void summary_init(SymbolSummary& summary, const char* symbol) {
  summary = SymbolSummary{};
  std::memcpy(summary.symbol, symbol, strnlen(symbol, kIndexSymbolSize - 1));
  summary.low = kSummaryStartLow;
}

int index_add(SymbolIndex& index, const char* symbol) {
  index.current_summary_position = -1;
  if (index.stop.stopped() || index.ix_fd < 0 || index.db_fd < 0) return 0;
  if ((!batches_additions(index) || pending_additions(index) >= kAdditionsWrittenAtOnce) &&
      !write_pending_additions(index))
    return 0;
  const int64_t waiting = static_cast<int64_t>(pending_additions(index));
  // A partial record at the end of ZANSYM1.DB is written over.  The
  // entries go after the counted ones, over any left by an interrupted
  // addition, and never past the entries the file holds.
  if (waiting == 0) {
    const int64_t ix_size = index.ix_size;
    const int64_t held =
        ix_size > kIndexHeaderSize ? (ix_size - kIndexHeaderSize) / kIndexEntrySize : 0;
    index.pending_entry_number = std::min<int64_t>(index.entry_count, held);
    index.pending_summary_position =
        index.db_size < 0 ? -1 : index.db_size / kSummaryRecordSize * kSummaryRecordSize;
  }
  const int64_t summary_position = index.pending_summary_position + waiting * kSummaryRecordSize;
  const int64_t record_number = summary_position / kSummaryRecordSize + 1;
  const int64_t entry_number = index.pending_entry_number + waiting;
  if (index.pending_summary_position < 0 || index.entry_count + waiting >= kMaxIndexEntries ||
      record_number > kMaxIndexEntries) {
    index.console.print(kIndexFull, symbol);
    return 0;
  }
  IndexEntry entry;
  std::memcpy(entry.symbol, symbol, strnlen(symbol, kIndexSymbolSize - 1));
  entry.record_number = static_cast<int16_t>(record_number);
  index.pending_entries.resize(index.pending_entries.size() + kIndexEntrySize);
  encode_index_entry(entry, index.pending_entries.data() + waiting * kIndexEntrySize);
  SymbolSummary fresh;
  summary_init(fresh, symbol);
  index.pending_summaries.resize(index.pending_summaries.size() + kSummaryRecordSize);
  unsigned char* summary_bytes = index.pending_summaries.data() + waiting * kSummaryRecordSize;
  encode_summary(fresh, summary_bytes);
  summary_written(index, summary_bytes, summary_position);
  if (index.lookup_map_valid) {
    int mapped = index.memory_index_count + static_cast<int>(index.added_record_numbers.size());
    if (mapped == entry_number) {
      index.added_record_numbers.push_back(entry.record_number);
      index.first_entry.emplace(entry.symbol, mapped);
    } else {
      index.lookup_map_valid = false;  // the file no longer matches the map
    }
  }
  index.current_summary_position = summary_position;
  return 1;
}

int index_write_summary(SymbolIndex& index, const SymbolSummary& summary) {
  if (index.stop.stopped() || index.current_summary_position < 0) return 0;
  unsigned char bytes[kSummaryRecordSize];
  encode_summary(summary, bytes);
  const int64_t pending_at = index.current_summary_position - index.pending_summary_position;
  if (pending_at >= 0 && pending_at < static_cast<int64_t>(index.pending_summaries.size())) {
    // Written with its batch.
    std::memcpy(index.pending_summaries.data() + pending_at, bytes, sizeof bytes);
    summary_written(index, bytes, index.current_summary_position);
    return 1;
  }
  if (!write_kept(index.db_fd, index.db_size, bytes, sizeof bytes, index.current_summary_position))
    return stop_on_failed_write(index, kSummaryFileName);
  summary_written(index, bytes, index.current_summary_position);
  return 1;
}

namespace {

// The part of an index that lookups can use: each counted entry that
// reads, whose record number names a summary of its own symbol, and that
// is the first of its symbol; the entries renumbered 1, 2, ... and their
// summaries in that order.
struct UsableIndex {
  std::vector<unsigned char> entries;
  std::vector<unsigned char> summaries;
  int unusable = 0;  // counted entries left out
};

UsableIndex usable_part(SymbolIndex& index) {
  UsableIndex usable;
  const int counted = std::max<int>(index.entry_count, 0);
  // The entries as index_load holds them, read again only when it could
  // not hold them all.
  std::vector<unsigned char> read_entries;
  const unsigned char* entries = index.memory_index;
  size_t readable = static_cast<size_t>(counted);
  if (!entries || index.memory_index_count != counted) {
    read_entries.resize(static_cast<size_t>(counted) * kIndexEntrySize);
    readable =
        read_some_at(index.ix_fd, read_entries.data(), read_entries.size(), kIndexHeaderSize) /
        kIndexEntrySize;
    entries = read_entries.data();
  }
  std::vector<unsigned char> read_summaries;
  if (!index.summaries_held) {
    read_summaries.resize(static_cast<size_t>(std::max<int64_t>(index.db_size, 0)));
    read_summaries.resize(
        read_some_at(index.db_fd, read_summaries.data(), read_summaries.size(), 0));
  }
  const std::vector<unsigned char>& summaries =
      index.summaries_held ? index.summaries : read_summaries;
  std::unordered_map<std::string, int> kept;
  for (size_t i = 0; i < readable; ++i) {
    IndexEntry entry = decode_index_entry(entries + i * kIndexEntrySize);
    const int64_t position = (static_cast<int64_t>(entry.record_number) - 1) * kSummaryRecordSize;
    if (entry.record_number < 1 ||
        static_cast<size_t>(position) + kSummaryRecordSize > summaries.size())
      continue;
    const unsigned char* summary = summaries.data() + position;
    if (std::strcmp(decode_summary(summary).symbol, entry.symbol) != 0) continue;
    if (!kept.emplace(entry.symbol, static_cast<int>(kept.size())).second) continue;
    entry.record_number = static_cast<int16_t>(kept.size());
    usable.entries.resize(usable.entries.size() + kIndexEntrySize);
    encode_index_entry(entry, usable.entries.data() + usable.entries.size() - kIndexEntrySize);
    usable.summaries.insert(usable.summaries.end(), summary, summary + kSummaryRecordSize);
  }
  usable.unusable = counted - static_cast<int>(kept.size());
  return usable;
}

// Both files made anew from their usable part.  The count goes to 0
// first and to the entries last, so that a run stopped in between leaves
// an index that reads (empty, or with part of its entries), which the
// next verification fills from the data directories.
bool rebuild_index(SymbolIndex& index, const UsableIndex& usable) {
  errno = 0;
  index.entry_count = 0;
  if (!write_header(index)) return stop_on_failed_write(index, kIndexFileName);
  if (!write_kept(index.db_fd, index.db_size, usable.summaries.data(), usable.summaries.size(),
                  0) ||
      ftruncate(index.db_fd, static_cast<off_t>(usable.summaries.size())) != 0)
    return stop_on_failed_write(index, kSummaryFileName);
  index.db_size = static_cast<int64_t>(usable.summaries.size());
  const int64_t ix_end = kIndexHeaderSize + static_cast<int64_t>(usable.entries.size());
  if (!write_kept(index.ix_fd, index.ix_size, usable.entries.data(), usable.entries.size(),
                  kIndexHeaderSize) ||
      ftruncate(index.ix_fd, static_cast<off_t>(ix_end)) != 0)
    return stop_on_failed_write(index, kIndexFileName);
  index.ix_size = ix_end;
  index.entry_count = static_cast<int16_t>(usable.entries.size() / kIndexEntrySize);
  return write_header(index) || stop_on_failed_write(index, kIndexFileName);
}

}  // namespace

void index_verify(SymbolIndex& index, DataStoreOps& ops, Directories& directories) {
  int loaded = index_load(index);
  if (index.stop.stopped()) return;
  // Entries that lookups cannot use would have their securities taken
  // for new ones and added again on every run: such an index is made
  // anew from what of it holds, and the walk below adds the rest.
  if (index.ix_fd >= 0 && index.db_fd >= 0) {
    const UsableIndex usable = usable_part(index);
    if (usable.unusable > 0) {
      index.console.print(kIndexRebuilt, kIndexFileName, kSummaryFileName, usable.unusable,
                          static_cast<int>(index.entry_count));
      if (!rebuild_index(index, usable)) return;
      loaded = index_load(index);
      if (index.stop.stopped()) return;
    }
  }
  if (loaded > 0) index.console.print(kUsingMemoryIndex, kIndexFileName);
  index.console.print(kVerifyingIndexes, directories.directory_count,
                      directories.directory_count <= 1 ? "y" : "ies");
  for (int i = 0; i < directories.directory_count; ++i) {
    SecurityRecord security;
    SymbolSummary summary;
    // The symbols alone: no data file is opened for its dates.
    while (!index.stop.stopped() && ops.next_symbol(directories.entries[i].master, security)) {
      // The index knows symbols of 8 characters; a longer one would be
      // taken for its first 8.  Told here, once a run.
      if (security.long_symbol[0] != '\0') {
        index.console.print(kLongSymbolPassedOver, security.long_symbol,
                            directories.entries[i].path);
        continue;
      }
      if (index_lookup(index, security.symbol, summary) == 1) continue;
      summary_init(summary, security.symbol);
      if (!index_add(index, security.symbol)) continue;
      summary.directory = static_cast<uint8_t>(i);
      summary.master_offset = 0;
      index_write_summary(index, summary);
    }
  }
  if (index.stop.stopped()) return;
  index.console.print(kVerificationComplete);
}
