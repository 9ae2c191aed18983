// The keyword configuration file: "KEYWORD value" lines, read and written
// through a table that binds each keyword to a setting.  zan.cnf and
// ticker.cnf are both read with it; only zan.cnf is ever written.
#pragma once

#include <functional>
#include <span>
#include <string>

struct KeywordEntry {
  const char* keyword;  // as the writer spells it; matched without case
  const char* format;   // "%d" (signed 16-bit) or "%s" (one word)
  short* number;        // target of a "%d" entry
  char* text;           // target of a "%s" entry
  int text_size;        // bytes of the text target, terminator included
};

using KeywordTable = std::span<const KeywordEntry>;

// Receives a format with one "%s" and the text for it.
using KeywordMessage = std::function<void(const char* format, const char* text)>;

// The first entry whose keyword equals word without regard to case.
const KeywordEntry* find_keyword(KeywordTable table, const char* word);

// 0 when the file cannot be opened (nothing changes, nothing is said);
// 1 once the whole file has been read.  Without a message routine the
// messages go to standard output.  An existing file is found without
// regard to the case of its name.
int read_keyword_file(const std::string& name, KeywordTable table,
                      const KeywordMessage& message = nullptr);

// Writes one line per entry, in table order.  The file is replaced through
// a new file beside it, so a failed save leaves the old file as it was.
// Returns false when the file could not be written.
bool write_keyword_file(const std::string& name, KeywordTable table);
