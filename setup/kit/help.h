// The help file "ZAN.HLP" and the help window of the F1 key.
//
// Layout of the file (binary, little-endian):
//   "*I" CR LF
//   index records, 36 bytes each:
//     0  u16   category number
//     2  30    category name, NUL-terminated, compared without case
//     32 u32   byte offset of the category's text from the file start
//   a record with offset 0xFFFFFFFF (or the end of the file) ends the index
//   texts: lines ending CR LF (LF alone is read too), at most 79
//     characters a read; a line "*P" ends a page; a line "*E" or the end
//     of the file ends the category.  In a line, text between two "^" is a
//     cross-reference to the category of that name; "^^" shows one "^".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Kit;

constexpr int kHelpIndexRecordSize = 36;
constexpr int kHelpNameSize = 30;
constexpr int kHelpLineRead = 79;  // characters of one line read
constexpr uint32_t kHelpIndexEnd = 0xFFFFFFFFu;

// ---- Writing.
struct HelpTopic {
  uint16_t category = 0;
  std::string name;                // at most 29 characters
  std::vector<std::string> pages;  // lines separated by "\n"
};

// The bytes of a help file with these topics, texts in the order given.
// Empty with a reason in *error for a name too long, a line longer than 79
// characters, or a line that would read as "*P", "*E" or "*I".
std::string build_help_file(const std::vector<HelpTopic>& topics, std::string* error);
bool write_help_file(const std::string& path, const std::vector<HelpTopic>& topics,
                     std::string* error);

// ---- Reading.
struct HelpReference {
  int column = 0;    // where the shown text starts in the line
  int length = 0;    // its width as shown (may run past a cut line)
  std::string name;  // the category it names
};
struct HelpLine {
  std::string text;  // as shown: marks removed, "^^" as "^"
  std::vector<HelpReference> references;
};
struct HelpPage {
  std::vector<HelpLine> lines;  // at most the number asked for
  bool has_next = false;        // a page follows
  uint32_t next_offset = 0;     // where it starts
};
struct HelpIndexEntry {
  uint16_t category = 0;
  std::string name;
  uint32_t offset = 0;
};

// A help file held in memory.  Damaged files are read as far as they make
// sense: the index ends at the first short record, offsets past the end
// belong to no category, pages end at the end of the file.
class HelpFile {
 public:
  bool open(const std::string& path);  // false when it cannot be read
  void load(std::string bytes);        // from memory (tests, fuzzing)

  const std::vector<HelpIndexEntry>& index() const { return index_; }
  // The entry of a category number or name (names without case); none
  // when it is missing or its offset lies outside the file.
  std::optional<HelpIndexEntry> find(int category) const;
  std::optional<HelpIndexEntry> find(std::string_view name) const;
  // The page starting at an offset; lines past max_lines are skipped (a
  // page is read to its end all the same).
  HelpPage read_page(uint32_t offset, int max_lines) const;

 private:
  void read_index();
  std::string bytes_;
  std::vector<HelpIndexEntry> index_;
};

// Parses one line of help text: marks removed, references found.
HelpLine parse_help_line(std::string_view raw);

// Shows the help window for the kit's current help category and runs it
// until Esc (what Kit::show_help does).
void run_help_window(Kit& kit);
