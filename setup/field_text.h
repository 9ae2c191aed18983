// The texts that the setup program's form fields edit: numbers shown
// right-justified in a fixed width, yes/no letters, and settings padded
// with blanks to the width of their field.
#pragma once

#include <string>

// "Y" when setting is non-zero, "N" when it is 0.
void yes_no_text(int setting, char* text);

// 1 when the text's first character is "Y" or "y", otherwise 0 (a blank
// means no).
int is_yes(const char* text);

// The value in decimal, right-justified and padded with blanks on the left
// to width; a value with more digits than width keeps its first digits.
// buffer holds width + 1 bytes.
void number_text(char* buffer, int value, int width);

// The decimal value of a field text: leading blanks skipped, a blank text
// gives 0, as atoi reads it.
int field_number(const char* text);

// Pads the setting with blanks to width characters, within its size.  A
// longer setting is never cut: its text stays exactly as it is.
void pad_setting(char* setting, int size, int width);

// True when the text holds nothing but blanks.
bool is_blank(const std::string& text);

// The text without its leading and trailing blanks.
std::string trim_blanks(const std::string& text);
