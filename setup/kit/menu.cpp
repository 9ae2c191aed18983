/*
 * Runs a menu as a loop that draws the bar, reads a key, turns it into a bar move or a chosen
 * item, and redraws the two items affected. Once the window is open, each return goes through one
 * lambda, which closes the window and puts the help category back.
 */
#include "setup/kit/menu.h"

#include <cctype>

namespace {

// The cast is needed because a plain char may be negative, and tolower is defined only for
// unsigned char values and EOF.
int lower(int ch) { return std::tolower(static_cast<unsigned char>(ch)); }

// Where the quick-select letter shows: its first place in the text, in
// its own case if it is there, else in the other.
int quick_position(const MenuItem& item) {
  if (item.quick_letter == 0) return -1;
  // The exact case goes first so that 'P' in " Describe ZAN Updating Parameters" finds position
  // 23, not the small p at 15.
  size_t at = item.text.find(item.quick_letter);
  if (at != std::string::npos) return static_cast<int>(at);
  for (size_t i = 0; i < item.text.size(); ++i)
    if (lower(item.text[i]) == lower(item.quick_letter)) return static_cast<int>(i);
  return -1;
}

void draw_item(Kit& kit, const MenuDefinition& menu, int index, bool selected) {
  const MenuItem& item = menu.items[index];
  // No column equals -1, so under the bar the letter gets no colour of its own.
  int quick = selected ? -1 : quick_position(item);
  for (int i = 0; i < static_cast<int>(item.text.size()); ++i) {
    kit.set_text_attribute(selected     ? menu.bar_attribute
                           : i == quick ? menu.quick_attribute
                                        : menu.item_attribute);
    kit.print_at(item.row, item.column + i, std::string_view(&item.text[i], 1));
  }
  kit.set_text_attribute(menu.interior_attribute);
}

// The item under a mouse press, -1 when there is none.
int item_at(Kit& kit, const MenuDefinition& menu, const KeyEvent& event) {
  // Mouse events carry screen positions and items window ones: with the text area starting at row
  // 7, a press on row 14 is item row 7.
  int row = event.row - kit.text_top();
  int column = event.column - kit.text_left();
  for (int i = 0; i < static_cast<int>(menu.items.size()); ++i) {
    const MenuItem& item = menu.items[i];
    if (row == item.row && column >= item.column &&
        column < item.column + static_cast<int>(item.text.size()))
      return i;
  }
  return -1;
}

}  // namespace

int run_menu(Kit& kit, const MenuDefinition& menu) {
  int help_before = kit.help_category();
  int handle = kit.open_window(menu.top, menu.left, menu.bottom, menu.right, menu.border,
                               menu.border_attribute, menu.interior_attribute);
  if (!handle) return kMenuError;
  if (menu.after_open) menu.after_open(kit);
  const int count = static_cast<int>(menu.items.size());
  auto leave = [&](int result) {
    kit.activate_window(handle);
    kit.close_window();
    kit.set_help_category(help_before);
    return result;
  };
  // An empty menu must leave here, since the loop indexes items[bar] and divides by count.
  if (count == 0) return leave(kMenuEscape);
  kit.hide_cursor();
  for (int i = 0; i < count; ++i) draw_item(kit, menu, i, false);
  int bar = 0;
  for (;;) {
    draw_item(kit, menu, bar, true);
    kit.set_help_category(menu.items[bar].help_category);
    kit.hide_cursor();
    int key = kit.read_key();
    int chosen = -1;
    int moved_to = bar;
    switch (key) {
      case kKeyUp:
        // Adding count keeps the value from going negative: with 5 items, up from 0 gives 4 % 5 =
        // 4.
        moved_to = (bar + count - 1) % count;
        break;
      case kKeyDown:
        moved_to = (bar + 1) % count;
        break;
      case kKeyHome:
        moved_to = 0;
        break;
      case kKeyEnd:
        moved_to = count - 1;
        break;
      case kKeyEnter:
        chosen = bar;
        break;
      case kKeyEsc:
        return leave(kMenuEscape);
      case kKeyMouseLeft: {
        // The left button is Enter; on an item it chooses that item.
        int at = item_at(kit, menu, kit.last_event());
        chosen = at >= 0 ? at : bar;
        break;
      }
      default: {
        int ch = key_char(key);
        if (ch == 0) break;
        // If two items share a letter, the first one wins.
        for (int i = 0; i < count; ++i) {
          if (menu.items[i].quick_letter != 0 && lower(menu.items[i].quick_letter) == lower(ch)) {
            chosen = i;
            break;
          }
        }
        break;
      }
    }
    if (chosen >= 0) moved_to = chosen;
    if (moved_to != bar) {
      draw_item(kit, menu, bar, false);
      bar = moved_to;
      draw_item(kit, menu, bar, true);
    }
    if (chosen < 0) continue;
    const MenuItem& item = menu.items[chosen];
    if (!item.action) return leave(item.result);
    // A letter or click may have jumped here from another item, whose category is still set.
    kit.set_help_category(item.help_category);
    item.action();
    // The action may have left another window active, and the next pass draws into this one.
    kit.activate_window(handle);
  }
}
