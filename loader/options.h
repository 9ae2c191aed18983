// The loader's command-line options.  They are read after zan.cnf, so an
// option overrides the file for this run.
#pragma once

#include "loader/loader_run.h"

enum class OptionStop {
  none,                // go on with the run
  usage,               // -h or an unknown letter: show the usage screen
  list_directory,      // -p: list the first data directory and end
  refused,             // a value that cannot be taken (message written)
  export_interchange,  // --export FILE: the data base as one interchange file
  export_csv,          // --export-csv DIR: the data base as one CSV file a security
};

struct OptionPass {
  OptionStop stop = OptionStop::none;
  int first_capture = 0;        // argv index of the first capture file; argc when none
  const char* value = nullptr;  // the value of the long option that stopped the pass
};

// Goes through argv[1] .. argv[argc - 1] up to the first argument that is
// no option, applying each option to the run and writing its messages.
OptionPass apply_options(LoaderRun& run, int argc, char** argv);

// An option's value as atoi reads it: blanks, a sign, the leading digits;
// none gives 0.  Values far beyond the 16-bit range stay far beyond it.
long option_number(const char* text);
