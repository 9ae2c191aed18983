// The data-store interface: everything above this layer (update, index,
// verification, reports) reaches the chart data base through it.  It holds
// the operations on masters, securities and price records, and the
// questions of what a format can store (dates, symbols, names), chosen
// once from DATA_FORMAT.  Each format's folder implements it; the list of
// formats is io/data_format.h.
#pragma once

#include <bitset>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/run_status.h"

class Console;

// Opaque handles: each implementation derives what it holds from these,
// callers only pass the pointers back.
struct MasterHandle {
  virtual ~MasterHandle() = default;
};
struct FileHandle {
  virtual ~FileHandle() = default;
};

// The longest symbol a security has in any store (and in the index).
constexpr int kMaxSymbolLength = 8;

// One security as the data base describes it.
struct SecurityRecord {
  char symbol[kMaxSymbolLength + 1] = {};  // trailing blanks removed
  // The whole symbol when the directory holds one longer than 8 characters:
  // such a security is listed, never matched by its first 8 nor updated.
  char long_symbol[15] = {};
  char name[17] = {};    // up to 16 characters, trailing blanks removed
  float first_date = 0;  // YYMMDD, year counted from 1900
  float last_date = 0;
  char period = 'D';         // 'D' daily
  uint8_t field_count = 0;   // 5 or 7
  uint16_t file_number = 0;  // n of F<n>.DAT (F<n>.MWD from 256); 0 for .PRO
  uint8_t master_flag = 0;   // byte 51 of the MASTER record
  int16_t last_record = 0;   // price records + 1
  MasterHandle* master = nullptr;
  int32_t master_offset = 0;  // position in the directory; 0 unknown
  int16_t master_index = 0;   // walk index just after this security
};

// One day in memory (the file orders differ).
struct PriceRecord {
  float date = 0;  // YYMMDD
  float high = 0;
  float low = 0;
  float close = 0;
  float volume = 0;
  float open = 0;
  float open_interest = 0;
};

// The data files a directory holds by number (F<n>.DAT for MetaStock),
// bit n for file number n.
constexpr int kDataFileNumbers = 256;
using DataFileSet = std::bitset<kDataFileNumbers>;

// Seek origins, as for a file seek.
constexpr int kSeekStart = 0;
constexpr int kSeekCurrent = 1;
constexpr int kSeekEnd = 2;

class DataStoreOps {
 public:
  virtual ~DataStoreOps() = default;
  virtual MasterHandle* open_master(const char* path) = 0;
  virtual int close_master(MasterHandle* master) = 0;
  virtual int next_security(MasterHandle* master, SecurityRecord& security) = 0;
  // The walk's next security as the directory names it, without what only
  // its data file tells (a .PRO file's dates and record count are then 0):
  // for walks that need the symbols alone, such as the index verification.
  virtual int next_symbol(MasterHandle* master, SecurityRecord& security) {
    return next_security(master, security);
  }
  virtual long seek_master(MasterHandle* master, int index, int origin) = 0;
  virtual FileHandle* open_security(MasterHandle* master, const char* symbol, int32_t hint) = 0;
  virtual FileHandle* create_security(MasterHandle* master, const SecurityRecord& security) = 0;
  virtual int seek_price(FileHandle* file, int32_t index, int origin) = 0;
  virtual void get_security(FileHandle* file, SecurityRecord& security) = 0;
  virtual int32_t tell_price(FileHandle* file) = 0;
  virtual int read_price(FileHandle* file, PriceRecord& price) = 0;
  virtual int write_price(FileHandle* file, const PriceRecord& price) = 0;
  // 0, or -1 when the file's header or its directory record could not be
  // written (the handle is released either way; errno tells why).
  virtual int close_security(FileHandle* file) = 0;

  // Reading records at once: up to max records from the current position,
  // as that many read_price calls would read them; the number read (0 at
  // the end, or when the first read failed).
  virtual int32_t read_prices(FileHandle* file, PriceRecord* prices, int32_t max);
  // Rewriting a range at once.  held_prices: how many of count records,
  // written from the current position, the file holds there already byte
  // for byte, counting from the first (a record past the file's last one
  // is never held).  write_prices: writes count records from the current
  // position and leaves the file as count write_price calls would; the
  // first held of them are known to be in place and are not written again,
  // the others go in one or a few large writes.  The result is the number
  // of records in place, count unless a write failed.
  // as_read: how many of the first records the caller holds exactly as
  // read_prices gave them from this position, nothing having been written
  // to the file since; of those, a store need only know that its bytes
  // read back as themselves, not compare them.  0 when not known.
  virtual int32_t held_prices(FileHandle* file, const PriceRecord* prices, int32_t count,
                              int32_t as_read);
  virtual int32_t write_prices(FileHandle* file, const PriceRecord* prices, int32_t count,
                               int32_t held);

  // The name of a security's data file in its directory, as listings and
  // messages show it; each format names its files.
  virtual std::string listed_file_name(MasterHandle* master,
                                       const SecurityRecord& security) const = 0;

  // What the format can hold, asked by the import and the update so that
  // neither needs to know the formats.  The defaults are MetaStock's,
  // which holds any date, any symbol of up to 8 characters, and a full
  // name for each security.

  // Empty when a price of this date can be stored; otherwise the reason,
  // for the user.
  virtual std::string date_refusal(float yymmdd) const;
  // False when the symbol (of at most 8 characters) cannot be stored.
  virtual bool accepts_symbol(const char* symbol) const;
  // Rewrites a captured symbol, NUL-ended within size bytes, into the
  // form the format stores it under.
  virtual void make_storable_symbol(char* symbol, size_t size) const;
  // True when each security carries a full name of its own, which the
  // user is asked for when a new security is made.
  virtual bool keeps_security_names() const;

  // The numbered data files present in the directory, as this store reads
  // their names; none for a format whose files are not numbered.
  virtual DataFileSet present_data_files(MasterHandle* master) const;
  // Removes data file number n of the directory; false when there was none
  // or it could not be removed.
  virtual bool remove_data_file(MasterHandle* master, int file_number);
  // Whether data file n holds no price record: nothing, or only the
  // header record that an addition writes first.
  virtual bool data_file_holds_no_price(MasterHandle* master, int file_number) const;

  // Completes what an addition writes beside the security's data file
  // (MetaStock: its F<n>.DOP), for an addition that a stopped run made:
  // false (the failure noted) when that could not be written.
  virtual bool complete_addition(FileHandle* file);

  // Brings what the run wrote to the directory's own files (MASTER and the
  // files beside it) to the disk, and the directory itself where names
  // were made or removed in it: 0, or -1 with the failure noted (see
  // take_write_failure).  A data file reaches the disk as it is closed.
  virtual int sync_directory_files(MasterHandle* master);

  // Whether every security opened from now on is to be read whole (a
  // rescan of every file): the store may then read all its records as it
  // opens the file, instead of the last ones a daily update wants.
  void read_whole_files(bool whole) { whole_files_ = whole; }

  // The error number of a write to the data base that failed since the
  // last call, 0 when none did; the call clears it.  An addition refused
  // for a failed write (a full disk) is told apart from one refused for
  // what it holds.
  int take_write_failure() {
    const int error = write_failure_;
    write_failure_ = 0;
    return error;
  }
  // Whether a write_prices that failed since the last call left bytes of
  // the file changed (they could not all be put back); the call clears it.
  bool take_file_left_changed() {
    const bool changed = file_left_changed_;
    file_left_changed_ = false;
    return changed;
  }
  // Whether the store kept a security's quotes out since the last call for
  // what its directory holds, having told why (two securities naming one
  // data file, a directory file it cannot take an addition into): the
  // quotes are not stored, and the run is a failed one.  The call clears it.
  bool take_refusal() {
    const bool refused = refused_;
    refused_ = false;
    return refused;
  }
  // Set by an operation that stops the run (after telling why): the
  // caller returns, and the run control ends the program with it.
  const RunStatus& stop_status() const { return stop_; }

 protected:
  void note_write_failure(int error) { write_failure_ = error != 0 ? error : EIO; }
  void note_file_left_changed() { file_left_changed_ = true; }
  void note_refusal() { refused_ = true; }
  bool whole_files() const { return whole_files_; }
  void stop_run(int exit_status) { stop_ = RunStatus::stop(exit_status); }

 private:
  RunStatus stop_;
  int write_failure_ = 0;
  bool file_left_changed_ = false;
  bool refused_ = false;
  bool whole_files_ = false;
};

// The store of the format that the DATA_FORMAT value selects
// (io/data_format.h); nullptr for a value no format has.  Messages of the
// operations go to console.
std::unique_ptr<DataStoreOps> select_data_store(int data_format, Console& console);

// The opened data directories of a run; a directory's position is its
// directory number.
constexpr int kMaxDirectories = 10;

struct DirectoryState {
  MasterHandle* master = nullptr;
  char path[60] = {};
};

struct Directories {
  DirectoryState entries[kMaxDirectories];
  int16_t directory_count = 0;
};
