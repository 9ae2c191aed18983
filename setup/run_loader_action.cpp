#include "setup/run_loader_action.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/child_process.h"
#include "setup/loader_process.h"
#include "setup/setup_messages.h"
#include "setup/setup_program.h"

int start_loader_program(const std::string& program_directory, const std::string& argument_text) {
  // Text still buffered here would otherwise come out after the loader's own output.
  std::fflush(stdout);
  std::string program = find_loader_program("", program_directory, std::getenv("PATH"));
  return spawn_and_wait(program, command_tail_words(argument_text));
}

int run_loader(SetupProgram& program, const std::string& argument_text) {
  Kit& kit = program.kit;
  std::optional<ScreenCopy> saved = kit.save_screen();
  if (saved) kit.clear_screen();
  kit.refresh();

  // The loader writes to the terminal as an ordinary program; the prompt
  // after it stands on that same screen.
  kit.suspend_display();
  int exit_code = program.start_loader(argument_text);
  program.loader_status = exit_code;
  // Without a terminal nobody reads the prompt or presses its key.
  if (program.prompt_after_run) program.write_output("\a");
  program.write_output(kRunComplete);
  if (program.prompt_after_run) {
    program.write_output(kPressAKey);
    kit.flush_keyboard();
    kit.read_key();
  }

  if (saved) kit.restore_screen(*saved);
  kit.resume_display();
  kit.refresh();
  return exit_code;
}
