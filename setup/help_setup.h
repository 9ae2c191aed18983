// The F1 help of zan: the display and mouse set up, and the help defined
// on the help file ZAN.HLP.
#pragma once

#include <string>
#include <vector>

struct SetupProgram;

inline constexpr const char* kHelpFileName = "ZAN.HLP";

// The share directory of the installation zan was built for,
// <prefix>/share/quorvane; empty when the build names none.
std::string installed_share_directory();

// Where ZAN.HLP is looked for after the current directory, in order: the
// installed share directory, the share directory of the prefix the
// running zan stands in (<bin>/../share/quorvane, so that an installation
// moved to another prefix, or packaged for one, finds its help), and the
// running zan's own directory (a build tree).  Empty directories are left
// out.
std::vector<std::string> help_search_directories(const std::string& program_directory,
                                                 const std::string& share_directory);

// The help file: ZAN.HLP in the current directory, else in the first of
// the search directories that holds one (found without regard to case),
// else the plain name (whose absence the help window then reports).
std::string help_file_path(const std::string& program_directory,
                           const std::string& share_directory);

// Detects the display, switches the mouse on when there is one and
// defines the help.
void init_help(SetupProgram& program);
