// The updating parameters form: the loader's run settings of zan.cnf.
#pragma once

#include <string>

struct SetupProgram;

constexpr int kFileFieldWidth = 43;

// The menu item's action.  Until the user has once answered Y to its
// question, any other answer returns to the form; after that every visit
// closes after the question.
void edit_update_parameters(SetupProgram& program);

// The check of the raw quote field: notes whether it is blank; accepts.
int check_raw_quote_field(SetupProgram& program, const std::string& text);

// The check of the ASCII format field: 0-4 and 9 pass; 6-8 only without a
// raw quote file (else the error box); anything else beeps.  0 accepts.
int check_ascii_format(SetupProgram& program, const std::string& text);
