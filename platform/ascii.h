// ASCII character classes and case, as the system has always used them:
// ASCII only, so no locale changes what a number, a symbol or a shown file
// name becomes.  Each takes an int so that chars, bytes and key codes all
// pass (a char above 0x7F is never a digit or a letter).
#pragma once

#include <string>
#include <string_view>

constexpr bool is_digit(int ch) { return ch >= '0' && ch <= '9'; }

constexpr bool is_letter(int ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

constexpr char upper_ascii(char ch) {
  return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}

// Upper-cases a NUL-terminated text in place.
inline void upper_case(char* text) {
  for (; *text; ++text) *text = upper_ascii(*text);
}

// The text upper-cased, as messages show names.
inline std::string upper_cased(std::string_view text) {
  std::string shown(text);
  for (char& ch : shown) ch = upper_ascii(ch);
  return shown;
}
