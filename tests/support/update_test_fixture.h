// A whole update in a temporary directory for the tests of this folder:
// MetaStock directories written out byte by byte, the real data store,
// symbol index and report, and a slot buffer.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "loader/open_directories.h"
#include "loader/update/update_driver.h"
#include "loader/update/update_run.h"
#include "tests/support/msp_bytes.h"
#include "tests/support/test_files.h"

struct FixtureSecurity {
  std::string symbol;
  std::vector<msp::Day> days;
  int fields = 5;
  int file_number = 0;  // 0: next number
};

class UpdateFixture {
 public:
  explicit UpdateFixture(int slot_capacity = 1000)
      : index(console, heap, dir.path()),
        report(settings, console, dir.path()),
        reader(settings, console, nullptr) {
    settings.ASCII_OUTPUT_FORMAT = 2;
    slots.slot_buffer =
        static_cast<PriceRecord*>(heap.allocate(sizeof(PriceRecord) * slot_capacity));
    slots.slot_capacity = static_cast<int16_t>(slot_capacity);
  }
  ~UpdateFixture() {
    if (opened) {
      close_report(report, index);
      close_data_directories(directories, *ops);
    }
    if (answers) std::fclose(answers);
  }

  // A MetaStock directory named name in the temporary directory.
  std::string make_directory(const std::string& name,
                             const std::vector<FixtureSecurity>& securities) {
    const std::string path = dir.file(name);
    std::error_code error;
    std::filesystem::create_directories(path, error);
    EXPECT_FALSE(error) << path << ": " << error.message();
    int highest = 0;
    std::string master;
    for (const FixtureSecurity& s : securities) {
      int number = s.file_number ? s.file_number : highest + 1;
      if (number > highest) highest = number;
      float first = s.days.empty() ? 0 : s.days.front().date;
      float last = s.days.empty() ? 0 : s.days.back().date;
      master += msp::master_record(number, s.symbol, s.symbol + " INC", s.fields, first, last);
      write_file(path + "/F" + std::to_string(number) + ".DAT", msp::data_file(s.days, s.fields));
    }
    write_file(path + "/MASTER",
               msp::master_header(static_cast<int>(securities.size()), highest) + master);
    return path;
  }

  void set_answers(const std::string& text) {
    write_file(dir.file("answers"), text);
    answers = std::fopen(dir.file("answers").c_str(), "r");
  }

  // Opens directories 0.. from the given paths, the index and the report,
  // and verifies the index.
  void open(const std::vector<std::string>& paths) {
    for (size_t i = 0; i < paths.size(); ++i)
      set_text_setting(settings.MSP_DATA_DIR[i], 60, paths[i].c_str());
    ops = select_data_store(settings.DATA_FORMAT, console);
    ASSERT_TRUE(ops);
    open_data_directories(directories, *ops, settings, console);
    ASSERT_EQ(open_report(report, index), 0);
    opened = true;
    run = std::make_unique<UpdateRun>(settings, console, *ops, directories, index, report, slots,
                                      reader);
    run->answers = answers ? answers : stdin;
    reader.answers = run->answers;
    run->journal_directory = dir.path();
    index_verify(index, *ops, directories);
  }

  short update(const std::string& lines) {
    write_file(dir.file("QUOTES.PRN"), crlf(lines));
    return update_from_interchange(*run, dir.file("QUOTES.PRN").c_str());
  }

  std::vector<msp::Day> days_of(const std::string& directory, int file_number, int fields = 5) {
    return msp::read_days(read_file(directory + "/F" + std::to_string(file_number) + ".DAT"),
                          fields);
  }

  SymbolSummary summary_of(const char* symbol) {
    SymbolSummary summary;
    EXPECT_EQ(index_lookup(index, symbol, summary), 1) << symbol;
    return summary;
  }

  TempDir dir;
  RecordingConsole console;
  Settings settings;
  TableHeap heap;
  std::unique_ptr<DataStoreOps> ops;
  Directories directories;
  SymbolIndex index;
  SummaryReport report;
  SlotBuffer slots;
  InterchangeReader reader;
  std::unique_ptr<UpdateRun> run;
  std::FILE* answers = nullptr;
  bool opened = false;
};

// "IBM,<date>,<high>,<low>,<close>,<volume>\n" in layout 2.
inline std::string quote_line(const std::string& symbol, int date, float close, float volume) {
  char line[160];
  std::snprintf(line, sizeof line, "%s,%d,%g,%g,%g,%g\n", symbol.c_str(), date, close + 1,
                close - 1, close, volume);
  return line;
}
