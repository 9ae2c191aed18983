// The ZAN.HLP that the build puts beside zan, read back byte by byte: its
// index holds every help category that zan uses, each text can be reached,
// its pages fit the help window, and every cross-reference names a
// category of the index.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace {

// An index record is a 2-byte category, a 30-byte name at offset 2 and a 4-byte text offset at 32:
// 2 + 30 + 4 = 36.
constexpr size_t kRecordSize = 36;
constexpr int kWindowRows = 17;
constexpr int kWindowColumns = 62;

struct Entry {
  int category;
  std::string name;
  uint32_t offset;
};

TEST(ZanHelpFile, EveryCategoryHasAReadableText) {
  std::string bytes = read_file(std::string(ZAN_BINARY_DIR) + "/ZAN.HLP");
  ASSERT_EQ(bytes.substr(0, 4), "*I\r\n");

  std::vector<Entry> index;
  size_t at = 4;
  // The records follow the 4-byte signature. An offset of 0xFFFFFFFF ends the index, and the size
  // check keeps a file without that mark from being read past its end.
  while (at + kRecordSize <= bytes.size()) {
    uint32_t offset = get_u32(bytes, at + 32);
    if (offset == 0xFFFFFFFFu) break;
    std::string name(bytes.data() + at + 2, 30);
    // The name needs a NUL within its 30 bytes, so it has at most 29 characters. category_lines
    // relies on this when it reads a name up to its NUL.
    ASSERT_NE(name.find('\0'), std::string::npos);
    index.push_back({get_u16(bytes, at), name.substr(0, name.find('\0')), offset});
    at += kRecordSize;
  }
  std::set<int> categories;
  std::set<std::string> names;
  for (const Entry& entry : index) {
    // Names are kept in upper case, as the references are below, so a reference may differ from
    // its category name in case.
    categories.insert(entry.category);
    std::string upper;
    for (char ch : entry.name)
      upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
    names.insert(upper);
  }
  for (int category : {1, 2, 3, 5, 6, 7, 8, 9, 15, 16, 17, 60, 61, 62, 63, 64})
    EXPECT_TRUE(categories.count(category)) << "category " << category;

  for (const Entry& entry : index) {
    ASSERT_LT(entry.offset, bytes.size()) << entry.name;
    // Read its lines up to "*E": pages within the window, references known.
    size_t position = entry.offset;
    // page_lines starts again at each "*P", while text_lines runs on over the whole text. A page
    // of 17 lines passes and an 18th fails; the "*P" and "*E" lines count in neither.
    int page_lines = 0, text_lines = 0;
    bool ended = false;
    while (position < bytes.size()) {
      size_t end = bytes.find("\r\n", position);
      ASSERT_NE(end, std::string::npos) << entry.name;
      std::string line = bytes.substr(position, end - position);
      position = end + 2;
      if (line == "*E") {
        ended = true;
        break;
      }
      if (line == "*P") {
        page_lines = 0;
        continue;
      }
      ++page_lines;
      ++text_lines;
      EXPECT_LE(page_lines, kWindowRows) << entry.name;
      // Width is measured on what remains once the caret marks are resolved: "^^" leaves one caret
      // and "^name^" leaves the name. "See ^Foo^ now" has 13 characters in the file but counts as
      // 11.
      std::string shown;
      for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '^') {
          shown.push_back(line[i]);
          continue;
        }
        if (i + 1 < line.size() && line[i + 1] == '^') {
          shown.push_back('^');
          ++i;
          continue;
        }
        size_t close = line.find('^', i + 1);
        ASSERT_NE(close, std::string::npos) << line;
        std::string reference = line.substr(i + 1, close - i - 1);
        std::string upper;
        for (char ch : reference)
          upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
        EXPECT_TRUE(names.count(upper)) << "reference " << reference << " in " << entry.name;
        shown += reference;
        // The loop's own increment then steps past the closing caret, which would otherwise be
        // taken as the start of another reference.
        i = close;
      }
      EXPECT_LE(static_cast<int>(shown.size()), kWindowColumns) << line;
    }
    // Without "*E" the loop would stop only at the end of the file or on a failed assertion.
    EXPECT_TRUE(ended) << entry.name;
    EXPECT_GT(text_lines, 2) << entry.name;
  }
}

// The lines of a category's text as the help window shows them.
std::vector<std::string> category_lines(const std::string& bytes, const std::string& wanted) {
  // Walks the index as the test above does, but compares names exactly, case included. An unknown
  // name gives an empty list, which the caller has to check.
  for (size_t at = 4; at + kRecordSize <= bytes.size(); at += kRecordSize) {
    uint32_t offset = get_u32(bytes, at + 32);
    if (offset == 0xFFFFFFFFu || offset >= bytes.size()) break;
    if (std::string(bytes.data() + at + 2) != wanted) continue;
    std::vector<std::string> lines;
    for (size_t position = offset; position < bytes.size();) {
      size_t end = bytes.find("\r\n", position);
      if (end == std::string::npos) break;
      std::string line = bytes.substr(position, end - position);
      if (line == "*E") break;
      lines.push_back(line);
      position = end + 2;
    }
    return lines;
  }
  return {};
}

// REVERIFY N neither checks nor repairs a number (only 1 does): its help
// says so.
TEST(ZanHelpFile, ReverifyTellsWhatNDoes) {
  std::string bytes = read_file(std::string(ZAN_BINARY_DIR) + "/ZAN.HLP");
  const std::vector<std::string> lines = category_lines(bytes, "Reverify Data Files");
  ASSERT_FALSE(lines.empty());
  // The paragraph is taken from the end of the text, so lines added after it in the help source
  // make this test fail even if its wording stays the same.
  const std::vector<std::string> n_paragraph(lines.end() - 3, lines.end());
  EXPECT_EQ(n_paragraph,
            (std::vector<std::string>{"N checks no numbers: zanrun reads each data file only from",
                                      "the first day that the update changes, and writes the days",
                                      "as they are."}));
}

}  // namespace
