// Whether what a program wrote to a stream reached it.
#pragma once

#include <cstdio>

// Flushes the stream: true when every write to it so far went through;
// false when one failed (a full device, a closed pipe), with errno telling
// why, or 0 when the write that failed was an earlier one.
bool stream_written(std::FILE* stream);

// Flushes the stream and, when a write to it failed, tells so on standard
// error: not_written with the system's description of the error (one %s),
// or lost when why is no longer known.  False then; true when everything
// went through.
bool tell_when_not_written(std::FILE* stream, const char* not_written, const char* lost);
