// What the reports tell the user, in one place.  The report's own lines
// and the listing's headings are its layout and stay beside the code that
// writes them.
#pragma once

// The report file's name as the messages show it.
constexpr const char* kShownReportName = "ZAN.RPT";

// On the console.
constexpr const char* kReportIn = "ZANRUN - MSP Update Summary Report in %s\r\n";
constexpr const char* kNoReportThisRun = "ZANRUN - no summary report file this run\r\n";
// The pause of the screen listing, on its last row.
constexpr const char* kPressAnyKey = "Press any key to continue";
// The directory listing of a path that holds no data base.
constexpr const char* kNoMasterToList = "unable to find master %s\r\n";

// On standard error, followed by the system's description of the error.
constexpr const char* kReportNotCreated = "ZANRUN - Unable to create %s: %s\n";
constexpr const char* kReportNotWritten = "ZANRUN - Error writing %s: %s\n";
