// CompuServe captures: QQUOTE and BASICQUOTE answers, paired in order with
// the symbols the user typed on the "Issue:" line, and the CIM quote table,
// which shows the ticker on every line.
#pragma once

#include "loader/capture/capture_service.h"

// QQUOTE/BASICQUOTE: the typed issue list and the entry now expected.
struct QquoteState {
  int progress = 0;  // 0 before a heading, 1 waiting for "Issue:", 2 in the answers
  char issue_list[kCaptureLineSize] = {};
  int position = 0;
  char symbol[kCaptureLineSize] = {};  // the entry now expected
  int last_month = 0;                  // of the last dated quote line
  int last_day = 0;
};

// CIM: set by the table's column heading.
struct CimState {
  bool table_started = false;
};

int parse_qquote_line(CaptureRun& run, char* line, int length, QuoteRecord& scratch);
int parse_cim_line(CaptureRun& run, char* line, int length, QuoteRecord& scratch);

// Makes the next entry of the typed issue list the current symbol and moves
// past it: a backspace takes back the last character (none on an empty
// entry), a newline or comma ends the entry, and blanks around the entry
// are dropped.  True when text remains in the list after the entry.
bool next_issue_symbol(QquoteState& state);

extern const CaptureServiceEntry kQquoteService;
extern const CaptureServiceEntry kCimService;
