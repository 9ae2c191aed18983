/*
 * Ties the fields of a Settings object to their keywords and fills its fixed-width text fields.
 * The table built here carries addresses only, so the Settings must outlive it, and a copy of the
 * table still refers to the same object. Reader and writer work through those addresses without
 * knowing the Settings type.
 */
#include "config/settings.h"

#include <cstring>

ConfigKeywordTable config_keywords(Settings& s) {
  // The target that does not apply stays null: text here, number in the lambda below.
  auto number = [](const char* keyword, short& target) {
    return KeywordEntry{keyword, "%d", &target, nullptr, 0};
  };
  auto text = [](const char* keyword, char* target, int size) {
    return KeywordEntry{keyword, "%s", nullptr, target, size};
  };
  // Row order is the order of lines in a saved file. A row beyond kConfigKeywordCount does not
  // compile, but a missing one leaves a last entry with null pointers, so change the constant
  // together with the rows.
  return ConfigKeywordTable{{
      number("DATA_FORMAT", s.DATA_FORMAT),
      number("AVERAGE_VOLUME_DAYS", s.AVERAGE_VOLUME_DAYS),
      number("AVERAGE_CHANGE_PCTG", s.AVERAGE_CHANGE_PCTG),
      number("FLAG_PRICE_CHANGE_PCTG", s.FLAG_PRICE_CHANGE_PCTG),
      number("QUIET_LEVEL", s.QUIET_LEVEL),
      number("SKIP_MISSING_SYMBOLS", s.SKIP_MISSING_SYMBOLS),
      number("VERIFY_MSP_FILES", s.VERIFY_MSP_FILES),
      number("PRINT_DIRECTORY", s.PRINT_DIRECTORY),
      number("INVESTEXT_OUTPUT", s.APPEND_ASCII_OUTPUT),  // second name of row 14
      number("FULL_FILE_VERIFY", s.VERIFY_MSP_FILES),     // second name of row 7
      number("ONLY_CREATE_RPTS", s.ONLY_CREATE_RPTS),
      text("ASCII_OUTPUT_FILE", s.ASCII_OUTPUT_FILE, kFileNameSize),
      number("ASCII_OUTPUT_FORMAT", s.ASCII_OUTPUT_FORMAT),
      number("APPEND_ASCII_OUTPUT", s.APPEND_ASCII_OUTPUT),
      text("RAW_QUOTE_FILE", s.RAW_QUOTE_FILE, kFileNameSize),
      text("MSP_DATA_DIR0", s.MSP_DATA_DIR[0], kDirectorySlotSize),
      text("MSP_DATA_DIR1", s.MSP_DATA_DIR[1], kDirectorySlotSize),
      text("MSP_DATA_DIR2", s.MSP_DATA_DIR[2], kDirectorySlotSize),
      text("MSP_DATA_DIR3", s.MSP_DATA_DIR[3], kDirectorySlotSize),
      text("MSP_DATA_DIR4", s.MSP_DATA_DIR[4], kDirectorySlotSize),
      text("MSP_DATA_DIR5", s.MSP_DATA_DIR[5], kDirectorySlotSize),
      text("MSP_DATA_DIR6", s.MSP_DATA_DIR[6], kDirectorySlotSize),
      text("MSP_DATA_DIR7", s.MSP_DATA_DIR[7], kDirectorySlotSize),
      text("MSP_DATA_DIR8", s.MSP_DATA_DIR[8], kDirectorySlotSize),
      text("MSP_DATA_DIR9", s.MSP_DATA_DIR[9], kDirectorySlotSize),
      text("MSP_DATA_DIR10", s.MSP_DATA_DIR[10], kDirectorySlotSize),
      number("SAVE_ASCII_OUTPUT", s.SAVE_ASCII_OUTPUT),
  }};
}

void set_text_setting(char* target, int size, const char* text) {
  // With no room even for the terminator, the target is left alone.
  if (size <= 0) return;
  size_t length = std::strlen(text);
  // With size 6, "abcdefgh" is cut from 8 to 5 characters, leaving the last byte for the
  // terminator.
  if (length > static_cast<size_t>(size - 1)) length = static_cast<size_t>(size - 1);
  std::memcpy(target, text, length);
  target[length] = '\0';
}
