// The update journal: before a security's data file has records rewritten
// in place (a day inserted, replaced or a whole file re-sorted), the
// records about to be written are saved in ZANUPD.JNL beside the symbol
// index, and the journal is removed once the file, its header and its
// MASTER record are complete.  A run that was stopped part way leaves the
// journal, and the next run writes the same records again before anything
// else, so no day is lost between two half-written ranges.
//
// ZANUPD.JNL (little-endian):
//   0-7    "ZANJNL1" and a NUL
//   8-67   data directory path, NUL-padded (60 bytes)
//   68-76  symbol, NUL-padded (9 bytes)
//   77-80  int32  first price record rewritten
//   81-84  int32  number of records
//   85-    records of 28 bytes: date, high, low, close, volume, open,
//          open interest as 32-bit IEEE reals
// The journal is written under a temporary name and renamed into place,
// so it is either whole or absent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/data_store.h"

constexpr const char* kJournalFileName = "ZANUPD.JNL";
constexpr const char* kJournalTempName = "ZANUPD.TMP";
constexpr int kJournalMagicSize = 8;
constexpr int kJournalPathSize = 60;
constexpr int kJournalSymbolSize = 9;
constexpr int kJournalHeaderSize = kJournalMagicSize + kJournalPathSize + kJournalSymbolSize + 8;
constexpr int kJournalRecordSize = 28;

struct UpdateJournal {
  std::string directory_path;  // the data directory as configured
  std::string symbol;
  int32_t rewrite_start = 0;
  std::vector<PriceRecord> records;
};

std::string encode_journal(const UpdateJournal& journal);
// False when bytes are not a whole journal.
bool decode_journal(const std::string& bytes, UpdateJournal& journal);

// Writes the journal into directory ("" the current one): true when it is
// in place.
bool write_update_journal(const std::string& directory, const UpdateJournal& journal);
void remove_update_journal(const std::string& directory);
// 1 and the journal when there is one, 0 when there is none, -1 when the
// file is there but damaged.
int read_update_journal(const std::string& directory, UpdateJournal& journal);

struct UpdateRun;
// Completes the update a stopped run left in the journal.  A journal that
// cannot be applied (its directory or security is gone) is reported and
// left in place; a damaged one is reported and removed.
void replay_update_journal(UpdateRun& run);
