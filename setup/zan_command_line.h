// The options of zan that are answered before any screen is drawn:
// --help and --version, and the check that a terminal can show the screen.
#pragma once

#include <cstdio>
#include <optional>

// When argv[1] is --help or --version: writes the answer to out and gives
// the exit status (0, or 255 after a message on standard error when out
// could not take the answer).  Nothing otherwise.
std::optional<int> answer_info_option(int argc, const char* const* argv, std::FILE* out);

// Whether the terminal named by TERM can place the cursor: not "dumb",
// not unset, not empty.  (The screen of zan is drawn by cursor address.)
bool terminal_addresses_cursor(const char* term);
