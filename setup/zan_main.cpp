// zan, the setup program: edits zan.cnf and runs the loader.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/terminal.h"
#include "setup/kit/kit.h"
#include "setup/setup_messages.h"
#include "setup/setup_program.h"
#include "setup/zan_command_line.h"

int main(int argc, char** argv) {
  if (std::optional<int> status = answer_info_option(argc, argv, stdout)) return *status;
  // On a terminal the screen is drawn by cursor address; a terminal that
  // cannot do that would show escape sequences as text.
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) &&
      !terminal_addresses_cursor(std::getenv("TERM"))) {
    std::fputs(kTerminalCannotAddress, stderr);
    return 1;
  }
  // Without a terminal the kit runs headless: the screens are drawn into
  // memory only, and "-r" still runs the loader once.
  std::unique_ptr<Terminal> terminal = Terminal::open();
  Kit kit(terminal.get(), terminal.get());
  SetupProgram program(kit);
  program.prompt_after_run = terminal != nullptr;
  return zan_main(program, argc, argv);
}
