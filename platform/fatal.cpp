/*
 * Flushes stdout before stderr and then exits, so earlier output comes ahead of an assertion's
 * message; failed assertions exit with 3.
 */
#include "platform/fatal.h"

#include <cstdio>
#include <cstdlib>

void fatal_exit(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(status);
}

void assertion_failed(const char* expression, const char* module, int line) {
  std::fflush(stdout);
  std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expression, module, line);
  std::fflush(stderr);
  std::exit(3);
}
