/*
 * Zeroes the field before copying, so the text stays NUL-ended.
 */
#include "io/symbol_field.h"

#include <cstring>

void copy_symbol(char* field, size_t size, const char* text) {
  // With zero, size - 1 below would wrap around.
  if (size == 0) return;
  std::memset(field, 0, size);
  std::memcpy(field, text, strnlen(text, size - 1));
}
