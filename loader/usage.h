// The loader's usage screen.
#pragma once

#include "platform/console.h"
#include "platform/run_status.h"

// Writes the usage lines.
void print_usage(Console& console);

// The usage lines, then one key (no wait without a terminal); the run
// stops with status 0 (255 when standard output could not take them).
RunStatus show_usage(Console& console);
