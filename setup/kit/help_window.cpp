// The help window of the F1 key: pages of the current help category, the
// page marks on its bottom border, cross-references to choose.
#include <string>

#include "platform/file_lookup.h"
#include "setup/kit/help.h"
#include "setup/kit/kit.h"
#include "setup/kit/kit_messages.h"

namespace {

constexpr int kTop = 3, kLeft = 8, kBottom = 21, kRight = 71;
constexpr char kTitle[] = "[ Help ]";
constexpr int kMarkColumn = 52;  // from the window's left edge
constexpr int kMarkWidth = 9;    // "PgUp/PgDn"
constexpr uint8_t kBorderLine = 0xC4;

// Where a cross-reference stands on the page shown. Row and column count from 0 inside the border,
// and the length is already cut to the window, so drawing and mouse hits need no further check
// against the edge.
struct Reference {
  int row = 0, column = 0, length = 0;
  std::string name;
};

class HelpWindow {
 public:
  HelpWindow(Kit& kit, const HelpDefinition& definition) : kit_(kit), definition_(definition) {}
  void run();

 private:
  void message(const std::string& text);
  void show_page();
  void draw_marks(bool previous, bool next);
  void draw_reference(int index, bool chosen);
  void open_category(uint32_t offset);

  Kit& kit_;
  // Refers to the definition the kit holds, so that definition must stay in place while the window
  // runs.
  const HelpDefinition& definition_;
  HelpFile file_;
  // Starts of the pages shown so far in this category; PgUp goes back
  // along it.  A cross-reference starts it anew.
  std::vector<uint32_t> pages_;
  HelpPage page_;
  std::vector<Reference> references_;
  // Index into references_. It is 0 on a page without references too, so the count has to be
  // checked before it is used.
  int chosen_ = 0;
};

// Wipes the page from the window and swallows one key. A caller that goes on afterwards must draw
// the page again.
void HelpWindow::message(const std::string& text) {
  kit_.set_text_attribute(definition_.text_attribute);
  kit_.clear_window();
  kit_.print(text);
  kit_.read_key();
}

// Each form is exactly kMarkWidth characters, border line included, so a new mark fully covers the
// one before it. A single mark is five line characters and four letters, which puts it at the
// right end of the field.
void HelpWindow::draw_marks(bool previous, bool next) {
  std::string marks;
  if (previous && next)
    marks = "PgUp/PgDn";
  else if (next)
    marks = std::string(5, static_cast<char>(kBorderLine)) + "PgDn";
  else if (previous)
    marks = std::string(5, static_cast<char>(kBorderLine)) + "PgUp";
  else
    marks = std::string(kMarkWidth, static_cast<char>(kBorderLine));
  for (int i = 0; i < kMarkWidth; ++i)
    kit_.screen().put_char(kBottom, kLeft + kMarkColumn + i, static_cast<uint8_t>(marks[i]),
                           definition_.window_attribute);
}

// Recolours cells and leaves their characters alone, so the bar can move without reading or
// printing the page again. The index must be valid.
void HelpWindow::draw_reference(int index, bool chosen) {
  const Reference& reference = references_[index];
  uint8_t attribute = chosen ? definition_.bar_attribute : definition_.select_attribute;
  for (int i = 0; i < reference.length; ++i)
    kit_.screen().set_attribute(kit_.text_top() + reference.row,
                                kit_.text_left() + reference.column + i, attribute);
}

// Draws the page that starts at pages_.back(), so pages_ must not be empty. Callers change pages_
// first and then call this, which replaces page_ and references_ and puts the choice back on the
// first reference.
void HelpWindow::show_page() {
  const int rows = kit_.text_rows();
  const int columns = kit_.text_columns();
  kit_.set_text_attribute(definition_.text_attribute);
  kit_.clear_window();
  // The loop over the lines has no bound of its own and relies on the row count passed here: 17
  // for this window.
  page_ = file_.read_page(pages_.back(), rows);
  references_.clear();
  for (int row = 0; row < static_cast<int>(page_.lines.size()); ++row) {
    const HelpLine& line = page_.lines[row];
    // Lines are cut to the window; they never wrap into the next row.
    for (int column = 0; column < static_cast<int>(line.text.size()) && column < columns; ++column)
      kit_.screen().put_char(kit_.text_top() + row, kit_.text_left() + column,
                             static_cast<uint8_t>(line.text[column]), definition_.text_attribute);
    for (const HelpReference& reference : line.references) {
      // A reference starting beyond the right edge could not be seen, so it cannot be chosen
      // either. One that starts inside is cut: at column 58 of 62, a length of 10 becomes 4.
      if (reference.column >= columns) continue;
      int length = std::min(reference.length, columns - reference.column);
      references_.push_back({row, reference.column, length, reference.name});
    }
  }
  chosen_ = 0;
  for (int i = 0; i < static_cast<int>(references_.size()); ++i) draw_reference(i, i == chosen_);
  draw_marks(pages_.size() > 1, page_.has_next);
}

void HelpWindow::open_category(uint32_t offset) {
  pages_.assign(1, offset);
  show_page();
}

void HelpWindow::run() {
  int category = kit_.help_category();
  if (category == 0) {
    message(std::string(kNoHelpCategory) + kPressKeyForHelp);
    return;
  }
  const std::string& name = definition_.file_name;
  std::string path = name.find('/') == std::string::npos ? resolve_file_nocase("", name) : name;
  if (!file_.open(path)) {
    message(kHelpFileNotFound + name + kPressKeyForHelp);
    return;
  }
  std::optional<HelpIndexEntry> entry = file_.find(category);
  if (!entry) {
    message(kHelpCategoryNotFound + std::to_string(category) + kPressKeyForHelp);
    return;
  }
  open_category(entry->offset);
  for (;;) {
    int key = kit_.read_key();
    int count = static_cast<int>(references_.size());
    switch (key) {
      case kKeyEsc:
        return;
      case kKeyPgDn:
        if (page_.has_next) {
          pages_.push_back(page_.next_offset);
          show_page();
        }
        break;
      case kKeyPgUp:
        if (pages_.size() > 1) {
          pages_.pop_back();
          show_page();
        }
        break;
      case kKeyUp:
      case kKeyLeft:
      case kKeyShiftTab:
      case kKeyDown:
      case kKeyRight:
      case kKeyTab:
        if (count > 1) {
          draw_reference(chosen_, false);
          bool back = key == kKeyUp || key == kKeyLeft || key == kKeyShiftTab;
          chosen_ = (chosen_ + (back ? count - 1 : 1)) % count;
          draw_reference(chosen_, true);
        }
        break;
      case kKeyMouseLeft: {
        // A press on a cross-reference chooses it, as Enter would.
        const KeyEvent& press = kit_.last_event();
        int row = press.row - kit_.text_top();
        int column = press.column - kit_.text_left();
        int at = -1;
        for (int i = 0; i < count; ++i) {
          const Reference& reference = references_[i];
          if (row == reference.row && column >= reference.column &&
              column < reference.column + reference.length)
            at = i;
        }
        if (at < 0) break;
        draw_reference(chosen_, false);
        chosen_ = at;
        draw_reference(chosen_, true);
      }
        [[fallthrough]];
      case kKeyEnter:
        if (count > 0) {
          std::string target = references_[chosen_].name;
          std::optional<HelpIndexEntry> found = file_.find(target);
          if (found) {
            open_category(found->offset);
          } else {
            int keep = chosen_;
            message(kHelpCategoryNotFound + target + kPressKeyForHelp);
            show_page();
            draw_reference(chosen_, false);
            chosen_ = keep;
            draw_reference(chosen_, true);
          }
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace

// Does nothing without a help definition, and gives up quietly when the window cannot be opened.
// Under Kit::show_help the hot key is handed out like other keys, so pressing it again inside the
// window falls to the default case and opens no second help.
void run_help_window(Kit& kit) {
  const HelpDefinition* definition = kit.help_definition();
  if (!definition) return;
  CursorState cursor = kit.screen().cursor();
  if (!kit.open_window(kTop, kLeft, kBottom, kRight, Border::single, definition->window_attribute,
                       definition->window_attribute))
    return;
  kit.set_title(kTitle, TitlePosition::centre, definition->window_attribute);
  // Runs while the help window is the active one, so a hook that calls add_shadow shades this
  // window.
  if (definition->after_open) definition->after_open(kit);
  kit.hide_cursor();
  HelpWindow(kit, *definition).run();
  kit.close_window();
  kit.screen().set_cursor(cursor.row, cursor.column);
  kit.screen().show_cursor(cursor.visible);
}
