#include "setup/zan_command_line.h"

#include <cstring>

#include "platform/stream_status.h"
#include "platform/version.h"
#include "setup/setup_messages.h"

std::optional<int> answer_info_option(int argc, const char* const* argv, std::FILE* out) {
  if (argc < 2) return std::nullopt;
  if (std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, out);
  } else if (std::strcmp(argv[1], "--version") == 0) {
    std::fprintf(out, kVersionLine, kVersionText);
  } else {
    return std::nullopt;
  }
  // An answer that never reached its reader is no answer.
  return tell_when_not_written(out, kStandardOutputNotWritten, kStandardOutputLost) ? 0 : 255;
}

bool terminal_addresses_cursor(const char* term) {
  // The null test must come first, because an unset TERM arrives as a null pointer.
  return term && *term && std::strcmp(term, "dumb") != 0;
}
