// The options of zanrun that stand alone as its first argument and are
// answered before any screen work or any reading of zan.cnf: --help,
// --version and --init DIR.
#pragma once

#include <optional>

// The exit status when argv[1] is one of them (its output written to
// standard output, refusals to standard error; 255 when standard output
// could not take the output); nothing otherwise.
std::optional<int> answer_long_option(int argc, char** argv);
