#include "loader/update/new_security.h"

#include <cstring>
#include <string>

#include "interchange/layouts.h"
#include "loader/text/number_text.h"
#include "platform/text_file.h"

namespace {

constexpr size_t kNameLength = 15;

// Clears the whole field first and copies at most size - 1 characters, so the text always ends in
// a null; size must be at least 1.
void copy_text(char* target, size_t size, const char* text) {
  std::memset(target, 0, size);
  std::strncpy(target, text, size - 1);
}

}  // namespace

int layout_field_count(const Settings& settings) {
  return layout_record_fields(settings.ASCII_OUTPUT_FORMAT);
}

int fill_new_security(UpdateRun& run, const char* symbol, const char* name,
                      const PriceRecord& first) {
  SecurityRecord& security = run.current_security;
  // Starts from an empty record, so nothing of the previous security remains in the fields not set
  // below.
  security = SecurityRecord{};
  copy_text(security.symbol, sizeof security.symbol, symbol);
  copy_text(security.name, sizeof security.name, name);
  security.period = 'D';
  security.master_flag = ' ';
  security.field_count = static_cast<uint8_t>(layout_field_count(run.settings));
  security.first_date = first.date;
  security.last_date = first.date;
  return 0;
}

int ask_new_security(UpdateRun& run, const char* symbol, const PriceRecord& first) {
  Console& console = run.console;
  // -1 means no directory chosen; the loop and the return value both depend on it.
  run.new_security_directory = -1;
  if (run.ops.keeps_security_names()) {
    console.save_screen();
    console.clear_screen();
    console.move_cursor(1, 1);
    console.print("The symbol '%s' was not found in the MSP data base\r\n", symbol);
    console.print("Enter the Full Name for the symbol (or CR to skip it)\r\n");
    console.flush();
    std::string name;
    if (read_answer_line(run.answers, name) && !name.empty()) {
      while (run.new_security_directory == -1) {
        console.print("Which MSP directory to you want to put it in? (1-%d)? ",
                      run.directories.directory_count);
        console.flush();
        std::string answer;
        bool answered = read_answer_line(run.answers, answer);
        console.end_line();
        if (!answered) break;  // no more answers: skip it
        // A whole number at the start of the answer (blanks and a sign allowed).
        const char* text = answer.c_str();
        long number = 0;
        // Any other answer leaves -1 in place and the question is repeated. Directories are shown
        // from 1 but stored from 0, so answer 2 becomes 1.
        if (scan_long(text, text + answer.size(), number) && number >= 1 &&
            number <= run.directories.directory_count)
          run.new_security_directory = static_cast<int16_t>(number - 1);
      }
      if (run.new_security_directory != -1) {
        if (name.size() > kNameLength) name.resize(kNameLength);
        fill_new_security(run, symbol, name.c_str(), first);
      }
    }
    console.restore_screen();
  } else {
    fill_new_security(run, symbol, symbol, first);
    run.new_security_directory = 0;
  }
  return run.new_security_directory != -1 ? 1 : 0;
}
