// The data directories of a run, opened from the settings.
#pragma once

#include "config/settings.h"
#include "io/data_store.h"
#include "platform/console.h"

// Opens the non-empty slots MSP_DATA_DIR0 .. MSP_DATA_DIR9 in order into
// directories, with a message for each that holds no data base.
void open_data_directories(Directories& directories, DataStoreOps& ops, const Settings& settings,
                           Console& console);
// False when a directory's files could not be closed whole (the store
// told which and why): what the run wrote may not have reached them.
bool close_data_directories(Directories& directories, DataStoreOps& ops);
