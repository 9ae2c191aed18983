/*
 * Builds the bytes of a help file from topics and reads such files back. Writing composes the
 * topic texts first, because each index record needs the start of its text, then joins index and
 * texts. For reading, the bytes are held whole and indexed; find() turns a number or name into an
 * offset, and read_page() walks from there to the next mark, handing the lines it keeps to
 * parse_help_line(). A page brings the offset of its successor, which the caller passes in again
 * to move on.
 */
#include "setup/kit/help.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/byte_order.h"

namespace {

constexpr char kIndexLine[] = "*I\r\n";
constexpr char kPageEnd[] = "*P";
constexpr char kTextEnd[] = "*E";
constexpr int kCategoryOffset = 0;
constexpr int kNameOffset = 2;
constexpr int kTextOffset = 32;
// A help file is text of a few pages; anything past this is not read.
constexpr size_t kLargestHelpFile = 16u << 20;

// The record starts as 36 zero bytes, so a short name is padded and ended by what is already
// there; copy() itself writes no NUL.
std::string encode_index_record(uint16_t category, const std::string& name, uint32_t offset) {
  std::string record(kHelpIndexRecordSize, '\0');
  uint8_t* bytes = reinterpret_cast<uint8_t*>(record.data());
  store_u16(bytes + kCategoryOffset, category);
  name.copy(record.data() + kNameOffset, kHelpNameSize - 1);  // the field ends with a NUL
  store_u32(bytes + kTextOffset, offset);
  return record;
}

// The lines of a page text: "\n" separates them; a final "\n" ends the
// last line and makes no empty one.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Only A to Z are folded, by hand, so the result does not depend on the locale and bytes above
    // 127 must match exactly.
    auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// One read of a text line, as fgets into 80 bytes: up to 79 characters,
// stopping after a line feed.  A line end right after the 79th character
// still belongs to the line, so that a line of full width is no line and
// an empty one.  Returns the line without its CR LF or LF.
std::string_view read_line(const std::string& bytes, size_t& at) {
  size_t start = at;
  // With 100 characters before the line end, the first read gives 79 and leaves at on the 80th;
  // the next gives 21. While at is below the size each call moves it forward, which lets the loop
  // in read_page() end.
  size_t limit = std::min(bytes.size(), start + kHelpLineRead);
  size_t end = start;
  while (end < limit && bytes[end] != '\n') ++end;
  std::string_view line(bytes.data() + start, end - start);
  if (end < bytes.size() && bytes[end] == '\n') {
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  } else if (end == limit && end + 1 < bytes.size() && bytes[end] == '\r' &&
             bytes[end + 1] == '\n') {
    at = end + 2;
  } else {
    at = end;
  }
  return line;
}

}  // namespace

std::string build_help_file(const std::vector<HelpTopic>& topics, std::string* error) {
  // An empty string can stand for failure because a good result holds at least the first line and
  // the end record.
  auto fail = [&](const std::string& reason) {
    if (error) *error = reason;
    return std::string();
  };
  std::vector<std::string> texts;
  for (const HelpTopic& topic : topics) {
    if (topic.name.size() >= static_cast<size_t>(kHelpNameSize))
      return fail("help category name longer than 29 characters: " + topic.name);
    std::string text;
    for (size_t page = 0; page < topic.pages.size(); ++page) {
      // The mark stands between pages, not after the last one, so that read_page() meets "*E"
      // there and reports no next page.
      if (page > 0) text += std::string(kPageEnd) + "\r\n";
      for (const std::string& line : split_lines(topic.pages[page])) {
        if (line.size() > static_cast<size_t>(kHelpLineRead))
          return fail("help line longer than 79 characters: " + line);
        if (line == kPageEnd || line == kTextEnd || line == "*I")
          return fail("help line that reads as a mark: " + line);
        if (line.find('\r') != std::string::npos)
          return fail("help line with a carriage return: " + line);
        text += line + "\r\n";
      }
    }
    text += std::string(kTextEnd) + "\r\n";
    texts.push_back(std::move(text));
  }
  std::string bytes = kIndexLine;
  // Texts start after the 4 bytes of the first line, one record per topic and the end record: with
  // two topics 4 + 36 * 3 = 112.
  size_t offset = bytes.size() + kHelpIndexRecordSize * (topics.size() + 1);
  for (size_t i = 0; i < topics.size(); ++i) {
    bytes += encode_index_record(topics[i].category, topics[i].name, static_cast<uint32_t>(offset));
    offset += texts[i].size();
  }
  bytes += encode_index_record(0, "", kHelpIndexEnd);
  for (const std::string& text : texts) bytes += text;
  return bytes;
}

bool write_help_file(const std::string& path, const std::vector<HelpTopic>& topics,
                     std::string* error) {
  // The topics are checked before the file is opened, so a bad one leaves an existing file as it
  // was.
  std::string bytes = build_help_file(topics, error);
  if (bytes.empty()) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    if (error) *error = "cannot create " + path;
    return false;
  }
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose() stands first so that the file is closed even after a short write; its result counts
  // because buffered bytes may be written only then.
  written = std::fclose(file) == 0 && written;
  if (!written && error) *error = "cannot write " + path;
  return written;
}

bool HelpFile::open(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string bytes;
  char chunk[8192];
  while (bytes.size() < kLargestHelpFile && in.read(chunk, sizeof chunk).gcount() > 0)
    bytes.append(chunk, static_cast<size_t>(in.gcount()));
  // Up to here the object is untouched: a failed open keeps what was loaded before.
  if (in.bad()) return false;
  if (bytes.size() > kLargestHelpFile) bytes.resize(kLargestHelpFile);
  load(std::move(bytes));
  return true;
}

void HelpFile::load(std::string bytes) {
  bytes_ = std::move(bytes);
  read_index();
}

// The index begins after the first line ("*I") and ends at a record with
// offset 0xFFFFFFFF or where no whole record is left.
void HelpFile::read_index() {
  index_.clear();
  size_t at = 0;
  read_line(bytes_, at);
  while (at + kHelpIndexRecordSize <= bytes_.size()) {
    const uint8_t* record = reinterpret_cast<const uint8_t*>(bytes_.data()) + at;
    uint32_t offset = load_u32(record + kTextOffset);
    if (offset == kHelpIndexEnd) break;
    HelpIndexEntry entry;
    entry.category = load_u16(record + kCategoryOffset);
    const char* name = bytes_.data() + at + kNameOffset;
    // The search is bounded by the field, so a name without a NUL takes all 30 bytes and none of
    // the offset.
    entry.name.assign(name, std::find(name, name + kHelpNameSize, '\0'));
    entry.offset = offset;
    index_.push_back(std::move(entry));
    at += kHelpIndexRecordSize;
  }
}

std::optional<HelpIndexEntry> HelpFile::find(int category) const {
  // Of entries with the same number the first whose offset lies inside the file wins, so a damaged
  // one does not hide a good one after it.
  for (const HelpIndexEntry& entry : index_)
    if (entry.category == category && entry.offset < bytes_.size()) return entry;
  return std::nullopt;
}

std::optional<HelpIndexEntry> HelpFile::find(std::string_view name) const {
  for (const HelpIndexEntry& entry : index_)
    if (equal_nocase(entry.name, name) && entry.offset < bytes_.size()) return entry;
  return std::nullopt;
}

HelpPage HelpFile::read_page(uint32_t offset, int max_lines) const {
  HelpPage page;
  size_t at = offset;
  while (at < bytes_.size()) {
    std::string_view line = read_line(bytes_, at);
    if (line == kTextEnd) break;
    if (line == kPageEnd) {
      // A page follows unless the category ends right here.
      size_t peek = at;
      // peek takes the read, so at still marks the start of the next page.
      if (at < bytes_.size() && read_line(bytes_, peek) != kTextEnd) {
        page.has_next = true;
        page.next_offset = static_cast<uint32_t>(at);
      }
      break;
    }
    // Lines beyond max_lines are dropped but still read, as has_next is known only at the mark.
    if (static_cast<int>(page.lines.size()) < max_lines)
      page.lines.push_back(parse_help_line(line));
  }
  return page;
}

HelpLine parse_help_line(std::string_view raw) {
  HelpLine line;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '^') {
      line.text.push_back(raw[i]);
      continue;
    }
    // Tested before the search for a closing mark: "^^^x^" gives "^" and then a reference x at
    // column 1.
    if (i + 1 < raw.size() && raw[i + 1] == '^') {
      line.text.push_back('^');
      ++i;
      continue;
    }
    size_t close = raw.find('^', i + 1);
    if (close == std::string_view::npos) {
      line.text.push_back('^');  // a lone mark is shown as it is
      continue;
    }
    HelpReference reference;
    // Columns count shown characters: in "See ^Volume^ and ^raw quotes^." the second reference
    // opens at raw position 17 but gets column 15.
    reference.column = static_cast<int>(line.text.size());
    reference.name = std::string(raw.substr(i + 1, close - i - 1));
    reference.length = static_cast<int>(reference.name.size());
    line.text += reference.name;
    if (reference.length > 0) line.references.push_back(std::move(reference));
    i = close;
  }
  return line;
}
