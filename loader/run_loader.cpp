/*
 * Prints a notice to stderr and returns 1; the arguments go unread.
 */
#include "loader/run_loader.h"

#include <cstdio>

int run_loader(int, char**) {
  std::fputs("zanrun: the loader is being built\n", stderr);
  return 1;
}
