// The F1 help of zan: the display and mouse set up, and the help defined
// on the help file ZAN.HLP.
#pragma once

#include <string>

struct SetupProgram;

inline constexpr const char* kHelpFileName = "ZAN.HLP";

// The help file: ZAN.HLP in the current directory (found without regard
// to case), else the one installed beside the running zan, else the plain
// name (whose absence the help window then reports).
std::string help_file_path(const std::string& program_directory);

// Detects the display, switches the mouse on when there is one and
// defines the help.
void init_help(SetupProgram& program);
