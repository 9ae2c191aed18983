// What a capture's price field is worth, worked out with the C library's
// sscanf in the steps the import takes: a whole number and a fraction
// ("12 1/2"), a fraction alone ("1/2"), else a decimal number; -1 for a
// blank field or none of these.  The import's own reading is checked
// against it by a test and a fuzz target.
#pragma once

#include <cstdio>
#include <string>

inline float reference_price(const std::string& copy) {
  if (copy.find_first_not_of(' ') == std::string::npos) return -1.0f;
  long whole, numerator, denominator;
  if (std::sscanf(copy.c_str(), "%ld %ld/%ld", &whole, &numerator, &denominator) == 3)
    return numerator > 0 && numerator < denominator
               ? static_cast<float>(static_cast<double>(whole) +
                                    static_cast<double>(numerator) /
                                        static_cast<double>(denominator))
               : -1.0f;
  if (std::sscanf(copy.c_str(), "%ld/%ld", &numerator, &denominator) == 2)
    return numerator > 0 && numerator < denominator
               ? static_cast<float>(static_cast<double>(numerator) /
                                    static_cast<double>(denominator))
               : -1.0f;
  float value;
  return std::sscanf(copy.c_str(), "%f", &value) == 1 ? value : -1.0f;
}
