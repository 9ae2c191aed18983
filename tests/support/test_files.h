// Helpers for tests: a temporary directory that removes itself, whole-file
// reads and writes, and running a built program with arguments, standard
// input and environment, capturing what it prints and its exit status.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool path_exists(const std::string& path);

// Every file of a directory by name, with its bytes: a data base to
// compare with another, or with itself before a run.
std::map<std::string, std::string> directory_files(const std::string& directory);

// The first program called name in a directory of PATH, or "" if none.
std::string find_on_path(const std::string& name);

// "a\nb\n" with every "\n" as CR LF.
std::string crlf(const std::string& text);

// The lines of text, each without the end that closes it; a last part
// that no end closes is left out.
std::vector<std::string> lines_of(const std::string& text, const std::string& end = "\n");

// One line of an interchange file: "symbol,date,high,low,close,volume\n",
// the numbers as printf's %g gives them; the second form has high and low
// one above and one below close.
std::string quote_line(const char* symbol, int date, float high, float low, float close,
                       float volume);
std::string quote_line(const char* symbol, int date, float close, float volume);

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string directory;                                 // working directory
  std::string input;                                     // standard input
  std::vector<std::pair<std::string, std::string>> env;  // added or replaced
  std::vector<std::string> unset_env;
  int timeout_seconds = 60;
};

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options);

// zanrun's usual test run: in directory, plain output (NO_COLOR set),
// input as its standard input.
inline RunOptions zanrun_options(const std::string& directory, const std::string& input = "") {
  RunOptions options;
  options.directory = directory;
  options.input = input;
  options.env = {{"NO_COLOR", "1"}};
  return options;
}

// Little-endian helpers for building binary fixtures byte by byte.
void put_u16(std::string& bytes, size_t at, uint16_t value);
void put_u32(std::string& bytes, size_t at, uint32_t value);
uint16_t get_u16(const std::string& bytes, size_t at);
uint32_t get_u32(const std::string& bytes, size_t at);
// An IEEE single as its 32 bits, and the one stored at byte at.
uint32_t ieee_bits(float value);
float ieee_at(const std::string& bytes, size_t at);
