#include "loader/long_options.h"

#include <cstdio>
#include <cstring>

#include "loader/init_data_base.h"
#include "loader/loader_messages.h"
#include "loader/standard_output.h"
#include "loader/usage.h"
#include "platform/version.h"

std::optional<int> answer_long_option(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  const char* option = argv[1];
  int status = 0;
  if (std::strcmp(option, "--help") == 0) {
    // The usage screen as lines, without clearing the screen or waiting.
    PlainConsole console(stdout);
    print_usage(console);
  } else if (std::strcmp(option, "--version") == 0) {
    std::printf(kVersionLine, kVersionText);
  } else if (std::strcmp(option, "--init") == 0) {
    status = init_data_base(argc > 2 ? argv[2] : nullptr, stdout, stderr);
  } else {
    return std::nullopt;
  }
  // An answer that never reached standard output is no answer.
  return standard_output_status(status);
}
