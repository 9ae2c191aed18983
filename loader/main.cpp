/*
 * Passes the command line on and returns the resulting exit status.
 */
#include "loader/run_loader.h"

int main(int argc, char** argv) { return run_loader(argc, argv); }
