#include "loader/update/update_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "io/file_io.h"
#include "loader/slots.h"
#include "loader/update/update_messages.h"
#include "loader/update/update_run.h"
#include "platform/byte_order.h"
#include "platform/file_lookup.h"
#include "platform/output_file.h"
#include "platform/text_file.h"

namespace {

constexpr char kMagic[kJournalMagicSize] = {'Z', 'A', 'N', 'J', 'N', 'L', '3', '\0'};
// The journals of earlier builds, kept in the current directory: the same
// bytes, and the first form without the checksum.  One left by a stopped
// run of such a build is still completed, when it fits.
constexpr char kSecondMagic[kJournalMagicSize] = {'Z', 'A', 'N', 'J', 'N', 'L', '2', '\0'};
constexpr char kFirstMagic[kJournalMagicSize] = {'Z', 'A', 'N', 'J', 'N', 'L', '1', '\0'};
constexpr size_t kChecksumSize = 4;
// The largest journal a run writes: a full slot buffer of records.
constexpr size_t kMaxJournalSize = kJournalFixedSize + 8 +
                                   static_cast<size_t>(kMaxSlotCapacity) * kJournalRecordSize +
                                   kChecksumSize;

// The journal's numbers are little-endian, as in the data files.
const uint8_t* bytes_at(const std::string& bytes, size_t at) {
  return reinterpret_cast<const uint8_t*>(bytes.data()) + at;
}

void put_u32(std::string& bytes, uint32_t value) {
  uint8_t field[4];
  store_u32(field, value);
  bytes.append(reinterpret_cast<const char*>(field), sizeof field);
}

uint32_t get_u32(const std::string& bytes, size_t at) { return load_u32(bytes_at(bytes, at)); }

void put_real(std::string& bytes, float value) {
  uint8_t field[4];
  store_real(field, value);
  bytes.append(reinterpret_cast<const char*>(field), sizeof field);
}

float get_real(const std::string& bytes, size_t at) { return load_real(bytes_at(bytes, at)); }

void put_text(std::string& bytes, const std::string& text, size_t width) {
  std::string field = text.substr(0, width - 1);
  field.resize(width, '\0');
  bytes += field;
}

std::string get_text(const std::string& bytes, size_t at, size_t width) {
  std::string field = bytes.substr(at, width);
  return field.substr(0, field.find('\0'));
}

}  // namespace

std::string encode_journal(const UpdateJournal& journal) {
  std::string bytes(journal.place == JournalPlace::data_directory ? kMagic : kSecondMagic,
                    kJournalMagicSize);
  bytes.push_back(journal.kind);
  put_text(bytes, journal.directory_path, kJournalPathSize);
  put_text(bytes, journal.symbol, kJournalSymbolSize);
  if (journal.kind == kJournalAddition) {
    for (int at = 0; at < kJournalFileNumbers; at += 8) {
      unsigned char byte = 0;
      for (int bit = 0; bit < 8; ++bit)
        if (journal.data_files[at + bit]) byte = static_cast<unsigned char>(byte | 1u << bit);
      bytes.push_back(static_cast<char>(byte));
    }
    return bytes;
  }
  put_u32(bytes, static_cast<uint32_t>(journal.rewrite_start));
  put_u32(bytes, static_cast<uint32_t>(journal.records.size()));
  for (const PriceRecord& r : journal.records) {
    for (float value : {r.date, r.high, r.low, r.close, r.volume, r.open, r.open_interest})
      put_real(bytes, value);
  }
  return bytes;
}

bool decode_journal(const std::string& bytes, UpdateJournal& journal) {
  if (bytes.size() < static_cast<size_t>(kJournalFixedSize)) return false;
  if (bytes.compare(0, kJournalMagicSize, kMagic, kJournalMagicSize) == 0)
    journal.place = JournalPlace::data_directory;
  else if (bytes.compare(0, kJournalMagicSize, kSecondMagic, kJournalMagicSize) == 0 ||
           bytes.compare(0, kJournalMagicSize, kFirstMagic, kJournalMagicSize) == 0)
    journal.place = JournalPlace::current_directory;
  else
    return false;
  size_t at = kJournalMagicSize;
  journal.kind = bytes[at++];
  journal.directory_path = get_text(bytes, at, kJournalPathSize);
  at += kJournalPathSize;
  journal.symbol = get_text(bytes, at, kJournalSymbolSize);
  at += kJournalSymbolSize;
  if (journal.symbol.empty()) return false;
  if (journal.kind == kJournalAddition) {
    if (bytes.size() - at != kJournalFileNumbers / 8) return false;
    journal.data_files.reset();
    for (int n = 0; n < kJournalFileNumbers; ++n)
      journal.data_files[n] = (static_cast<unsigned char>(bytes[at + n / 8]) >> (n % 8)) & 1;
    return true;
  }
  if (journal.kind != kJournalRewrite || bytes.size() - at < 8) return false;
  const int32_t start = static_cast<int32_t>(get_u32(bytes, at));
  const int32_t count = static_cast<int32_t>(get_u32(bytes, at + 4));
  at += 8;
  if (start < 0 || count < 0) return false;
  if ((bytes.size() - at) != static_cast<size_t>(count) * kJournalRecordSize) return false;
  journal.rewrite_start = start;
  journal.records.assign(static_cast<size_t>(count), PriceRecord{});
  for (PriceRecord& r : journal.records) {
    for (float* field :
         {&r.date, &r.high, &r.low, &r.close, &r.volume, &r.open, &r.open_interest}) {
      *field = get_real(bytes, at);
      at += 4;
    }
  }
  return true;
}

bool write_update_journal(const std::string& directory, const UpdateJournal& journal) {
  const std::string temp = join_path(directory, kJournalTempName);
  const std::string final_name = journal_path(directory);
  // Written whole under ZANUPD.TMP and renamed into place, the directory
  // flushed after it: a run stopped at any moment leaves no journal, or
  // the whole one.
  const std::string sealed = seal_journal(encode_journal(journal));
  const int fd = make_whole_file(final_name, temp, sealed.data(), sealed.size(), true);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool remove_update_journal(const std::string& directory) {
  return ::unlink(journal_path(directory).c_str()) == 0 || errno == ENOENT;
}

std::string journal_path(const std::string& directory) {
  return join_path(directory, kJournalFileName);
}

int read_update_journal(const std::string& directory, UpdateJournal& journal) {
  const std::string name = journal_path(directory);
  // Without blocking and through no link: a FIFO or a device in its place
  // is no journal.
  struct stat info {};
  int fd = open_regular_file(name, O_RDONLY | O_NOFOLLOW, 0, &info);
  if (fd < 0) return errno == ENOENT ? 0 : -1;
  if (static_cast<uint64_t>(info.st_size) > kMaxJournalSize) {
    ::close(fd);
    return -1;
  }
  std::string bytes(static_cast<size_t>(info.st_size), '\0');
  const ssize_t done = read_at(fd, bytes.data(), bytes.size(), 0);
  ::close(fd);
  if (done < 0 || static_cast<size_t>(done) != bytes.size()) return -1;
  const bool first_form = bytes.compare(0, kJournalMagicSize, kFirstMagic, kJournalMagicSize) == 0;
  if (!first_form && !unseal_journal(bytes)) return -1;
  return decode_journal(bytes, journal) ? 1 : -1;
}

namespace {

// CRC-32 with the reflected polynomial 0xEDB88320, as zip and PNG use it.
constexpr std::array<uint32_t, 256> make_crc_table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = make_crc_table();

}  // namespace

uint32_t journal_checksum(const std::string& bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) c = kCrcTable[(c ^ byte) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::string seal_journal(const std::string& bytes) {
  std::string sealed = bytes;
  put_u32(sealed, journal_checksum(bytes));
  return sealed;
}

bool unseal_journal(std::string& bytes) {
  if (bytes.size() < kChecksumSize) return false;
  const size_t body = bytes.size() - kChecksumSize;
  const uint32_t stored = get_u32(bytes, body);
  bytes.resize(body);
  return journal_checksum(bytes) == stored;
}

namespace {

// Which directory a path names, whatever its spelling; two unknown ones
// are never the same.
struct DirectoryIdentity {
  bool known = false;
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const DirectoryIdentity& other) const {
    return known && other.known && device == other.device && inode == other.inode;
  }
};

DirectoryIdentity identity_of(const std::string& path) {
  DirectoryIdentity id;
  struct stat info {};
  if (::stat(path.empty() ? "." : path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    id.known = true;
    id.device = info.st_dev;
    id.inode = info.st_ino;
  }
  return id;
}

// The opened directory that a journal of the current-directory form names:
// its path read from where the journal lies, as the run that wrote it read
// it, under whatever spelling this run gives the directory; -1 when none.
int named_directory(const UpdateRun& run, const UpdateJournal& journal, const std::string& where) {
  const std::string& path = journal.directory_path;
  if (path.empty()) return -1;
  const DirectoryIdentity named = identity_of(path[0] == '/' ? path : join_path(where, path));
  for (int i = 0; i < run.directories.directory_count; ++i) {
    const char* opened = run.directories.entries[i].path;
    if (named.known ? identity_of(opened) == named : path == opened) return i;
  }
  return -1;
}

bool cannot_complete(UpdateRun& run, const UpdateJournal& journal) {
  run.console.print(kJournalCannotComplete, journal.symbol.c_str(), journal.directory_path.c_str());
  run.console.print(kJournalRemoveToGoOn, kJournalFileName);
  return false;
}

// Renames the journal in where to ZANUPD.BAD (or ZANUPD.B01 ... when that
// is taken) so that it is kept for a look, and tells the user; nothing is
// updated.
bool set_aside(UpdateRun& run, const std::string& where, const char* why) {
  const std::string from = journal_path(where);
  std::string to = join_path(where, kJournalAsideName);
  for (int n = 1;
       n < 100 && renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0;
       ++n) {
    if (errno != EEXIST) break;
    char name[16];
    std::snprintf(name, sizeof name, "ZANUPD.B%02d", n);
    to = join_path(where, name);
  }
  const bool moved = access(from.c_str(), F_OK) != 0;
  run.console.print(kJournalSetAside, from.c_str(), why);
  if (moved)
    run.console.print(kJournalKeptAs, to.c_str());
  else
    run.console.print(kJournalNotRenamed, from.c_str(), std::strerror(errno));
  return false;
}

bool usable_number(float value) { return std::isfinite(value); }

// Whether the saved records can be what a run was writing at
// journal.rewrite_start of this file: real days in date order after the
// record before that position, within what one run writes, and holding
// every day the file counts from that position on (a rewrite only adds
// or replaces days, and whatever part of it reached the file holds the
// journal's own days).
bool rewrite_fits(UpdateRun& run, const UpdateJournal& journal, FileHandle* file) {
  SecurityRecord security;
  run.ops.get_security(file, security);
  const int32_t held = security.last_record - 1;
  const auto& records = journal.records;
  if (records.empty() || records.size() > static_cast<size_t>(kMaxSlotCapacity)) return false;
  if (journal.rewrite_start > held) return false;
  for (size_t i = 0; i < records.size(); ++i) {
    const PriceRecord& r = records[i];
    for (float value : {r.date, r.high, r.low, r.close, r.volume, r.open, r.open_interest})
      if (!usable_number(value)) return false;
    if (!(r.date >= 1)) return false;
    if (i > 0 && !(records[i - 1].date < r.date)) return false;
  }
  const int32_t first = journal.rewrite_start > 0 ? journal.rewrite_start - 1 : 0;
  if (run.ops.seek_price(file, first, kSeekStart) != 0) return false;
  for (int32_t index = first; index < held; ++index) {
    PriceRecord record;
    if (run.ops.read_price(file, record) != 1) return false;
    if (index < journal.rewrite_start) {
      if (!(record.date < records.front().date)) return false;
      continue;
    }
    const bool listed = std::binary_search(
        records.begin(), records.end(), record,
        [](const PriceRecord& a, const PriceRecord& b) { return a.date < b.date; });
    if (!listed) return false;
  }
  return true;
}

// Writes the saved records again, then the header and directory record,
// and brings them to the disk: the journal may then go.  False when the
// run stopped (run.stop), the journal kept for the next run.
bool replay_rewrite(UpdateRun& run, const UpdateJournal& journal, FileHandle* file,
                    const DirectoryState& directory) {
  const char* symbol = journal.symbol.c_str();
  run.console.print(kJournalCompleting, symbol, directory.path);
  if (run.ops.seek_price(file, journal.rewrite_start, kSeekStart) != 0) {
    run.console.print(kRewritePositioning, symbol);
    run.stop = RunStatus::stop(255);
    return false;
  }
  for (const PriceRecord& record : journal.records) {
    errno = 0;
    if (run.ops.write_price(file, record) == 0) {
      // The file's header and MASTER record stay as they were; the journal
      // stays for the next run.
      const int error = errno;
      run.console.print(kJournalRecordNotWritten, symbol, directory.path,
                        error ? std::strerror(error) : "the record did not fit");
      run.stop = RunStatus::stop(255);
      return false;
    }
  }
  if (run.ops.close_security(file) != 0 || run.ops.sync_directory_files(directory.master) != 0) {
    const int error = run.ops.take_write_failure();
    run.console.print(kJournalNotCompleted, symbol, directory.path,
                      std::strerror(error ? error : EIO));
    run.console.print(kJournalKeptForNextRun, kJournalFileName);
    run.stop = RunStatus::stop(255);
    return false;
  }
  return true;
}

// The data files that a stopped addition left and no MASTER record names.
std::vector<int> left_by_addition(UpdateRun& run, const UpdateJournal& journal,
                                  MasterHandle* master) {
  std::bitset<kJournalFileNumbers> named;
  run.ops.seek_master(master, 0, kSeekStart);
  SecurityRecord security;
  while (run.ops.next_security(master, security))
    if (security.file_number < kJournalFileNumbers) named[security.file_number] = true;
  run.ops.seek_master(master, 0, kSeekStart);
  const DataFileSet present = run.ops.present_data_files(master);
  std::vector<int> left;
  for (int n = 1; n < kJournalFileNumbers; ++n)
    if (present[n] && !journal.data_files[n] && !named[n]) left.push_back(n);
  return left;
}

// Completes, or sets aside, the journal that lies in where; directory is
// the opened directory that where is, or -1 (the place of earlier builds).
bool replay_journal_in(UpdateRun& run, const std::string& where, int directory) {
  UpdateJournal journal;
  const int found = read_update_journal(where, journal);
  // What a stopped run left before its journal got its name.
  if (directory >= 0 && !run.reports_only) ::unlink(join_path(where, kJournalTempName).c_str());
  if (found == 0) return true;
  // A journal of this form outside the opened directories belongs to a
  // data directory that this run does not update.
  if (found > 0 && journal.place == JournalPlace::data_directory && directory < 0) return true;
  if (run.reports_only) {
    // Reports only: no data file is written, the journal stays for the
    // next update.
    run.console.print(kJournalPending, journal_path(where).c_str());
    run.console.print(kReportingAsTheyAre);
    return true;
  }
  if (found < 0) return set_aside(run, where, "is damaged");
  const int target = journal.place == JournalPlace::data_directory
                         ? directory
                         : named_directory(run, journal, where);
  if (target < 0) return cannot_complete(run, journal);
  const DirectoryState& state = run.directories.entries[target];
  MasterHandle* master = state.master;
  FileHandle* file = run.ops.open_security(master, journal.symbol.c_str(), 0);
  if (journal.kind == kJournalAddition) {
    if (file) {
      // The addition reached MASTER: what it writes beside the data file
      // is written again, in case the stopped run did not finish it.
      const bool completed = run.ops.complete_addition(file);
      const int error = run.ops.take_write_failure();
      run.ops.close_security(file);
      if (!completed) {
        run.console.print(kAdditionNotCompleted, journal.symbol.c_str(), state.path,
                          std::strerror(error ? error : EIO));
        run.console.print(kNothingUpdatedJournalKept, kJournalFileName);
        return false;
      }
    } else {
      // An addition that did not reach MASTER: the data file it made goes,
      // so that the update adds the security again under the same number.
      const std::vector<int> left = left_by_addition(run, journal, master);
      if (left.size() > 1 ||
          (left.size() == 1 && !run.ops.data_file_holds_no_price(master, left[0])))
        return set_aside(run, where, "does not fit the data files of its directory");
      if (left.size() == 1) run.ops.remove_data_file(master, left[0]);
    }
  } else {
    if (!file) return set_aside(run, where, "names a security that its directory does not hold");
    if (!rewrite_fits(run, journal, file)) {
      run.ops.close_security(file);
      return set_aside(run, where, "does not fit the data file it names");
    }
    if (!replay_rewrite(run, journal, file, state)) return false;
  }
  if (!remove_update_journal(where)) {
    run.console.print(kJournalNotRemoved, journal_path(where).c_str(), std::strerror(errno));
    run.console.print(kNothingUpdated);
    return false;
  }
  return true;
}

}  // namespace

bool replay_update_journal(UpdateRun& run) {
  // Each directory once, however often or under whatever spellings it is
  // configured.
  std::vector<DirectoryIdentity> seen;
  for (int i = 0; i < run.directories.directory_count; ++i) {
    const std::string path = run.directories.entries[i].path;
    const DirectoryIdentity id = identity_of(path);
    if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
    seen.push_back(id);
    if (!replay_journal_in(run, path, i)) return false;
  }
  // The place of earlier builds, unless it is one of those directories.
  const DirectoryIdentity old_place = identity_of(run.journal_directory);
  if (std::find(seen.begin(), seen.end(), old_place) != seen.end()) return true;
  return replay_journal_in(run, run.journal_directory, -1);
}
