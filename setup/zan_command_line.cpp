#include "setup/zan_command_line.h"

#include <cerrno>
#include <cstring>

#include "platform/stream_status.h"
#include "platform/version.h"

namespace {

constexpr const char* kUsage =
    "Usage: zan [-r]\n"
    "       zan --help | --version\n"
    "Edits the loader's configuration zan.cnf in the current directory on an\n"
    "80 x 25 screen and runs the loader zanrun.\n"
    "  -r         run the loader once, as \"Run ZAN to update Data files\" does,\n"
    "             then end\n"
    "  --help     this text\n"
    "  --version  the version\n";

}  // namespace

const char* const kTerminalCannotAddress =
    "zan: this terminal cannot place the cursor (TERM is dumb or not set); zan needs a "
    "terminal such as xterm, linux or tmux\n";

std::optional<int> answer_info_option(int argc, const char* const* argv, std::FILE* out) {
  if (argc < 2) return std::nullopt;
  if (std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, out);
  } else if (std::strcmp(argv[1], "--version") == 0) {
    std::fprintf(out, "zan (Quorvane) %s\n", kVersionText);
  } else {
    return std::nullopt;
  }
  // An answer that never reached its reader is no answer.
  if (!stream_written(out)) {
    const int error = errno;
    if (error != 0)
      std::fprintf(stderr, "zan: cannot write standard output: %s\n", std::strerror(error));
    else
      std::fputs("zan: cannot write standard output\n", stderr);
    return 255;
  }
  return 0;
}

bool terminal_addresses_cursor(const char* term) {
  return term && *term && std::strcmp(term, "dumb") != 0;
}
