#include "loader/update/update_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/fatal.h"
#include "platform/file_lookup.h"
#include "loader/update/update_run.h"

namespace {

constexpr char kMagic[kJournalMagicSize] = {'Z', 'A', 'N', 'J', 'N', 'L', '1', '\0'};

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

bool write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// n of a name F<n>.DAT (any case), -1 for any other name.
int data_file_number(const char* name) {
  if (name[0] != 'F' && name[0] != 'f') return -1;
  int at = 1, number = 0;
  if (name[at] < '0' || name[at] > '9') return -1;
  for (; name[at] >= '0' && name[at] <= '9'; ++at) {
    number = number * 10 + (name[at] - '0');
    if (number >= kJournalFileNumbers) return -1;
  }
  return strcasecmp(name + at, ".DAT") == 0 ? number : -1;
}

}  // namespace

std::string encode_journal(const UpdateJournal& journal) {
  std::string bytes(kMagic, kJournalMagicSize);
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
  if (bytes.compare(0, kJournalMagicSize, kMagic, kJournalMagicSize) != 0) return false;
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
    for (float* field : {&r.date, &r.high, &r.low, &r.close, &r.volume, &r.open, &r.open_interest}) {
      *field = get_real(bytes, at);
      at += 4;
    }
  }
  return true;
}

std::bitset<kJournalFileNumbers> present_data_files(const std::string& directory) {
  std::bitset<kJournalFileNumbers> present;
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return present;
  while (dirent* entry = readdir(dir)) {
    const int number = data_file_number(entry->d_name);
    if (number >= 0) present[number] = true;
  }
  closedir(dir);
  return present;
}

bool write_update_journal(const std::string& directory, const UpdateJournal& journal) {
  const std::string temp = join_path(directory, kJournalTempName);
  const std::string final_name = join_path(directory, kJournalFileName);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = write_all(fd, encode_journal(journal));
  if (::close(fd) != 0) ok = false;
  if (ok && std::rename(temp.c_str(), final_name.c_str()) != 0) ok = false;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

void remove_update_journal(const std::string& directory) {
  ::unlink(join_path(directory, kJournalFileName).c_str());
}

int read_update_journal(const std::string& directory, UpdateJournal& journal) {
  const std::string name = join_path(directory, kJournalFileName);
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (!file) return 0;
  std::string bytes;
  char buffer[8192];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
  std::fclose(file);
  return decode_journal(bytes, journal) ? 1 : -1;
}

namespace {

MasterHandle* journal_master(UpdateRun& run, const UpdateJournal& journal) {
  for (int i = 0; i < run.directories.directory_count; ++i)
    if (journal.directory_path == run.directories.entries[i].path) return run.directories.entries[i].master;
  return nullptr;
}

bool cannot_complete(UpdateRun& run, const UpdateJournal& journal) {
  run.console.print("\aZANRUN - the interrupted update of %s in %s cannot be completed\r\n",
                    journal.symbol.c_str(), journal.directory_path.c_str());
  run.console.print("ZANRUN - nothing updated; remove %s to go on without it\r\n", kJournalFileName);
  return false;
}

// Writes the saved records again, then the header and MASTER record.
bool replay_rewrite(UpdateRun& run, const UpdateJournal& journal, MasterHandle* master) {
  FileHandle* file = run.ops.open_security(master, journal.symbol.c_str(), 0);
  if (!file) return false;
  run.console.print("ZANRUN - completing the interrupted update of %s in %s\r\n",
                    journal.symbol.c_str(), journal.directory_path.c_str());
  if (run.ops.seek_price(file, journal.rewrite_start, kSeekStart) != 0) {
    run.console.print("ZANRUN - Rewrite positioning error..file = %s\r\n", journal.symbol.c_str());
    run.ops.close_security(file);
    return false;
  }
  for (const PriceRecord& record : journal.records) {
    errno = 0;
    if (run.ops.write_price(file, record) == 0) {
      // The file's header and MASTER record stay as they were; the journal
      // stays for the next run.
      const int error = errno;
      run.console.print("\aZANRUN - Unable to write %s in %s: %s\r\n", journal.symbol.c_str(),
                        journal.directory_path.c_str(),
                        error ? std::strerror(error) : "the record did not fit");
      fatal_exit(255);
    }
  }
  run.ops.close_security(file);
  return true;
}

// An addition that did not reach MASTER: the data file it made goes, so
// that the update adds the security again under the same number.
void undo_addition(UpdateRun& run, const UpdateJournal& journal, MasterHandle* master) {
  FileHandle* file = run.ops.open_security(master, journal.symbol.c_str(), 0);
  if (file) {  // the addition was complete
    run.ops.close_security(file);
    return;
  }
  std::bitset<kJournalFileNumbers> named;
  run.ops.seek_master(master, 0, kSeekStart);
  SecurityRecord security;
  while (run.ops.next_security(master, security))
    if (security.file_number < kJournalFileNumbers) named[security.file_number] = true;
  run.ops.seek_master(master, 0, kSeekStart);
  const std::bitset<kJournalFileNumbers> present = present_data_files(journal.directory_path);
  for (int n = 1; n < kJournalFileNumbers; ++n) {
    if (!present[n] || journal.data_files[n] || named[n]) continue;
    const std::string name = find_file_nocase(journal.directory_path, "F" + std::to_string(n) + ".DAT");
    if (!name.empty()) ::unlink(name.c_str());
  }
}

}  // namespace

bool replay_update_journal(UpdateRun& run) {
  UpdateJournal journal;
  const int found = read_update_journal(run.journal_directory, journal);
  if (found == 0) return true;
  if (found < 0) {
    run.console.print("ZANRUN - %s is damaged and was removed\r\n", kJournalFileName);
    remove_update_journal(run.journal_directory);
    return true;
  }
  MasterHandle* master = journal_master(run, journal);
  if (!master) return cannot_complete(run, journal);
  if (journal.kind == kJournalAddition) {
    undo_addition(run, journal, master);
  } else if (!replay_rewrite(run, journal, master)) {
    return cannot_complete(run, journal);
  }
  remove_update_journal(run.journal_directory);
  return true;
}
