// What the interchange file's reader tells the user, in one place.
#pragma once

// On the console.
constexpr const char* kLineTooLong =
    "ZANRUN - a line of %s is longer than 511 characters..read as its first 511, the rest "
    "skipped (told once a run)\r\n";
constexpr const char* kSymbolTooLong =
    "ZANRUN - symbol %s is longer than 8 characters - skipped\r\n";
constexpr const char* kCannotParse = "ZANRUN - Cannot parse : %s\r\n";
// The question of a layout-99 file without a symbol, one line each.
constexpr const char* kNoSymbolQuestion[] = {
    "This file does not contain a symbol in the first position,\r\n",
    "but there are numeric fields in the record. \r\n",
    "If you want to apply all following records to a Security File,\r\n",
    "please enter the Security SYMBOL or <CR> to QUIT\r\n",
};

// Stops of the run.
constexpr const char* kUnknownLayout =
    "ZANRUN - error in ASCII_FILE_FORMAT parm of ZAN.CNF (%d) \n";
constexpr const char* kNotADateName = "HDS format-filename must be YYDDMM.* format\n";

// The import's writer.
constexpr const char* kSortingQuotes = "ZAN - sorting %u quotes...\n";
constexpr const char* kWritingQuotes = "ZAN - writing quotes to %s...";
constexpr const char* kInterchangeNotWritten = "ZAN - Unable to write %s: %s\n";
