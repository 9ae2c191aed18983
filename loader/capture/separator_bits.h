// Where a download row's separators stand: bit k of the answer tells that
// text[k] is the separator, for the count (at most 64) characters at text;
// nothing after them is read.  Where the machine has vector instructions
// (separator_bits_sse2.cpp) sixteen characters are compared at once; the
// plain form (separator_bits.cpp) is the reference they must match, and
// stands in for them elsewhere.
#pragma once

#include <cstdint>

uint64_t separator_bits(const char* text, int count, char separator);

namespace separator_bits_reference {
uint64_t separator_bits(const char* text, int count, char separator);
}  // namespace separator_bits_reference
