#include "loader/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "loader/loader_messages.h"
#include "platform/stream_status.h"

int standard_output_status(int status) {
  if (stream_written(stdout)) return status;
  const int error = errno;
  if (error != 0)
    std::fprintf(stderr, kStandardOutputNotWritten, std::strerror(error));
  else
    std::fprintf(stderr, kStandardOutputLost);
  std::fflush(stderr);
  return 255;
}
