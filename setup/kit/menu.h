// The vertical menu: items at their own rows and columns, a quick-select
// letter each, a selection bar as wide as the item's text.  Up and Down
// move the bar (wrapping), Home and End go to the first and last item,
// Enter chooses the item under the bar, a quick-select letter in either
// case moves the bar to its item and chooses it, Esc leaves.  The left
// mouse button is Enter, and chooses the item it is on; the right button
// is Esc, the wheel moves as the arrows.  While the bar rests on an item its help
// category is the kit's current one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "setup/kit/kit.h"

struct MenuItem {
  int row = 0;  // in the menu window, from 0 inside the border
  int column = 0;
  std::string text;
  char quick_letter = 0;  // shown in the quick attribute at its first place
  int result = 0;         // what the menu returns when this item closes it
  int help_category = 0;
  // When set, choosing the item runs this with the menu still open, and
  // the menu goes on afterwards; otherwise the menu closes with `result`.
  std::function<void()> action;
};

struct MenuDefinition {
  int top = 0, left = 0, bottom = 0, right = 0;
  Border border = Border::single;
  uint8_t border_attribute = 0x07;
  uint8_t interior_attribute = 0x07;
  uint8_t item_attribute = 0x07;
  uint8_t quick_attribute = 0x0F;
  uint8_t bar_attribute = 0x70;
  WindowHook after_open;  // e.g. add_shadow
  std::vector<MenuItem> items;
};

constexpr int kMenuEscape = -1;  // the user left with Esc (window closed)
constexpr int kMenuError = -2;   // the window could not open: kit.last_error()

// Opens the menu's window with the bar on the first item and runs it until
// an item without action is chosen (its result) or Esc (kMenuEscape); the
// window is closed in both cases.  The help category in force before is
// put back at the end.
int run_menu(Kit& kit, const MenuDefinition& menu);
