// Ending the program.  fatal_exit flushes what was written and exits with
// the status; only the programs' run control calls it (the loader's stops
// travel up to it as a RunStatus).  Internal consistency checks go through
// ZAN_ASSERT with the module's name.
#pragma once

[[noreturn]] void fatal_exit(int status);

[[noreturn]] void assertion_failed(const char* expression, const char* module, int line);

#define ZAN_ASSERT(expression, module) \
  ((expression) ? (void)0 : assertion_failed(#expression, module, __LINE__))
