// What the capture import tells the user, in one place.
#pragma once

// On the console, as each capture file is scanned.
constexpr const char* kScanningFile = "ZAN - scanning file %s for quotes\n";
constexpr const char* kScannedFile = "ZAN - scanned %u quotes in %s file %s\n";
// The service that kScannedFile names for a file that none recognised.
constexpr const char* kUnknownService = "UNKNOWN";
// After the summary of a file that no service recognised and that gave no
// quote: where a file of the user's own goes instead.
constexpr const char* kUnknownFileHint =
    "ZAN - no quote service recognised this file; a file of your own in an interchange layout\n"
    "      is read with -a FILE and -f LAYOUT (see zanrun(1))\n";
constexpr const char* kQuotesAvailable = "ZAN - memory available for %u quotes\n";
constexpr const char* kNoMemoryForQuotes = "ZAN - Not enough memory to process quotes\n";
constexpr const char* kTooManyQuotes = "ZAN - Too many quotes (%u) in file %s\n";
constexpr const char* kSplitTheFile = "     Split file and rerun with individual files\n";
// With the debug flag, every quote a parser makes.
constexpr const char* kQuoteDebugLine = "%.9s,%6lx,%.3f,%.3f,%.3f,%.3f,%.0f\n";

// On the console, from the services' parsers; the line follows.
constexpr const char* kBogusHqLine = "ZAN - Bogus //DJHQ Line follows\n%s";
constexpr const char* kCheckTradelineQuote = "ZAN: check following //TRADELINE quote\n%s";
constexpr const char* kQquoteOutOfSync =
    "ZAN - Out of sync on QQUOTE quotes for following line\n%s\n";
constexpr const char* kGenieFormatChanged = "GEnie has changed their format again!";

// On the console, from the download reader, once per symbol or once per file.
constexpr const char* kLongSymbol =
    "ZAN - symbol %s in file %s is longer than 8 characters: its rows are no quotes\n";
constexpr const char* kNoSymbol =
    "ZAN - rows of file %s have no symbol (no symbol column and none from the file name): "
    "no quotes\n";
constexpr const char* kUnreadableRows =
    "ZAN - %u rows of file %s hold an empty or unreadable field or no calendar date: no quotes\n";
constexpr const char* kMalformedRows =
    "ZAN - %u rows of file %s have more or fewer fields than its header, or quotes out of "
    "place: no quotes\n";
constexpr const char* kNotDailyRows =
    "ZAN - %u rows of file %s are not daily (a period other than D, or times within one day): "
    "no quotes\n";
constexpr const char* kPriceRows =
    "ZAN - %u rows of file %s have a low above the close, a close above the high, or a "
    "negative low or volume: no quotes\n";

// On standard error; a file that cannot be opened is followed by the
// system's description of the error.
constexpr const char* kCaptureNotOpened = "ZAN - Unable to open %s: %s\n";
constexpr const char* kInterchangeIsCapture =
    "ZAN - %s is also a capture file; quotes cannot be written to it\n";
