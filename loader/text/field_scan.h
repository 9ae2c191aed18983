// Reading numbers and words out of a capture line, the way the quote
// screens are laid out: scanf-like steps over a NUL-terminated text, in the
// C locale, with every word bounded.  A number is only the plain decimal
// form (sign, digits, point, fraction, exponent); "nan", "inf" and
// hexadecimal floats are no numbers.
#pragma once

#include <cstdint>

class FieldScanner {
 public:
  explicit FieldScanner(const char* text) : at_(text) {}

  // Matches a pattern as a scanf format matches its plain characters: a
  // blank in the pattern stands for any run of white space (none too),
  // every other character must match exactly.  Nothing is consumed when
  // it does not match.
  bool literal(const char* pattern);
  // "%f": white space, then a decimal number that fits a float.
  bool number(float& out);
  // "%d": white space, then an optional sign and decimal digits.
  bool integer(int& out);
  // "%lx": white space, then hexadecimal digits.
  bool hex(uint64_t& out);
  // "%s": white space, then the word up to the next white space; the word
  // is stored cut to size - 1 characters, and all of it is consumed.
  bool word(char* out, int size);

  const char* rest() const { return at_; }

 private:
  void skip_space();
  const char* at_;
};

// Reads up to count "%f" numbers in a row; the number read.
int scan_numbers(const char* text, float* out, int count);

// The text at a column of a line of the given length, or an empty text
// when the column lies past the line: nothing is read beyond a line.
const char* text_at_column(const char* line, int length, int column);

// The character at a column, a blank past the end of the line or for the
// line's newline.
char char_at_column(const char* line, int length, int column);

// True when the line begins with the prefix.
bool starts_with(const char* line, const char* prefix);

// Removes trailing blanks and tabs in place.
void trim_trailing_blanks(char* text);
