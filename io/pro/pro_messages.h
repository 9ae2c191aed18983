// What the .PRO operations tell the user, in one place.
#pragma once

#include "io/io_messages.h"

// On the console.
constexpr const char* kFileExists = "its .PRO file exists already";
constexpr const char* kNotFileName = "the symbol cannot be a file name";
constexpr const char* kTooManyRecords = "ZAN - %s skipped: %s holds %ld records, more than %d\r\n";
constexpr const char* kDateNotStored =
    "ZAN - %s: the date %.0f cannot be stored in a .PRO file (%ld to %ld)\r\n";
constexpr const char* kTooManyFiles =
    "ZAN - %s holds more than %zu .PRO files; the others are not read\r\n";
