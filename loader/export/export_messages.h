// What the data-base export tells the user, in one place.
#pragma once

// On the console.
constexpr const char* kNoDirectory =
    "ZANRUN - no data directory to export: set MSP_DATA_DIR0 in zan.cnf or give -d DIR\n";
constexpr const char* kNoDataBase = "ZANRUN - no data base in %s: nothing exported\n";
constexpr const char* kBadLayout =
    "ZANRUN - --export writes the interchange layouts %s, not %d (set -f)\n";
constexpr const char* kNoCalendarDate =
    "ZANRUN - %u price records of %s have no calendar date and are not exported\n";
constexpr const char* kSafeName =
    "ZANRUN - symbol %s cannot name its file: written to %s with a Symbol column\n";
constexpr const char* kExported = "ZANRUN - exported %zu price records of %zu securities to %s\n";
// Where kExported names the target "-".
constexpr const char* kStandardOutputShown = "standard output";
constexpr const char* kFilesWritten = "ZANRUN - %zu files written\n";

// On standard error: what failed, the file or directory, and the system's
// description of the error.
constexpr const char* kExportSystemError = "ZANRUN - %s %s: %s\n";
constexpr const char* kExportNotOpened = "Unable to open";
constexpr const char* kExportNotWritten = "Unable to write";
constexpr const char* kExportDirectoryNotMade = "Unable to make the directory";
