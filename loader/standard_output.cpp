#include "loader/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/stream_status.h"

int standard_output_status(int status) {
  if (stream_written(stdout)) return status;
  const int error = errno;
  if (error != 0)
    std::fprintf(stderr, "ZANRUN - Unable to write standard output: %s\n", std::strerror(error));
  else
    std::fprintf(stderr, "ZANRUN - Unable to write standard output\n");
  std::fflush(stderr);
  return 255;
}
