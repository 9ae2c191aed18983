// A price or volume as the CSV files of the export write it: the fewest
// decimals, at most six, whose text ("%.*f") reads back as the same float
// ("12.375", "97", "0.1", "-0"); when none does, the six-decimal text
// without its trailing zeros and point; "inf", "-inf", "nan" or "-nan" for
// what is not a number.
#pragma once

#include <cstddef>
#include <string>

// The longest such text: the 39 digits of the largest float and a sign.
constexpr size_t kCsvNumberMax = 48;

// Writes the text at out (at most kCsvNumberMax bytes, no NUL) and returns
// its end.
char* put_csv_number(char* out, float value);

std::string csv_number(float value);
