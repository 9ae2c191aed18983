// zan, the setup program: edits zan.cnf and runs the loader.
#include <memory>

#include "platform/terminal.h"
#include "setup/kit/kit.h"
#include "setup/setup_program.h"

int main(int argc, char** argv) {
  // Without a terminal the kit runs headless: the screens are drawn into
  // memory only, and "-r" still runs the loader once.
  std::unique_ptr<Terminal> terminal = Terminal::open();
  Kit kit(terminal.get(), terminal.get());
  SetupProgram program(kit);
  return zan_main(program, argc, argv);
}
