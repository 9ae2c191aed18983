// printf formatting handed on as one piece of text: a short text from a
// buffer on the stack, a longer one from a single allocation.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

// Formats format with args and calls write(std::string_view) once with the
// result; nothing is written when the format cannot be formatted.
template <typename Write>
void format_and_write(Write&& write, const char* format, va_list args) {
  char small[512];
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (length < 0) return;
  if (static_cast<size_t>(length) < sizeof small) {
    write(std::string_view(small, static_cast<size_t>(length)));
    return;
  }
  std::string big(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), format, args);
  write(std::string_view(big.data(), static_cast<size_t>(length)));
}
