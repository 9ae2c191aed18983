// What the loader's run control tells the user, in one place.
#pragma once

// The heap check of the import and of the slot buffer, on the console.
constexpr const char* kHeapCorrupted = "\aHeap Corrupted";

// A data directory that holds no data base, on the console.
constexpr const char* kNoMasterFound = "\r\nZANRUN - No MSP MASTER file found in (%s).\r\n";
constexpr const char* kNoUpdatingThere = "      MSP updating will not take place.\r\n";

// The answer to --version, on standard output.
constexpr const char* kVersionLine = "zanrun (Quorvane) %s\n";

// The options, on the console.
constexpr const char* kUnknownFlag = "ZANRUN - unknown flag %c\r\n";
constexpr const char* kUnknownOption = "ZANRUN - unknown option %s\r\n";
constexpr const char* kOptionNeedsValue = "ZANRUN - %s needs a %s\r\n";
constexpr const char* kOptionTooLong = "ZANRUN - %s longer than %d characters: %s\r\n";
// What kOptionTooLong names.
constexpr const char* kAsciiFileNameShown = "ASCII file name";
constexpr const char* kDataDirectoryShown = "data directory path";
constexpr const char* kBadLayoutValue = "'-f %c' value invalid...defaulting to 0\r\n";
constexpr const char* kBadCountValue = "'-%c' value invalid...defaulting to 50\r\n";
constexpr const char* kDebugFlagSet = "Debug flag set\r\n";

// The locks on the data directories, on the console.
constexpr const char* kDirectoryInUse = "\aZANRUN - %s is in use by another ZANRUN run\r\n";
constexpr const char* kDirectoryNotLocked = "\aZANRUN - Unable to lock %s: %s\r\n";
constexpr const char* kNothingChanged = "ZANRUN - nothing was changed\r\n";

// --init, on the stream it is given for errors, then for the result;
// the errors are followed by the system's description of the error.
constexpr const char* kInitNeedsDirectory = "ZANRUN - --init needs the data directory to make\n";
constexpr const char* kDirectoryNotMade = "ZANRUN - cannot make the data directory %s: %s\n";
constexpr const char* kDirectoryNotRead = "ZANRUN - cannot read the data directory %s: %s\n";
constexpr const char* kDataBaseAlreadyThere =
    "ZANRUN - %s already holds a data base (%s); nothing written\n";
constexpr const char* kInitFileNotWritten = "ZANRUN - cannot write %s: %s\n";
constexpr const char* kEmptyDataBaseMade = "ZANRUN - empty MetaStock data base made in %s\n";

// Standard output that could not be written, on standard error.
constexpr const char* kStandardOutputNotWritten = "ZANRUN - Unable to write standard output: %s\n";
constexpr const char* kStandardOutputLost = "ZANRUN - Unable to write standard output\n";

// The slot buffer.
constexpr const char* kMemoryAvailable =
    "ZANRUN - memory available for %d quotes per stock symbol\r\n";
constexpr const char* kNotEnoughMemory = "ZANRUN - not enough memory available\r\n";

// The run.
constexpr const char* kOtherDataBase =
    "ZANRUN - warning: %s holds %s, but DATA_FORMAT %d writes %s into it\r\n";
constexpr const char* kUnknownDataFormat = "ZANRUN - DATA_FORMAT %d is unknown: %s\r\n";
constexpr const char* kRefusedMemorySetting =
    "ZANRUN - ZAN_FREE_MEMORY=%s is not a number of bytes; the system's free memory is used\r\n";
constexpr const char* kNoDirectories = "NO MSP MASTER FILES DEFINED..ZAN UPDATE DONE\n";
constexpr const char* kFinishedIn = "\n\rZANRUN - finished in %7.2f seconds";
