// The data-store operations for directories of .PRO files: each security
// is a file <symbol>.PRO of 26-byte day records (pro_format.h), and the
// securities of a directory are the .PRO files found in it.
//
// Every opened directory has a handle of its own with its path and its
// scan, so any number of .PRO directories work side by side.  One security
// file is open at a time; its size and first and last days are kept
// current as records are written, and closing it cuts the file after the
// last record written.
#pragma once

#include <sys/types.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "io/data_store.h"
#include "io/file_io.h"
#include "platform/file_lookup.h"

class Console;

// One opened directory: its path and the .PRO files of its last scan,
// sorted by name so that a scan position names the same file every time.
struct ProMasterHandle : MasterHandle {
  std::string path;
  DirectoryNames names;              // the directory's files, listed once for the run
  std::vector<std::string> scan;     // file names as found, the symbol before ".PRO"
  int16_t scan_position = 0;         // files returned by the walk so far
  std::set<std::string> told_links;  // files refused as links, told once a run
  bool names_unsynced = false;       // a file made since the directory last reached the disk
};

// The open security file.
struct ProFileHandle : FileHandle {
  int cp_filep = -1;
  ProMasterHandle* master = nullptr;  // the directory it lies in
  std::string path;                   // the file as opened or created
  char symbol[9] = {};
  int32_t record_count = 0;  // whole records; the record written last ends the file
  off_t opened_size = 0;     // bytes when opened (0 for a new file)
  off_t file_bytes = 0;      // bytes the file holds now, whole records or not
  int16_t first_day = 0;     // day numbers of records 0 and record_count - 1
  int16_t last_day = 0;
  int32_t position = 0;  // the record the file stands at
  bool written = false;
  bool wrote = false;  // a write was tried since the file was opened
  RecordBlock block;   // records read ahead (or back, for a walk from the end)
};

class ProStore : public DataStoreOps {
 public:
  explicit ProStore(Console& console) : console_(console) {}
  ~ProStore() override;
  ProStore(const ProStore&) = delete;
  ProStore& operator=(const ProStore&) = delete;

  MasterHandle* open_master(const char* path) override;
  int close_master(MasterHandle* master) override;
  int next_security(MasterHandle* master, SecurityRecord& security) override;
  int next_symbol(MasterHandle* master, SecurityRecord& security) override;
  long seek_master(MasterHandle* master, int index, int origin) override;
  FileHandle* open_security(MasterHandle* master, const char* symbol, int32_t hint) override;
  FileHandle* create_security(MasterHandle* master, const SecurityRecord& security) override;
  int seek_price(FileHandle* file, int32_t index, int origin) override;
  void get_security(FileHandle* file, SecurityRecord& security) override;
  int32_t tell_price(FileHandle* file) override;
  int read_price(FileHandle* file, PriceRecord& price) override;
  int write_price(FileHandle* file, const PriceRecord& price) override;
  int close_security(FileHandle* file) override;
  int32_t read_prices(FileHandle* file, PriceRecord* prices, int32_t max) override;
  int32_t held_prices(FileHandle* file, const PriceRecord* prices, int32_t count,
                      int32_t as_read) override;
  int32_t write_prices(FileHandle* file, const PriceRecord* prices, int32_t count,
                       int32_t held) override;
  std::string listed_file_name(MasterHandle* master, const SecurityRecord& security) const override;
  // A day number holds dates from kFirstProDate to kLastProDate only.
  std::string date_refusal(float yymmdd) const override;
  // The symbol is a file name: no "/", and neither "." nor "..".
  bool accepts_symbol(const char* symbol) const override;
  // Blanks become "_" and "/" becomes "-", so the symbol can name a file.
  void make_storable_symbol(char* symbol, size_t size) const override;
  // A security is its file; its name is its symbol.
  bool keeps_security_names() const override;
  // The directory's entries, when a file was made in it.
  int sync_directory_files(MasterHandle* master) override;

 private:
  ProMasterHandle* live_master(MasterHandle* master) const;
  ProFileHandle* live_file(FileHandle* file);
  // After a write from .. to - 1 failed: the bytes the file held there put
  // back and its length as it was; false when they could not be.
  bool put_back(ProFileHandle* f, off_t from, off_t to);
  // No file open, the read-ahead memory kept.
  void reset_file();
  // The walk's files from the listing: the .PRO files, in byte order.
  void scan_directory(ProMasterHandle* m);
  // The walk's next file, opened for its dates or not.
  int walk(MasterHandle* master, SecurityRecord& security, bool with_dates);

  Console& console_;
  std::vector<std::unique_ptr<ProMasterHandle>> masters_;
  ProFileHandle file_;
  // The encoded records of a write_prices, kept for the next one.
  std::vector<uint8_t> write_bytes_;
};

// True when a symbol can be the name of a .PRO file: 1 to 8 characters,
// no "/", and neither "." nor "..".
bool pro_symbol_is_file_name(const char* symbol);

// True when name, a file of the listed directory, is a security's file as
// the walk finds it: a regular file <symbol>.PRO, any case.
bool is_pro_security_file(const DirectoryNames& names, const std::string& name);
