// The sanitizer this build runs under (CMake's ZAN_SANITIZE: empty,
// "address,undefined" or "thread"), for the few tests that cannot run
// under one and say why.
#pragma once

#include <string_view>

#ifndef ZAN_SANITIZER
#define ZAN_SANITIZER ""
#endif

inline bool under_address_sanitizer() {
  return std::string_view(ZAN_SANITIZER).find("address") != std::string_view::npos;
}

inline bool under_thread_sanitizer() { return std::string_view(ZAN_SANITIZER) == "thread"; }

// AddressSanitizer and ThreadSanitizer reserve terabytes of address space
// for their shadow memory, so a program of theirs cannot start under a
// limit of its address space (ulimit -v).
inline bool sanitizer_reserves_address_space() {
  return under_address_sanitizer() || under_thread_sanitizer();
}
