// Runs the update over arbitrary bytes: as an interchange file merged into
// a small MetaStock directory (the first byte chooses the layout and the
// verify setting), or as a left-over update journal that the next run
// completes or sets aside.  Damaged input gives messages, never a crash or a hang, and
// nothing is written outside the scratch directory.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "index/symbol_index.h"
#include "io/data_store.h"
#include "io/metastock/metastock_data_format.h"
#include "loader/interchange/interchange_reader.h"
#include "loader/open_directories.h"
#include "loader/report/summary_report.h"
#include "loader/slots.h"
#include "loader/update/update_driver.h"
#include "loader/update/update_journal.h"
#include "loader/update/update_run.h"
#include "platform/memory_budget.h"

namespace {

constexpr int kLayouts[] = {0, 1, 2, 3, 7, 8, 9, 99};
constexpr const char* kFiles[] = {
    "/D0/MASTER", "/D0/F1.DAT",     "/D0/F1.DOP",     "/D0/F2.DAT",
    "/D0/F2.DOP", "/QUOTES.PRN",    "/ZANSYM1.IX",    "/ZANSYM1.DB",
    "/zan.rpt",   "/ZANUPD.JNL",    "/ZANUPD.TMP",    "/ZANUPD.BAD",
    "/answers",   "/D0/ZANUPD.JNL", "/D0/ZANUPD.TMP", "/D0/ZANUPD.BAD"};

// Stores the lowest byte first and does not grow the string, so at + width must lie within it. The
// value 6 at width 2 becomes the bytes 06 00.
void put(std::string& bytes, size_t at, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// Turns an IEEE single into Microsoft Binary Format: the exponent, raised by 2, moves to the top
// byte and the sign to bit 23, while the fraction stays. 10.0f is 0x41200000 with exponent 0x82,
// which gives 0x84200000. Either zero gives 0. An exponent field of 254 or more would overflow the
// byte, far above the values written here.
uint32_t mbf(float value) {
  uint32_t ieee;
  std::memcpy(&ieee, &value, 4);
  if ((ieee & 0x7fffffffu) == 0) return 0;
  return (((ieee >> 23) & 0xff) + 2) << 24 | (ieee >> 31) << 23 | (ieee & 0x7fffff);
}

// Overload for strings beside the shared write_bytes. It aborts when the file cannot be made,
// since a missing fixture would make the run meaningless.
void write_bytes(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

struct Scratch {
  std::string directory;
  Scratch() {
    char pattern[] = "/tmp/zanfuzz_update.XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    directory = pattern;
    if (mkdir((directory + "/D0").c_str(), 0755) != 0) std::abort();
  }
  // Works from the inside out, because rmdir refuses a directory that still holds something.
  ~Scratch() {
    for (const char* name : kFiles) std::remove((directory + name).c_str());
    rmdir((directory + "/D0").c_str());
    rmdir(directory.c_str());
  }
  // One security IBM with five days, no index.
  void reset() const {
    // Index, journal and report of the previous input would otherwise steer this one, and a
    // failing input could not be repeated on its own.
    for (const char* name : kFiles) std::remove((directory + name).c_str());
    // Two records of 53 bytes: the header, then the one security, whose fields are written at 53
    // plus their offset.
    std::string master(106, '\0');
    put(master, 0, 1, 2);
    put(master, 2, 1, 2);
    master[53] = 1;
    // A record length of 20 and 5 fields have to agree with the rows of F1.DAT below, five values
    // of 4 bytes each.
    master[53 + 3] = 20;
    master[53 + 4] = 5;
    std::memcpy(&master[53 + 7], "IBM             ", 16);
    // First and last date match the first and last row of F1.DAT, 1260401 + 0 and 1260401 + 4.
    put(master, 53 + 25, mbf(1260401), 4);
    put(master, 53 + 29, mbf(1260405), 4);
    master[53 + 33] = 'D';
    std::memcpy(&master[53 + 36], "IBM     ", 8);
    write_bytes(directory + "/D0/MASTER", master);
    // Six records of 20 bytes: one for the header and five days. Day i starts at 20 * (i + 1), so
    // the last value of the last day fills bytes 116 to 119, the end of the string.
    std::string data(120, '\0');
    put(data, 2, 6, 2);
    for (int i = 0; i < 5; ++i) {
      const float fields[5] = {static_cast<float>(1260401 + i), 11, 9, 10, 1000};
      for (int k = 0; k < 5; ++k) put(data, 20 * (i + 1) + 4 * k, mbf(fields[k]), 4);
    }
    write_bytes(directory + "/D0/F1.DAT", data);
    // An empty file, so a read for an answer meets the end of the file at once and does not wait
    // for a terminal.
    write_bytes(directory + "/answers", "");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  if (size < 1) return 0;
  scratch.reset();
  const uint8_t choice = data[0];
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool as_journal = choice & 0x80;
  // A journal mostly with a checksum that holds, so that what it says is
  // checked against the files; now and then as the bytes come.  In the
  // data directory, or where earlier builds kept it.
  if (as_journal)
    write_bytes(scratch.directory + ((choice & 2) ? "/D0/ZANUPD.JNL" : "/ZANUPD.JNL"),
                (choice & 1) ? body : seal_journal(body));
  else
    write_bytes(scratch.directory + "/QUOTES.PRN", body);

  DiscardConsole console;
  Settings settings;
  settings.ASCII_OUTPUT_FORMAT = static_cast<short>(kLayouts[choice & 7]);
  settings.VERIFY_MSP_FILES = static_cast<short>((choice >> 3) & 3);
  settings.SKIP_MISSING_SYMBOLS = (choice & 0x20) ? 1 : 0;
  set_text_setting(settings.MSP_DATA_DIR[0], kDirectorySlotSize,
                   (scratch.directory + "/D0").c_str());
  TableHeap heap;
  auto ops = kMetaStockDataFormat.make_store(console);
  Directories directories;
  open_data_directories(directories, *ops, settings, console);
  if (directories.directory_count == 0) return 0;
  SymbolIndex index(console, heap, scratch.directory);
  SummaryReport report(settings, console, scratch.directory);
  if (open_report(report, index) == 0) {
    SlotBuffer slots;
    slots.slot_capacity = kMaxSlotCapacity;
    slots.slot_buffer =
        static_cast<PriceRecord*>(heap.allocate(sizeof(PriceRecord) * kMaxSlotCapacity));
    std::FILE* answers = std::fopen((scratch.directory + "/answers").c_str(), "r");
    InterchangeReader reader(settings, console, answers);
    UpdateRun run(settings, console, *ops, directories, index, report, slots, reader);
    run.answers = answers;
    run.divide_volume = choice & 0x40;
    run.journal_directory = scratch.directory;
    if (replay_update_journal(run)) {
      index_verify(index, *ops, directories);
      if (!as_journal) update_from_interchange(run, (scratch.directory + "/QUOTES.PRN").c_str());
    }
    if (answers) std::fclose(answers);
    heap.release(slots.slot_buffer);
  }
  close_report(report, index);
  close_data_directories(directories, *ops);
  return 0;
}
