// The settings of zan.cnf, named by their keywords, and the keyword table
// that binds them.  Both programs use exactly this table, in this order.
#pragma once

#include <array>

#include "config/keyword_file.h"

constexpr int kFileNameSize = 80;       // 79 characters and the terminator
constexpr int kDirectorySlotSize = 60;  // 59 characters and the terminator
constexpr int kDirectorySlots = 11;     // MSP_DATA_DIR0 .. MSP_DATA_DIR10
constexpr int kConfigKeywordCount = 27;

// The configuration file of both programs, found in the current directory.
inline constexpr const char* kConfigFile = "zan.cnf";
// The system's own interchange file name, the loader's ASCII_OUTPUT_FILE
// unless zan.cnf or an option names another.
inline constexpr const char* kDefaultInterchangeName = "ZANASC.PRN";

struct Settings {
  short DATA_FORMAT = 0;
  short AVERAGE_VOLUME_DAYS = 50;
  short AVERAGE_CHANGE_PCTG = 50;
  short FLAG_PRICE_CHANGE_PCTG = 10;
  short QUIET_LEVEL = 1;
  short SKIP_MISSING_SYMBOLS = 0;
  short VERIFY_MSP_FILES = 0;  // also FULL_FILE_VERIFY
  short PRINT_DIRECTORY = 0;
  short ONLY_CREATE_RPTS = 0;
  char ASCII_OUTPUT_FILE[kFileNameSize] = {};
  short ASCII_OUTPUT_FORMAT = 0;
  short APPEND_ASCII_OUTPUT = 0;  // also INVESTEXT_OUTPUT
  char RAW_QUOTE_FILE[kFileNameSize] = {};
  char MSP_DATA_DIR[kDirectorySlots][kDirectorySlotSize] = {};
  short SAVE_ASCII_OUTPUT = 1;
};

using ConfigKeywordTable = std::array<KeywordEntry, kConfigKeywordCount>;

// The table of zan.cnf bound to one Settings.
ConfigKeywordTable config_keywords(Settings& settings);

// Copies text into a fixed-width setting, cut to fit.
void set_text_setting(char* target, int size, const char* text);
