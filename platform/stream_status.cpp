#include "platform/stream_status.h"

#include <cerrno>
#include <cstring>

bool stream_written(std::FILE* stream) {
  errno = 0;
  if (std::fflush(stream) != 0) return false;
  if (!std::ferror(stream)) return true;
  // An earlier write failed; why is no longer known.
  errno = 0;
  return false;
}

bool tell_when_not_written(std::FILE* stream, const char* not_written, const char* lost) {
  if (stream_written(stream)) return true;
  const int error = errno;
  if (error != 0)
    std::fprintf(stderr, not_written, std::strerror(error));
  else
    std::fputs(lost, stderr);
  std::fflush(stderr);
  return false;
}
