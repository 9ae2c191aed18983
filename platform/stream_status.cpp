#include "platform/stream_status.h"

#include <cerrno>

bool stream_written(std::FILE* stream) {
  errno = 0;
  if (std::fflush(stream) != 0) return false;
  if (!std::ferror(stream)) return true;
  // An earlier write failed; why is no longer known.
  errno = 0;
  return false;
}
