// What the symbol index tells the user, in one place.
#pragma once

// On standard error, when a file of the index cannot be opened.
constexpr const char* kIndexNotOpened = "ZANRUN - Unable to open %s: %s\n";

// On the console.
constexpr const char* kIndexInUse = "\aZANRUN - %s is in use by another ZANRUN run\r\n";
constexpr const char* kIndexNotLocked = "\aZANRUN - Unable to lock %s: %s\r\n";
constexpr const char* kIndexHeaderNotWritten = "\aZANRUN - Unable to write %s: %s\r\n";
constexpr const char* kIndexBuildError = "\aError building symbol index..record %d\r\n";
constexpr const char* kIndexFileError = "\nINDEX FILE ERROR - DELETE *.IX AND *.DB\r\n";
constexpr const char* kIndexSymbolInError = "  SYMBOL IN ERROR IS %s - found %s\n\r";
constexpr const char* kIndexFull = "ZANRUN - symbol index is full, %s not indexed\r\n";
constexpr const char* kIndexRebuilt =
    "ZANRUN - entries of %s that do not fit %s: %d of %d..the symbol index is rebuilt\r\n";
constexpr const char* kUsingMemoryIndex = "ZANRUN - Using memory index for %s\r\n";
constexpr const char* kVerifyingIndexes =
    "ZANRUN - Verifying quick indexes for %d Data director%s\r\n";
constexpr const char* kLongSymbolPassedOver =
    "ZANRUN - symbol %s in %s is longer than 8 characters..the security is passed over\r\n";
constexpr const char* kVerificationComplete = "ZANRUN - Index verification complete\r\n";

// A write that failed stops the run.
constexpr const char* kIndexWriteFailed = "\a\r\nZANRUN - Unable to write %s: %s\r\n";
constexpr const char* kIndexUpdateStopped =
    "ZANRUN - update stopped; the next run completes it\r\n";
