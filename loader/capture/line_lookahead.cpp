#include "loader/capture/line_lookahead.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "loader/capture/download.h"

namespace {

// Text the crew reads at a time: about 13,000 quote lines, so that waking
// the crew costs little against the work, and two blocks held stay small.
constexpr size_t kBlockBytes = 1 << 20;
// Lines of up to this many bytes are looked through 16 bytes at a time.
constexpr int kShortLine = 90;

// One bit a byte for 16 bytes that are each 0x00 or 0xFF.
unsigned byte_bits(const unsigned char* bytes) {
  uint64_t halves[2];
  std::memcpy(halves, bytes, sizeof halves);
  constexpr uint64_t kHighBits = 0x8080808080808080ULL, kGather = 0x0002040810204081ULL;
  return static_cast<unsigned>(((halves[0] & kHighBits) * kGather) >> 56) |
         static_cast<unsigned>(((halves[1] & kHighBits) * kGather) >> 56) << 8;
}

// A line at text: its bytes up to and including the newline (0 when no
// newline comes within the first longest bytes, or within size), and
// whether a NUL byte comes before the newline.  Sixteen bytes at a time
// for short lines while at least 96 are left, which covers kShortLine.
struct FoundLine {
  int bytes = 0;
  bool holds_nul = false;
};

FoundLine find_line(const char* text, size_t size, int longest) {
  FoundLine line;
  if (longest <= kShortLine && size >= 96) {
    using Bytes = unsigned char __attribute__((vector_size(16)));
    using Mask = signed char __attribute__((vector_size(16)));
    unsigned nul_before = 0;
    for (int at = 0; at < longest; at += 16) {
      Bytes chunk;
      std::memcpy(&chunk, text + at, sizeof chunk);
      const Mask newline = chunk == '\n', nul = chunk == 0;
      unsigned newlines = byte_bits(reinterpret_cast<const unsigned char*>(&newline));
      unsigned nuls = byte_bits(reinterpret_cast<const unsigned char*>(&nul));
      if (newlines != 0) {
        const int first = __builtin_ctz(newlines);
        if (at + first >= longest) return line;
        line.bytes = at + first + 1;
        line.holds_nul = nul_before != 0 || (nuls & ((1u << first) - 1)) != 0;
        return line;
      }
      nul_before |= nuls;
    }
    return line;
  }
  const size_t look = std::min(size, static_cast<size_t>(longest));
  const void* newline = std::memchr(text, '\n', look);
  if (!newline) return line;
  line.bytes = static_cast<int>(static_cast<const char*>(newline) - text) + 1;
  line.holds_nul = std::memchr(text, '\0', static_cast<size_t>(line.bytes)) != nullptr;
  return line;
}

}  // namespace

template <typename Columns>
LineLookahead<Columns>::LineLookahead(TextReader& reader, unsigned workers, int longest,
                                      BlockReader block_reader)
    : reader_(reader), crew_(workers), longest_(longest), block_reader_(std::move(block_reader)) {
  // More parts than threads, so that a thread that runs late (or the scan,
  // when it has to wait) leaves no one idle.
  parts_ = 4 * (crew_.threads() + 1);
}

template <typename Columns>
LineLookahead<Columns>::~LineLookahead() {
  if (pending_) crew_.finish();
}

template <typename Columns>
void LineLookahead<Columns>::read_part(const Block& block, size_t part, const LineReader& read_line,
                                       std::vector<Line>& lines) const {
  const char* text = block.text.data();
  const size_t size = block.text.size();
  const size_t parts = block.parts.size();
  const size_t begin = size * part / parts, end = size * (part + 1) / parts;
  auto after_line = [&](size_t at) {
    const void* newline = std::memchr(text + at, '\n', size - at);
    return newline ? static_cast<size_t>(static_cast<const char*>(newline) - text) + 1 : size;
  };
  // The part's lines are those that start within it.
  size_t at = begin;
  if (at == 0 ? !block.starts_line : text[at - 1] != '\n') at = after_line(at);
  lines.clear();
  lines.reserve((end - begin) / 64 + 1);
  while (at < end) {
    const FoundLine found = find_line(text + at, size - at, longest_);
    if (found.bytes == 0) {
      at = after_line(at);
      continue;
    }
    // A NUL byte makes the scan see a shorter line.
    if (!found.holds_nul) {
      Line& line = lines.emplace_back();
      if (read_line(text + at, found.bytes, line.columns)) {
        line.start = block.start + at;
        line.bytes = found.bytes;
      } else {
        lines.pop_back();
      }
    }
    at += static_cast<size_t>(found.bytes);
  }
}

template <typename Columns>
bool LineLookahead<Columns>::begin_block(uint64_t start, bool starts_line) {
  const uint64_t position = reader_.position();
  if (start < position) return false;
  const size_t offset = static_cast<size_t>(start - position);
  const std::string_view text = reader_.peek(offset + kBlockBytes);
  if (text.size() <= offset) return false;
  const char* from = text.data() + offset;
  size_t size = std::min(kBlockBytes, text.size() - offset);
  // Short of the end of the file the block ends with its last whole line.
  if (text.size() - offset >= kBlockBytes) {
    const char* last = static_cast<const char*>(memrchr(from, '\n', size));
    if (last) size = static_cast<size_t>(last - from) + 1;
  }
  next_.start = start;
  next_.end = start + size;
  next_.starts_line = starts_line;
  try {
    next_.text.assign(from, from + size);
    next_.parts.resize(parts_);
  } catch (const std::bad_alloc&) {
    return false;  // no memory to read ahead: the scan reads every line itself
  }
  line_reader_ = block_reader_();
  crew_.start(parts_, [this](size_t part) {
    // Each part's list is filled apart and moved in whole: the lists' own
    // fields lie side by side, and filling them in place would have the
    // threads write to the same cache lines all the time.
    std::vector<Line> lines;
    try {
      read_part(next_, part, line_reader_, lines);
    } catch (const std::bad_alloc&) {
      lines.clear();  // the scan reads the part's lines itself
    }
    next_.parts[part].swap(lines);
  });
  pending_ = true;
  return true;
}

template <typename Columns>
const Columns* LineLookahead<Columns>::find(uint64_t position, int bytes) {
  if (crew_.threads() == 0) return nullptr;
  while (position >= current_.end) {
    if (!pending_) {
      // Nothing read ahead yet, or the scan went past it: the crew starts
      // after the line just read.
      if (ended_ || !begin_block(reader_.position(), reader_.at_line_start())) ended_ = true;
      return nullptr;
    }
    crew_.finish();
    pending_ = false;
    std::swap(current_, next_);
    part_ = line_ = 0;
    const bool ends_line = !current_.text.empty() && current_.text.back() == '\n';
    if (reader_.position() <= current_.end && !begin_block(current_.end, ends_line)) ended_ = true;
  }
  if (position < current_.start) return nullptr;
  while (part_ < current_.parts.size()) {
    const std::vector<Line>& lines = current_.parts[part_];
    while (line_ < lines.size() && lines[line_].start < position) ++line_;
    if (line_ < lines.size()) {
      const Line& line = lines[line_];
      return line.start == position && line.bytes == bytes ? &line.columns : nullptr;
    }
    ++part_;
    line_ = 0;
  }
  return nullptr;
}

template class LineLookahead<StockColumns>;
template class LineLookahead<DownloadRowColumns>;
