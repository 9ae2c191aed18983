// Upper case as the system has always made it: ASCII letters only, so no
// locale changes what a symbol or a shown file name becomes.
#pragma once

#include <string>
#include <string_view>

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
