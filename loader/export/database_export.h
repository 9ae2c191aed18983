// The data base written back out as text: every price record of every
// security of the first data directory, read through the data-store
// operations and never written.
//   zanrun --export FILE     one interchange file (in a layout that is both
//                            written and read back), sorted by symbol and
//                            date; "-" is standard output
//   zanrun --export-csv DIR  one DIR/<SYMBOL>.csv a symbol, header
//                            Date,Open,High,Low,Close,Volume,OpenInt
#pragma once

#include <string>

#include "config/settings.h"
#include "io/data_store.h"

class Console;

// The exit status: 0, or 255 (with a message) when the directory holds no
// data base, the layout cannot be exported, or FILE cannot be written.
// Messages go to console.
int export_interchange(const Settings& settings, DataStoreOps& ops, const char* target,
                       Console& console);
int export_csv_files(const Settings& settings, DataStoreOps& ops, const char* directory,
                     Console& console);

// True when a symbol is carried by its file name as the CSV service reads
// it back (the base name up to its first dot, upper-cased): not empty, no
// lower-case letter, and nothing a file name cannot hold or that the name
// rule would change ("/", ".", blanks, control characters, quotes, "~").
bool file_name_carries(const char* symbol);
