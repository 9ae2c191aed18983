#include "loader/standard_output.h"

#include <cstdio>

#include "loader/loader_messages.h"
#include "platform/stream_status.h"

int standard_output_status(int status) {
  return tell_when_not_written(stdout, kStandardOutputNotWritten, kStandardOutputLost) ? status
                                                                                       : 255;
}
