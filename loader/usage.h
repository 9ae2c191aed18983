// The loader's usage screen.
#pragma once

#include "platform/console.h"

// Writes the usage lines.
void print_usage(Console& console);

// The usage lines, then one key (no wait without a terminal); ends the
// program with status 0 (255 when standard output could not take them).
[[noreturn]] void show_usage(Console& console);
