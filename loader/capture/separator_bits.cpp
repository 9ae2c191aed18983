#include "loader/capture/separator_bits.h"

namespace separator_bits_reference {

uint64_t separator_bits(const char* text, int count, char separator) {
  uint64_t bits = 0;
  for (int at = 0; at < count; ++at)
    if (text[at] == separator) bits |= uint64_t{1} << at;
  return bits;
}

}  // namespace separator_bits_reference

#if !defined(__SSE2__)
uint64_t separator_bits(const char* text, int count, char separator) {
  return separator_bits_reference::separator_bits(text, count, separator);
}
#endif
