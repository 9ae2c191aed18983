// Whether what a program wrote to a stream reached it.
#pragma once

#include <cstdio>

// Flushes the stream: true when every write to it so far went through;
// false when one failed (a full device, a closed pipe), with errno telling
// why, or 0 when the write that failed was an earlier one.
bool stream_written(std::FILE* stream);
