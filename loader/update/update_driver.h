// The update driver: reads the interchange file, gathers consecutive
// lines of one symbol into a batch, finds the security of each batch (or
// adds it) and has the batch merged and written back.  Also the
// reports-only pass over every security of every directory.
#pragma once

#include "loader/update/update_run.h"

// 0, or -1 when the interchange file could not be opened or the quotes of
// a symbol could not be stored for an error (the file is then to be kept).
short update_from_interchange(UpdateRun& run, const char* file_name);

// Every security of every directory reported from its last two records,
// nothing written to the data files.  0.
short report_all_securities(UpdateRun& run);

// 1 when current_file is open on the batch's security (found or created),
// 0 when the batch is to be skipped.
int locate_security(UpdateRun& run, const char* symbol, const PriceRecord& first);

// False, after a message naming it, for a symbol that cannot be stored:
// longer than 8 characters, or (for .PRO files) no safe file name.
bool symbol_is_usable(UpdateRun& run, const char* symbol);
