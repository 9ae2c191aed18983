#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/format_text.h"

namespace {
// The reading thread hands on larger blocks: each hand-over may wake a
// thread, which costs more than reading the block.
constexpr size_t kReadAheadBlockSize = 1024 * 1024;
}  // namespace

// The reading thread of read_ahead: an inner reader of its own turns the
// file's blocks into text mode's form, and hands each block on.
struct TextReader::ReadAhead {
  struct Chunk {
    std::vector<char> text;
    bool holds_nul = false;
  };
  static constexpr size_t kReadyChunks = 4;  // blocks read ahead at most

  TextReader inner;
  std::thread producer;
  // Guards ready, done and stop. The inner reader is not covered: from the thread's start until
  // the join in close(), only the thread touches it.
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Chunk> ready;
  bool done = false;  // the inner reader reached the end
  bool stop = false;  // the reader is closed

  void produce() {
    for (;;) {
      const bool more = inner.refill();
      Chunk chunk;
      chunk.text.assign(inner.text_ + inner.text_at_, inner.text_ + inner.text_end_);
      // Marks the block as consumed, so make_room() can start again at the front of the inner
      // buffer instead of growing it.
      inner.text_at_ = inner.text_end_;
      chunk.holds_nul =
          !chunk.text.empty() && std::memchr(chunk.text.data(), '\0', chunk.text.size());
      std::unique_lock<std::mutex> lock(mutex);
      // Waits with a finished block in hand while four are queued, which bounds the memory a slow
      // consumer can cause. Without stop in the condition, close() would join a thread that never
      // wakes.
      changed.wait(lock, [&] { return stop || ready.size() < kReadyChunks; });
      if (stop) return;
      if (!chunk.text.empty()) ready.push_back(std::move(chunk));
      if (!more) done = true;
      changed.notify_all();
      if (done) return;
    }
  }
};

TextReader::TextReader() = default;

TextReader::~TextReader() {
  close();
  std::free(text_);
}

const char* file_error_text(int error) {
  if (error == kNotRegularFile) return "not a regular file";
  if (error == kSymbolicLinkFile) return "a symbolic link, which is never written through";
  if (error == kHardLinkedFile) return "a file with other hard links, which is never written";
  return std::strerror(error);
}

// O_NONBLOCK keeps the open of a named pipe from waiting for its other end. The type is checked on
// the descriptor, not the path, so the answer concerns the very file that was opened. On success
// the caller owns the descriptor, which still has O_NONBLOCK set.
int open_regular_file(const std::string& path, int flags, mode_t create_mode, struct stat* info) {
  int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, create_mode);
  if (fd < 0) return -1;
  struct stat own {};
  struct stat& status = info ? *info : own;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    const int error = S_ISDIR(status.st_mode) ? EISDIR : kNotRegularFile;
    ::close(fd);
    // Set after the close, which may change errno itself.
    errno = error;
    return -1;
  }
  return fd;
}

bool TextReader::open(const std::string& path) {
  close();
  int fd = open_regular_file(path);
  if (fd < 0) return false;
  // Reads of a regular file never block; the flag goes for the stream's sake.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file_ = fdopen(fd, "rb");
  if (!file_) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  owned_ = file_ != nullptr;
  return file_ != nullptr;
}

// The stream stays the caller's: close() lets go of it without fclose, so it must outlive its use
// here.
void TextReader::attach(std::FILE* stream) {
  close();
  file_ = stream;
  owned_ = false;
}

void TextReader::reset() {
  at_start_ = true;
  at_end_ = false;
  held_cr_ = false;
  seen_nul_ = false;
  line_start_ = true;
  text_at_ = text_end_ = 0;
  passed_ = 0;
}

// Leaves the reader as it was when a thread cannot be used. Nothing may have been read before,
// because the inner reader starts with fresh state and takes its first block for the start of the
// text.
void TextReader::read_ahead() {
  if (!file_ || ahead_ || !at_start_ || text_end_ != text_at_) return;
  // Only a regular file: a read from a pipe or a terminal may wait for
  // ever, and the program must be able to end meanwhile.
  struct stat info {};
  if (fstat(fileno(file_), &info) != 0 || !S_ISREG(info.st_mode)) return;
  auto ahead = std::make_unique<ReadAhead>();
  ahead->inner.file_ = file_;
  ahead->inner.owned_ = owned_;
  ahead->inner.block_size_ = kReadAheadBlockSize;
  try {
    ahead->producer = std::thread([reading = ahead.get()] { reading->produce(); });
  } catch (const std::system_error&) {
    // Otherwise the inner reader's destructor would close a file this reader goes on using.
    ahead->inner.file_ = nullptr;  // the file stays with this reader
    return;
  }
  owned_ = false;  // the inner reader closes the file
  ahead_ = std::move(ahead);
}

bool TextReader::take_read_ahead() {
  ReadAhead::Chunk chunk;
  {
    std::unique_lock<std::mutex> lock(ahead_->mutex);
    // done counts only once the queue is empty, so blocks queued before the end still come out
    // first.
    ahead_->changed.wait(lock, [&] { return !ahead_->ready.empty() || ahead_->done; });
    if (ahead_->ready.empty()) return false;
    chunk = std::move(ahead_->ready.front());
    ahead_->ready.pop_front();
  }
  ahead_->changed.notify_all();
  if (!make_room(chunk.text.size())) return false;
  std::memcpy(text_ + text_end_, chunk.text.data(), chunk.text.size());
  text_end_ += chunk.text.size();
  if (chunk.holds_nul) seen_nul_ = true;
  return true;
}

void TextReader::close() {
  if (ahead_) {
    {
      std::lock_guard<std::mutex> lock(ahead_->mutex);
      // Set under the lock so that the thread cannot miss it between testing its condition and
      // going to sleep. A read already under way is finished before the join returns.
      ahead_->stop = true;
    }
    ahead_->changed.notify_all();
    ahead_->producer.join();
    ahead_.reset();  // the inner reader closes the file
    file_ = nullptr;
  }
  if (file_ && owned_) std::fclose(file_);
  file_ = nullptr;
  owned_ = false;
  reset();
}

bool TextReader::make_room(size_t bytes) {
  if (text_capacity_ - text_end_ >= bytes) return true;
  size_t left = text_end_ - text_at_;
  if (left > 0 && text_at_ > 0) std::memmove(text_, text_ + text_at_, left);
  // text_at_ goes to zero in the same step, so passed_ + text_at_ keeps giving the position in the
  // converted text.
  passed_ += text_at_;
  text_at_ = 0;
  text_end_ = left;
  size_t needed = left + bytes;
  if (needed <= text_capacity_) return true;
  // Doubling keeps the moves of a growing peek in proportion to the text.
  size_t capacity = text_capacity_ * 2 > needed ? text_capacity_ * 2 : needed;
  char* grown = static_cast<char*>(std::realloc(text_, capacity));
  // A failed realloc leaves the old block in place, so the unread text is still valid.
  if (!grown) return false;
  text_ = grown;
  text_capacity_ = capacity;
  return true;
}

// Returns fewer bytes only when refill() has no more to give. The view points into the buffer,
// which a later refill may move.
std::string_view TextReader::peek(size_t bytes) {
  while (text_end_ - text_at_ < bytes && refill()) {
  }
  return {text_ + text_at_, text_end_ - text_at_};
}

bool TextReader::refill() {
  if (ahead_) return take_read_ahead();
  if (!file_ || (at_end_ && !held_cr_)) return false;
  // Room for a held CR and one block.
  if (!make_room(1 + block_size_)) return false;

  // Leaves one byte free in front of the block for the CR held from the last one, so that a CR LF
  // split between blocks is seen as a pair.
  char* raw = text_ + text_end_ + (held_cr_ ? 1 : 0);
  size_t got = at_end_ ? 0 : std::fread(raw, 1, block_size_, file_);
  if (got < block_size_) at_end_ = true;
  if (at_start_ && (got >= 3 || at_end_)) {
    at_start_ = false;
    if (got >= 3 && std::memcmp(raw, "\xEF\xBB\xBF", 3) == 0) {
      raw += 3;
      got -= 3;
    }
  }
  if (void* stop = std::memchr(raw, 0x1A, got)) {
    got = static_cast<size_t>(static_cast<char*>(stop) - raw);
    // Ctrl-Z ends the text. Setting this before the conversion lets a CR just before it come out
    // at once instead of being held.
    at_end_ = true;
  }
  // CR LF becomes LF; a CR that ends the block waits for the next one.
  // Spans without CR move as a whole.
  const char* from = held_cr_ ? raw - 1 : raw;
  if (held_cr_) *(raw - 1) = '\r';
  const char* stop = raw + got;
  // Converts in place: to never passes from, since text only shrinks. With more to follow,
  // "a\r\nb\r" becomes "a\nb" and the last CR is held.
  char* to = text_ + text_end_;
  held_cr_ = false;
  while (from < stop) {
    const void* found = std::memchr(from, '\r', static_cast<size_t>(stop - from));
    const char* cr = found ? static_cast<const char*>(found) : stop;
    size_t span = static_cast<size_t>(cr - from);
    if (to != from && span > 0) std::memmove(to, from, span);
    to += span;
    from = cr;
    if (from == stop) break;
    ++from;  // past the CR
    if (from == stop && !at_end_) {
      held_cr_ = true;
      break;
    }
    if (from < stop && *from == '\n') continue;  // the LF goes on alone
    *to++ = '\r';
  }
  size_t added = static_cast<size_t>(to - (text_ + text_end_));
  if (!seen_nul_ && added > 0 && std::memchr(text_ + text_end_, '\0', added)) seen_nul_ = true;
  text_end_ += added;
  // A block that was only a held CR adds nothing but is not the end, so callers must loop.
  return added > 0 || held_cr_;
}

// Works like fgets: at most size - 1 characters, the LF kept. With size 5, "abcdef\n" gives "abcd"
// (4, line_start_ false), then "ef\n" (3, line_start_ true). Returns -1 when no character was
// delivered.
int TextReader::read_line(char* buffer, int size) {
  if (size <= 0) return -1;
  const size_t limit = static_cast<size_t>(size - 1);
  size_t piece = 0;
  for (;;) {
    size_t avail = text_end_ - text_at_;
    size_t look = avail < limit ? avail : limit;
    const void* found = look > 0 ? std::memchr(text_ + text_at_, '\n', look) : nullptr;
    if (found) {
      piece = static_cast<size_t>(static_cast<const char*>(found) - (text_ + text_at_)) + 1;
      break;
    }
    if (avail >= limit) {
      piece = limit;
      break;
    }
    if (!refill()) {
      piece = text_end_ - text_at_;
      break;
    }
  }
  if (piece == 0) {
    buffer[0] = '\0';
    return -1;
  }
  std::memcpy(buffer, text_ + text_at_, piece);
  buffer[piece] = '\0';
  text_at_ += piece;
  line_start_ = buffer[piece - 1] == '\n';
  return static_cast<int>(piece);
}

TextWriter::~TextWriter() { abandon(); }

bool TextWriter::open(const std::string& path, const char* mode, bool synced) {
  close();
  failed_ = false;
  write_error_ = 0;
  int fd = -1;
  if (mode[0] == 'a') {
    fd = open_for_update(path, O_WRONLY | O_APPEND | O_CREAT, 0666);
  } else if (replacement_.open(path, synced)) {
    fd = ::dup(replacement_.fd());  // the stream closes its own descriptor
    if (fd < 0) {
      const int error = errno;
      replacement_.abandon();
      errno = error;
    }
  }
  if (fd < 0) return false;
  file_ = fdopen(fd, mode[0] == 'a' ? "ab" : "wb");
  if (!file_) {
    const int error = errno;
    ::close(fd);
    replacement_.abandon();
    errno = error;
    return false;
  }
  owned_ = true;
  return true;
}

void TextWriter::attach(std::FILE* stream) {
  close();
  failed_ = false;
  write_error_ = 0;
  file_ = stream;
  owned_ = false;
}

void TextWriter::write(const char* text, size_t length) {
  if (!file_) return;
  // Line ends become CR LF in a buffer, so a long text is one write.
  char converted[8192];
  size_t used = 0;
  auto flush = [&] {
    if (used > 0 && std::fwrite(converted, 1, used, file_) != used) write_failed();
    used = 0;
  };
  const char* end = text + length;
  while (text < end) {
    const void* found = std::memchr(text, '\n', static_cast<size_t>(end - text));
    const char* stop = found ? static_cast<const char*>(found) : end;
    size_t part = static_cast<size_t>(stop - text);
    while (part > 0) {
      if (used == sizeof converted) flush();
      size_t room = sizeof converted - used;
      size_t chunk = part < room ? part : room;
      std::memcpy(converted + used, text, chunk);
      used += chunk;
      text += chunk;
      part -= chunk;
    }
    if (found) {
      if (sizeof converted - used < 2) flush();
      converted[used++] = '\r';
      converted[used++] = '\n';
      ++text;
    }
  }
  flush();
}

void TextWriter::write_file_form(const char* bytes, size_t length) {
  if (!file_ || length == 0) return;
  if (std::fwrite(bytes, 1, length, file_) != length) write_failed();
}

void TextWriter::write_failed() {
  if (!failed_) write_error_ = errno;
  failed_ = true;
}

void TextWriter::print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprint(format, args);
  va_end(args);
}

void TextWriter::vprint(const char* format, va_list args) {
  format_and_write([this](std::string_view text) { write(text.data(), text.size()); }, format,
                   args);
}

bool TextWriter::close() {
  if (!file_) return !failed_;
  if (std::fflush(file_) != 0 || std::ferror(file_)) failed_ = true;
  // A write that failed before tells why; errno may have changed since.
  int error = write_error_ != 0 ? write_error_ : errno;
  if (owned_ && std::fclose(file_) != 0) {
    failed_ = true;
    error = errno;
  }
  file_ = nullptr;
  owned_ = false;
  if (replacement_.is_open()) {
    if (failed_) {
      replacement_.abandon();
    } else if (!replacement_.commit()) {
      failed_ = true;
      error = errno;
    }
  }
  errno = error;
  return !failed_;
}

void TextWriter::abandon() {
  if (file_ && owned_) std::fclose(file_);
  file_ = nullptr;
  owned_ = false;
  replacement_.abandon();
}

// An empty line gives true with an empty answer; false means the input ended before any byte. A
// last line without LF still counts.
bool read_answer_line(std::FILE* in, std::string& answer) {
  answer.clear();
  int byte;
  bool any = false;
  while ((byte = std::getc(in)) != EOF) {
    any = true;
    if (byte == '\n') break;
    answer.push_back(static_cast<char>(byte));
  }
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();
  return any;
}
