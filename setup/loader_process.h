// Starting the loader as a child program: where its program file is found
// and how the one argument text becomes its words (platform/child_process
// starts it and waits).  No shell is involved; the words go to the program
// exactly as split.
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
                                const std::string& program_directory, const char* path_variable);
