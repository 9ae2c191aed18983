// What the setup program tells the user, in one place.  The banner, the
// window titles, the menu and the form labels are the screens' layout and
// stay beside the code that draws them.
#pragma once

// The command line, written over the banner.
constexpr const char* kUnknownFlag = "ZAN - unknown flag %c\r\n";
constexpr const char* kUnknownOption = "ZAN - unknown option %s\r\n";

// The end of the program after a fatal error (code 2; code 1 is the
// kit's error and code 3 its kMemoryAllocationError).
constexpr const char* kSyntax = "Syntax:  ZAN [-r]\n";

// The question before the settings are saved.
constexpr const char* kQuestion = "\n Is this information correct? \033A\x0EY\b";
// The error box of a save that failed.
constexpr const char* kSaveFailed = "Cannot write zan.cnf: the file is left as it was";

// After the loader has run.
constexpr const char* kRunComplete = "ZAN run complete\n";
constexpr const char* kPressAKey = "Press a key to continue \n";

// The error boxes of the data directory form.
constexpr const char* kNotADirectory = "'%s' is not a directory";
// zan.cnf holds one word a value, which ends at a blank or "=": either
// inside would cut the path when the file is read back.
constexpr const char* kBlankInside = "Blanks are not allowed in a directory name";
constexpr const char* kEqualsInside = "An equals sign is not allowed in a directory name";

// The error box of the updating parameters form.
constexpr const char* kFormatNotAllowed = "That ASCII Format is not allowed with Raw Quote Input";

// The answers of --help and --version, and the messages of zan on
// standard error before any screen is drawn.
constexpr const char* kUsage =
    "Usage: zan [-r]\n"
    "       zan --help | --version\n"
    "Edits the loader's configuration zan.cnf in the current directory on an\n"
    "80 x 25 screen and runs the loader zanrun.\n"
    "  -r         run the loader once, as \"Run ZAN to update Data files\" does,\n"
    "             then end\n"
    "  --help     this text\n"
    "  --version  the version\n";
constexpr const char* kVersionLine = "zan (Quorvane) %s\n";
constexpr const char* kStandardOutputNotWritten = "zan: cannot write standard output: %s\n";
constexpr const char* kStandardOutputLost = "zan: cannot write standard output\n";
// A terminal that cannot show the screen.
constexpr const char* kTerminalCannotAddress =
    "zan: this terminal cannot place the cursor (TERM is dumb or not set); zan needs a "
    "terminal such as xterm, linux or tmux\n";
