// Starting the loader as a child program: where its program file is found,
// how the one argument text becomes its words, and the wait for its end.
// No shell is involved; the words go to the program exactly as split.
#pragma once

#include <string>
#include <vector>

// The loader's program file name.
inline constexpr const char* kLoaderProgram = "zanrun";

// The words of a command tail: the text split on blanks.  Leading,
// trailing and repeated blanks give no words, so a blank text gives none.
std::vector<std::string> command_tail_words(const std::string& text);

// The loader's program file: in current_directory, then in
// program_directory (where the running zan lives), then along the
// directories of path_variable (":"-separated, an empty entry being the
// current directory).  Empty when no executable file is found.
std::string find_loader_program(const std::string& current_directory,
                                const std::string& program_directory,
                                const char* path_variable);

// The directory of the running program, or empty when it cannot be told.
std::string running_program_directory();

// Starts program with the words as its arguments (its own name first) and
// waits for it.  While it runs, the terminal's interrupt and quit keys
// reach only the child.  Returns its exit status, 128 + the signal when a
// signal ended it, or -1 when it could not be started.
int spawn_and_wait(const std::string& program, const std::vector<std::string>& words);
