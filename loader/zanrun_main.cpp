/*
 * Runs raise_file_limit before the loader, whose result becomes the exit status.
 */
#include "loader/loader_run.h"

int main(int argc, char** argv) {
  raise_file_limit();
  return run_loader_main(argc, argv);
}
