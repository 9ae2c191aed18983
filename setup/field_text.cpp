/*
 * Converts between settings and the fixed-width texts shown in form fields, writing into buffers
 * that the caller provides and sizes.
 */
#include "setup/field_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

void yes_no_text(int setting, char* text) {
  text[0] = setting != 0 ? 'Y' : 'N';
  text[1] = '\0';
}

int is_yes(const char* text) { return text[0] == 'Y' || text[0] == 'y' ? 1 : 0; }

void number_text(char* buffer, int value, int width) {
  // 16 bytes hold any 32-bit int with its sign and NUL, so length is the true digit count.
  char digits[16];
  int length = std::snprintf(digits, sizeof digits, "%d", value);
  // 12345 in width 4 becomes "1234" with pad 0; without the cut, pad would turn negative.
  if (length > width) length = width;
  int pad = width - length;
  std::memset(buffer, ' ', static_cast<size_t>(pad));
  std::memcpy(buffer + pad, digits, static_cast<size_t>(length));
  buffer[width] = '\0';
}

int field_number(const char* text) {
  // Field texts hold at most a few digits, so atoi cannot overflow here.
  return std::atoi(text);
}

void pad_setting(char* setting, int size, int width) {
  // Leaves a byte for the NUL: size 8 and width 43 give 7.
  if (width > size - 1) width = size - 1;
  int length = static_cast<int>(strnlen(setting, static_cast<size_t>(size)));
  if (length >= width) return;
  std::memset(setting + length, ' ', static_cast<size_t>(width - length));
  setting[width] = '\0';
}

bool is_blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

std::string trim_blanks(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  // For all blanks, substr would throw on npos.
  if (first == std::string::npos) return std::string();
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}
