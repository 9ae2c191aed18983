// What the update tells the user, in one place.
#pragma once

// The update of a security: its quotes skipped, told on the console.
constexpr const char* kDateNotStorable = "ZANRUN - %s %.0f: %s..the quote is skipped\r\n";
constexpr const char* kSymbolTooLongToStore =
    "ZANRUN - symbol %s is longer than %d characters..its quotes are skipped\r\n";
constexpr const char* kSymbolNotFileName =
    "ZANRUN - symbol %s cannot be a file name..its quotes are skipped\r\n";
constexpr const char* kDataFileNotOpened =
    "ZANRUN - the data file of %s in %s cannot be opened: %s..its quotes are skipped\r\n";
constexpr const char* kCannotBeAdded =
    "ZANRUN - %s cannot be added to %s..its quotes are skipped\r\n";
constexpr const char* kNotAddedToIndex = "ZANRUN - %s could not be added to the symbol index\r\n";
constexpr const char* kQuotesNotStored =
    "\aZANRUN - the quotes of %zu symbol%s were not stored; %s is kept\r\n";
constexpr const char* kVolumeAverageError = "ZANRUN - error computing volume average\r\n";

// On standard error, after what the console holds.
constexpr const char* kInterchangeNotOpened = "\aZANRUN - Unable to open %s: %s\n";
constexpr const char* kSecurityNotOpenedBecause = "Unable to open file for symbol %s: %s\n";
constexpr const char* kSecurityNotOpened = "Unable to open file for symbol %s\n";

// The update step.
constexpr const char* kDirectoryNotCompleted =
    "\aZANRUN - Unable to complete the update of %s: %s\r\n";
constexpr const char* kDataBaseNotUpdated = "ZANRUN - the data base was not updated\r\n";

// The journals of interrupted updates.
constexpr const char* kJournalCannotComplete =
    "\aZANRUN - the interrupted update of %s in %s cannot be completed\r\n";
constexpr const char* kJournalRemoveToGoOn =
    "ZANRUN - nothing updated; remove %s to go on without it\r\n";
constexpr const char* kJournalSetAside = "\aZANRUN - %s %s\r\n";
constexpr const char* kJournalKeptAs = "ZANRUN - nothing updated; the journal was kept as %s\r\n";
constexpr const char* kJournalNotRenamed =
    "ZANRUN - nothing updated; %s could not be renamed: %s\r\n";
constexpr const char* kJournalCompleting =
    "ZANRUN - completing the interrupted update of %s in %s\r\n";
constexpr const char* kJournalRecordNotWritten = "\aZANRUN - Unable to write %s in %s: %s\r\n";
constexpr const char* kJournalNotCompleted = "\aZANRUN - Unable to complete %s in %s: %s\r\n";
constexpr const char* kJournalKeptForNextRun =
    "ZANRUN - update stopped; %s is kept for the next run\r\n";
constexpr const char* kJournalPending =
    "ZANRUN - an interrupted update is pending in %s; run ZANRUN without -r to complete it\r\n";
constexpr const char* kReportingAsTheyAre =
    "ZANRUN - reporting from the data files as they are\r\n";
constexpr const char* kAdditionNotCompleted =
    "\aZANRUN - Unable to complete the addition of %s to %s: %s\r\n";
constexpr const char* kNothingUpdatedJournalKept =
    "ZANRUN - nothing updated; %s is kept for the next run\r\n";
constexpr const char* kNothingUpdated = "ZANRUN - nothing updated\r\n";

// Stops of the run.
constexpr const char* kTooManyQuotes = "\r\n\aToo many quotes in MSP file (%d)\r\n";
constexpr const char* kEditTheFile = "Run MSP and edit the file to delete entries\r\n";
constexpr const char* kNoMemoryForQuotes = "ZANRUN - not enough memory available\r\n";
constexpr const char* kRewritePositioning = "ZANRUN - Rewrite positioning error..file = %s\r\n";
constexpr const char* kJournalNotWritten = "\aZANRUN - Unable to write %s: %s\r\n";
constexpr const char* kJournalNotWrittenAtMerge = "\r\n\aZANRUN - Unable to write %s: %s\r\n";
constexpr const char* kJournalNotRemoved = "\aZANRUN - Unable to remove %s: %s\r\n";
constexpr const char* kJournalNotRemovedAtMerge = "\r\n\aZANRUN - Unable to remove %s: %s\r\n";
constexpr const char* kSecurityNotAdded = "\aZANRUN - %s cannot be added to %s: %s\r\n";
constexpr const char* kStoppedNotAdded = "ZANRUN - update stopped; %s not added\r\n";
constexpr const char* kStoppedNextRunAdds = "ZANRUN - update stopped; the next run adds %s\r\n";
constexpr const char* kRecordsNotWritten = "\r\n\aZANRUN - Unable to write %s to %s: %s\r\n";
constexpr const char* kStoppedNextRunCompletes =
    "ZANRUN - update stopped; the next run completes %s\r\n";
constexpr const char* kStoppedLeftAsItWas = "ZANRUN - update stopped; %s left as it was\r\n";
constexpr const char* kSecurityNotCompleted = "\r\n\aZANRUN - Unable to complete %s in %s: %s\r\n";
constexpr const char* kStoppedAfter = "ZANRUN - update stopped after %s\r\n";
