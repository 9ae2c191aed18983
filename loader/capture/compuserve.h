// CompuServe captures: QQUOTE and BASICQUOTE answers, paired in order with
// the symbols the user typed on the "Issue:" line, and the CIM quote table,
// which shows the ticker on every line.  The parser entry points are
// declared with the service state.
#pragma once

#include "loader/capture/service_state.h"

// Makes the next entry of the typed issue list the current symbol and moves
// past it: a backspace takes back the last character (none on an empty
// entry), a newline or comma ends the entry, and blanks around the entry
// are dropped.  True when text remains in the list after the entry.
bool next_issue_symbol(QquoteState& state);
