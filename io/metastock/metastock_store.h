// The data-store operations for MetaStock data directories: a MASTER file
// listing the securities and one F<n>.DAT data file (with its F<n>.DOP field
// list) per security.  MspStore holds the run's open master handles and
// data-file handles; the byte layouts live in msp_format.h.
#pragma once

#include <sys/types.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "io/data_store.h"
#include "io/file_io.h"
#include "io/metastock/emaster.h"
#include "io/metastock/msp_format.h"
#include "io/metastock/xmaster.h"
#include "platform/file_lookup.h"

class Console;

// One opened data directory.  A directory configured twice (under two
// keywords, or by two spellings of one path) shares one handle, which
// counts its opens and is released by the last close_master.
struct MspMasterHandle : MasterHandle {
  std::string path;         // as handed to open_master
  std::string master_path;  // the MASTER file found in it
  uint8_t header[kMasterHeaderSize] = {};
  int16_t record_count = 0;  // cut to the records the file holds
  int16_t highest_file_number = 0;
  int master_fp = -1;
  // The records counted, as read once at open_master and kept for the run:
  // every change is written through to the file and made here too.
  std::vector<uint8_t> records;
  int16_t current_index = 0;  // the record the next next_security reads
  int open_count = 0;
  dev_t device = 0;  // which MASTER this is, whatever the path's spelling
  ino_t inode = 0;
  DirectoryNames names;  // the directory's files, listed once for the run
  EmasterFile emaster;   // kept in step with MASTER when the directory has one
  XmasterFile xmaster;   // the securities past MASTER's 255
  // File numbers that more than one security names: such a data file is
  // never written, as each security's quotes would go over the other's.
  std::set<int> shared_files;
  // MASTER is shorter than its header while data files stand beside it:
  // what it listed is not known, and it takes no new security.
  bool headerless_with_files = false;
  // What the store told about this directory's securities: a damaged
  // security is told once a run, however often it is walked or searched.
  std::set<std::string> told;
  // Written to MASTER, EMASTER or XMASTER since they last reached the disk.
  bool records_unsynced = false;
};

// One security's open data file.
struct DataFileHandle : FileHandle {
  MspMasterHandle* master = nullptr;
  int32_t master_record_position = 0;  // byte offset of its MASTER record
  MasterRecord record;                 // as read by the last search
  int file_number = 0;                 // n of F<n>.DAT or F<n>.MWD
  // An XMASTER security: its record index and bytes; -1 for MASTER's.
  int xmaster_index = -1;
  uint8_t xmaster_record[kXmasterRecordSize] = {};
  uint8_t header[kMaxDataRecordSize] = {};
  int record_length = 0;
  int field_count = 0;
  std::string data_path;
  int file_fp = -1;
  bool changed = false;
  bool wrote = false;  // a write was tried since the file was opened
  // The header's record count as the file was opened (-1 for a new file):
  // a file whose records and count are as they were needs no flush.
  int16_t counted_when_opened = -1;
  // Records own_form_first .. own_form_end - 1 (numbered as the block's)
  // were decoded by read_prices and are the form their values are written
  // in.
  int32_t own_form_first = 0;
  int32_t own_form_end = 0;
  int32_t current_index = 0;  // the price record the file stands at
  RecordBlock block;          // records read ahead, numbered from the header's 0
};

class MspStore : public DataStoreOps {
 public:
  explicit MspStore(Console& console) : console_(console) {}
  ~MspStore() override;
  MspStore(const MspStore&) = delete;
  MspStore& operator=(const MspStore&) = delete;

  MasterHandle* open_master(const char* path) override;
  int close_master(MasterHandle* master) override;
  int next_security(MasterHandle* master, SecurityRecord& security) override;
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
  // F<n>.DAT, or F<n>.MWD for the securities of XMASTER.
  std::string listed_file_name(MasterHandle* master, const SecurityRecord& security) const override;
  // F1.DAT to F255.DAT, the names read by the one parser of data-file names.
  DataFileSet present_data_files(MasterHandle* master) const override;
  bool remove_data_file(MasterHandle* master, int file_number) override;
  bool data_file_holds_no_price(MasterHandle* master, int file_number) const override;
  int sync_directory_files(MasterHandle* master) override;
  // The F<n>.DOP of a MASTER security written (again).
  bool complete_addition(FileHandle* file) override;

  long MSP_MASTER_SEEK(MspMasterHandle* m, int index, int origin);
  int MSP_FILE_SEEK(DataFileHandle* f, int32_t index, int origin);
  // Searches MASTER for the symbol from a record position (0: the start);
  // 1 when found, the record then in f->record.
  int find_symbol(DataFileHandle* f, const char* symbol, int32_t hint);
  // Builds the new record for security in f->record, with its file number.
  void fill_master_record(DataFileHandle* f, const SecurityRecord& security, int file_number);
  // Writes f->record to MASTER at its position; false when that failed.
  bool write_master_record(DataFileHandle* f);

 private:
  MspMasterHandle* live_master(MasterHandle* master) const;
  DataFileHandle* live_file(FileHandle* file) const;
  DataFileHandle* make_file_handle(MspMasterHandle* m);
  void release_file_handle(DataFileHandle* f);
  bool read_master_record(MspMasterHandle* m, int index, uint8_t* bytes);
  // EMASTER and XMASTER of a directory just opened, checked against MASTER.
  void open_extended_files(MspMasterHandle* m, int header_count, long present);
  // False (errno set) when closing one told of a write that failed.
  bool close_extended_files(MspMasterHandle* m);
  // The file numbers of the directory that two records name.
  void find_shared_files(MspMasterHandle* m);
  // True, the user told and the refusal noted, when the security found in
  // f names a data file that another security names too.
  bool refuse_shared_file(DataFileHandle* f);
  // Whether an addition to a full MASTER goes on in XMASTER (one that is
  // sound, or a new or unfinished one beside an EMASTER in step); an
  // XMASTER that cannot take it has the refusal noted.
  bool takes_extended_security(MspMasterHandle* m);
  // Whether MASTER may take a new record; when not, why (the refusal
  // noted).
  const char* master_refusal(MspMasterHandle* m);
  int find_in_xmaster(DataFileHandle* f, const char* symbol, int32_t hint);
  // The directory's record of an open security after writes: MASTER (and
  // EMASTER beside it) or XMASTER; false (errno set, the error told) when
  // a write failed.
  bool write_directory_record(DataFileHandle* f);
  FileHandle* refuse_addition(DataFileHandle* f, const SecurityRecord& security, const char* why);
  bool create_data_file(DataFileHandle* f, const std::string& path, bool replace);
  // Writes F<n>.DOP, the field list of a data file of field_count fields;
  // false (the failure noted and told) when it could not be written.
  bool write_field_list(MspMasterHandle* m, int file_number, int field_count,
                        std::string& dop_path);
  // MASTER and the files beside it brought to the disk; false (the failure
  // noted and told) when that failed.
  bool sync_master_files(MspMasterHandle* m);
  FileHandle* create_in_xmaster(DataFileHandle* f, const SecurityRecord& security);
  // A file number for a new XMASTER security, or -1; reuse receives the
  // name of an empty data file left by an addition that did not finish.
  int choose_extended_file_number(MspMasterHandle* m, std::string& reuse);
  bool write_master_header(MspMasterHandle* m);
  int choose_file_number(MspMasterHandle* m);
  bool open_data_file(DataFileHandle* f, const char* symbol);
  // Field count 5 or 7 and a record length of four bytes a field.
  static bool data_layout_fits(const MasterRecord& record);
  void report_bad_layout(MspMasterHandle* m, const MasterRecord& record, const char* symbol);
  // Prints the message unless this directory told it already.
  void tell_once(MspMasterHandle* m, const char* format, ...) __attribute__((format(printf, 3, 4)));

  Console& console_;
  // Newest first, as handles are looked up by the most recent use.
  std::vector<std::unique_ptr<MspMasterHandle>> masters_;
  std::vector<std::unique_ptr<DataFileHandle>> files_;
  // The read-ahead memory of the last file closed, for the next one.
  RecordBlock spare_block_;
  // The encoded records of a write_prices, kept for the next one.
  std::vector<uint8_t> write_bytes_;
};
