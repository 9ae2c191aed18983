// The exit status of output that goes to standard output: a listing, the
// usage lines, the answer of a long option.
#pragma once

// status, or 255 after a message on standard error when what was written
// to standard output did not all reach it (a full device, a closed pipe).
int standard_output_status(int status);
