// The attribute bytes of the setup program's screens: the colours of a
// colour screen, and for a monochrome one the bytes a monochrome adapter
// showed as normal (0x07), bold (0x0F), underlined (0x01) and reverse
// video (0x70), so that every field, the field being edited, the menu bar,
// the quick-select letters and the help's cross-references stay visible.
#pragma once

#include <cstdint>

#include "setup/kit/kit.h"

struct Palette {
  uint8_t banner_border, banner_text;
  uint8_t menu_border, menu_interior, menu_item, menu_quick, menu_bar;
  uint8_t form_window, form_title, form_label;
  uint8_t directory_field, directory_edit;  // the data directory form
  uint8_t parameter_field, parameter_edit;  // the updating parameters form
  uint8_t question_border, question_text;   // "Is this information correct?"
  uint8_t help_window, help_text, help_reference, help_bar;
};

inline constexpr Palette kColourPalette = {
    0x1E, 0x1F,                    // banner
    0x1E, 0x0F, 0x0F, 0x0B, 0x78,  // menu
    0x1F, 0x1E, 0x1F,              // form window, title, labels
    0x1F, 0x0F,                    // directory fields
    0x0F, 0x0E,                    // parameter fields
    0x3F, 0x0F,                    // question
    0x0F, 0x0F, 0x0E, 0x1E,        // help
};

inline constexpr Palette kMonochromePalette = {
    0x07, 0x07,                    // banner
    0x07, 0x07, 0x07, 0x0F, 0x70,  // menu: quick letters bold, bar reverse
    0x07, 0x0F, 0x07,              // form window, title bold, labels
    0x01, 0x70,                    // fields underlined, the edited one reverse
    0x01, 0x70, 0x0F, 0x07,        // question
    0x07, 0x07, 0x0F, 0x70,        // help: references bold, bar reverse
};

inline const Palette& screen_palette(const Kit& kit) {
  return kit.monochrome() ? kMonochromePalette : kColourPalette;
}
