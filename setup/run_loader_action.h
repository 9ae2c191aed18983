// Running the loader from the menu: the screen is put aside and the
// terminal given back while the loader runs, the completion prompt waits
// for a key, and the screen comes back as it was.
#pragma once

#include <string>

struct SetupProgram;

// Finds zanrun (the current directory, then program_directory, then
// PATH), starts it with the words of the argument text and waits for it:
// its exit code, or -1 when there is none or it did not start.
int start_loader_program(const std::string& program_directory, const std::string& argument_text);

// Starts the loader with the argument text (split on blanks into its
// words) and waits for it and, on a terminal, for the completion prompt.
// Returns the loader's exit code, or -1 when it did not start, and keeps
// it in the program.
int run_loader(SetupProgram& program, const std::string& argument_text);
