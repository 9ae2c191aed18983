// What the terminal of a run can show, decided in one place for both
// programs: the loader's console and the setup program's full screen.  The
// environment speaks first (NO_COLOR, TERM=dumb), then the terminal's
// terminfo entry where the system has one, then, for a terminal type that
// terminfo does not know, the names of the common colourless types.
#pragma once

// NO_COLOR set to a value that is not empty (no-color.org: an empty
// NO_COLOR counts as unset).
bool colour_switched_off();

// TERM is "dumb": a terminal that takes no escape sequence at all.
bool dumb_terminal();

// The terminal named by TERM shows colours: terminfo's "colors" is 8 or
// more when the entry exists; without an entry, every type but vt52,
// vt100, vt102, vt220, vt320 and the "-mono" and "-m" types.  False with
// colour switched off.
bool terminal_shows_colours();

// The ANSI colour index of an IBM colour number (0 to 7): IBM has blue in
// bit 0 and red in bit 2, ANSI the other way round.
constexpr int ansi_colour(int ibm) { return ((ibm & 1) << 2) | (ibm & 2) | ((ibm & 4) >> 2); }
