/*
 * Writes one message to standard error and returns 1, a failing exit status.
 */
#include <cstdio>

int main() {
  std::fputs("zan: the setup program is being built\n", stderr);
  return 1;
}
