// The update journal, ZANUPD.JNL in the data directory whose file it
// protects: what a stopped run needs so that the next run on that
// directory leaves it as an uninterrupted run would have left it, whatever
// that run's current directory and however it spells the directory's path.
//
// Before a security's data file has records rewritten in place (a day
// inserted or replaced, a whole file re-sorted), the records about to be
// written are saved; the next run writes them again before anything else,
// so no day is lost between two half-written ranges.  Before a security
// is added, the data files present in its directory are noted; a data file
// that a stopped addition left behind, and that no MASTER record names, is
// removed by the next run, so the addition is made again with the same
// file number.  The journal is removed once the work it covers is done.
//
// ZANUPD.JNL (little-endian):
//   0-7    "ZANJNL3" and a NUL
//   8      kind: 'R' rewrite, 'C' addition
//   9-68   data directory path as configured, NUL-padded (60 bytes); for
//          the messages only, the journal's directory is where it lies
//   69-77  symbol, NUL-padded (9 bytes)
//   'R':   78-81 int32 first price record rewritten
//          82-85 int32 number of records
//          86-   records of 28 bytes: date, high, low, close, volume,
//                open, open interest as 32-bit IEEE reals
//   'C':   78-109 one bit per file number 0-255 (bit n%8 of byte n/8):
//                F<n>.DAT was present before the addition
//   last 4 uint32 CRC-32 (as zip and PNG use it) of every byte before it
// Earlier builds kept the journal in the current directory and named its
// data directory by the path alone: "ZANJNL2", and "ZANJNL1" without the
// checksum.  One of those left by a stopped run is still completed in the
// directory its path names (from the directory where the journal lies,
// under any spelling), when it fits.
// The journal is written under a temporary name (made anew, never through
// a link), flushed to the disk, and renamed into place, and the rename is
// flushed too: no data file is rewritten before its journal is safe.
//
// A journal is applied only when its checksum holds and what it says fits
// the files it names: the positions and counts lie within the data file,
// the records are real days in date order with numbers, every day the file
// holds from the rewritten position on is among them, and an addition left
// at most one data file behind, with no price record in it.  One that does
// not fit is renamed aside (ZANUPD.BAD) and nothing is updated.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "io/data_store.h"

constexpr const char* kJournalFileName = "ZANUPD.JNL";
constexpr const char* kJournalTempName = "ZANUPD.TMP";
constexpr const char* kJournalAsideName = "ZANUPD.BAD";
constexpr int kJournalMagicSize = 8;
constexpr int kJournalPathSize = 60;
constexpr int kJournalSymbolSize = 9;
constexpr int kJournalFixedSize = kJournalMagicSize + 1 + kJournalPathSize + kJournalSymbolSize;
constexpr int kJournalRecordSize = 28;
constexpr int kJournalFileNumbers = kDataFileNumbers;
constexpr char kJournalRewrite = 'R';
constexpr char kJournalAddition = 'C';

// The journal's forms: kept in its data directory (written now), or in
// the current directory and naming its data directory by the path.
enum class JournalPlace { data_directory, current_directory };

struct UpdateJournal {
  JournalPlace place = JournalPlace::data_directory;
  char kind = kJournalRewrite;
  std::string directory_path;  // the data directory as configured
  std::string symbol;
  int32_t rewrite_start = 0;         // 'R'
  std::vector<PriceRecord> records;  // 'R'
  DataFileSet data_files;            // 'C'
};

std::string encode_journal(const UpdateJournal& journal);
// False when bytes are not a whole journal.
bool decode_journal(const std::string& bytes, UpdateJournal& journal);

// CRC-32 of bytes; the journal's bytes with their checksum added, and
// checked and taken off again (false when it does not hold).
uint32_t journal_checksum(const std::string& bytes);
std::string seal_journal(const std::string& bytes);
bool unseal_journal(std::string& bytes);

// Writes the journal into the data directory: true when it is in place and
// on the disk; false with errno when it is not.
bool write_update_journal(const std::string& directory, const UpdateJournal& journal);
// Removes the journal of the directory once its work is done: false with
// errno when it is still there.
bool remove_update_journal(const std::string& directory);
// The journal's name in a directory, for messages.
std::string journal_path(const std::string& directory);
// 1 and the journal when there is one, 0 when there is none, -1 when the
// file is there but damaged (or no regular file).
int read_update_journal(const std::string& directory, UpdateJournal& journal);

struct UpdateRun;
// Completes or undoes what stopped runs left in the journals of the opened
// data directories, and in the place where earlier builds kept theirs
// (run.journal_directory): true when the update may go on.  A journal of
// that place whose directory is not configured is reported and left in
// place, and the result is false: nothing may be updated until it is dealt
// with.  A damaged journal, or one that does not fit the files it names,
// is reported and renamed aside, and the result is false too.  A
// reports-only run writes no data file: it tells that an update is pending
// and goes on with the files as they are.  A replay whose writes fail
// stops the run (run.stop), false as well.
bool replay_update_journal(UpdateRun& run);
