// Symbols that no opened data directory holds as a daily security: the
// question for a MetaStock data base (full name, directory), and the
// record from which create_security makes the new security.
#pragma once

#include "loader/update/update_run.h"

// 1 when the security is to be created (current_security filled,
// new_security_directory set), 0 when the symbol is to be skipped.  The
// end of standard input at either question skips the symbol.
int ask_new_security(UpdateRun& run, const char* symbol, const PriceRecord& first);

// Fills current_security for a new daily security.  0.
int fill_new_security(UpdateRun& run, const char* symbol, const char* name,
                      const PriceRecord& first);

// 7 for the layouts that carry open and open interest (1, 3, 7, 9), else 5.
int layout_field_count(const Settings& settings);
