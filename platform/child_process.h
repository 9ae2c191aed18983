// Running another program as a child and waiting for it, and where the
// running program's own file lies.
#pragma once

#include <string>
#include <vector>

// The directory of the running program, or empty when it cannot be told.
std::string running_program_directory();

// Starts program with the words as its arguments (its own name first) and
// waits for it.  While it runs, the terminal's interrupt and quit keys
// reach only the child.  Returns its exit status, 128 + the signal when a
// signal ended it, or -1 when it could not be started.
int spawn_and_wait(const std::string& program, const std::vector<std::string>& words);
