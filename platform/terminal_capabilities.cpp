#include "platform/terminal_capabilities.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Whether the system has a terminfo entry for the terminal type, and its
// "colors" (negative when the entry does not give it).
bool terminfo_colours(const char* term, int& colours) {
  int error = 0;
  if (setupterm(term, STDOUT_FILENO, &error) != OK) return false;
  colours = tigetnum(const_cast<char*>("colors"));
  del_curterm(cur_term);
  return true;
}

// The colourless types by name, for a system without their entries.
bool colourless_by_name(std::string_view term) {
  for (std::string_view plain : {"vt52", "vt100", "vt102", "vt220", "vt320"})
    if (term == plain) return true;
  return term.ends_with("-mono") || term.ends_with("-m");
}

}  // namespace

bool colour_switched_off() {
  const char* no_color = std::getenv("NO_COLOR");
  return no_color != nullptr && *no_color != '\0';
}

bool dumb_terminal() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::strcmp(term, "dumb") == 0;
}

bool terminal_shows_colours() {
  if (colour_switched_off()) return false;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return true;
  int colours = -1;
  if (terminfo_colours(term, colours)) return colours >= 8;
  return !colourless_by_name(term);
}
