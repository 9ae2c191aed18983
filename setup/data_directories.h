// The data directory form: the ten directories of zan.cnf, each checked
// as it is typed, and DATA_FORMAT decided by what the directories hold.
#pragma once

#include <string>

struct SetupProgram;

constexpr int kDirectoryFieldWidth = 47;
constexpr int kDirectoryFields = 10;

// The menu item's action: runs the form until the user confirms or
// cancels.  Esc gives DATA_FORMAT back the value it had when the form
// opened.
void edit_data_directories(SetupProgram& program);

// The check of a directory field: 0 accepts the text, 1 refuses it after
// the error box.  A blank field is accepted; otherwise the path must be an
// existing directory without a blank inside, and DATA_FORMAT becomes 0
// when it holds a MASTER file, 1 when not.
int check_data_directory(SetupProgram& program, const std::string& text);
