// Times the whole import (scan, parse, sort, interchange file) of a capture
// of each of the Dow Jones, GEnie, CompuServe and Prodigy market services,
// and prints quote lines per second.  Run: build/services_bench [lines]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "loader/capture/capture.h"

namespace {

// The letters are the index in base 26, least significant first, and the number after them counts
// the times all three have gone round: 0 gives AAA0, 1 BAA0, 26 ABA0 and 17576 AAA1. Names repeat
// after 1,757,600.
std::string symbol_name(long index) {
  char name[8];
  std::snprintf(name, sizeof name, "%c%c%c%ld", static_cast<char>('A' + index % 26),
                static_cast<char>('A' + index / 26 % 26), static_cast<char>('A' + index / 676 % 26),
                index / 17576 % 100);
  return name;
}

// A line of texts each ending just before its column.
std::string right_aligned(std::initializer_list<std::pair<int, std::string>> fields) {
  // Fields must come in ascending column order: {20, "98 1/4"} has 6 characters, so the line is
  // padded to 14 and the text fills 14 to 19. A text longer than its end column gives a negative
  // start, on which replace throws.
  std::string line;
  for (auto& [end, text] : fields) {
    int start = end - static_cast<int>(text.size());
    if (static_cast<int>(line.size()) < start) line.resize(start, ' ');
    line.replace(start, text.size(), text);
  }
  return line + "\r\n";
}

// Months of 28 days keep every date valid: day 0 is 01/01/92 and day 249 is 09/26/92. Dates repeat
// only after 336 days, so a block of 250 quotes has no date twice.
std::string date_text(long day) {
  char text[16];
  std::snprintf(text, sizeof text, "%02ld/%02ld/92", 1 + day / 28 % 12, 1 + day % 28);
  return text;
}

// Each writer appends one quote's worth of capture (or a screen) and says
// how many quote lines it wrote.
using Writer = std::function<int(std::string&, long)>;

// The preamble goes once at the head of the capture; write is then called until enough quote lines
// are counted.
struct Service {
  const char* name;
  std::string preamble;
  Writer write;
};

// The long passed to a writer is the number of quote lines written so far, not the number of the
// call, so a writer that returns 20 sees 0, 20, 40.
std::vector<Service> services() {
  return {
      {"//HQ", "",
       [](std::string& out, long i) {
         // A new symbol with its heading starts every 250 quotes, and its dates start over at
         // 01/01/92.
         if (i % 250 == 0)
           out += "STOCK " + symbol_name(i / 250) +
                  "\r\n  DATE        HIGH        LOW        CLOSE      VOLUME\r\n";
         out += right_aligned({{8, date_text(i % 250)},
                               {20, "98 1/4"},
                               {31, "97"},
                               {42, "98"},
                               {54, std::to_string(1000 + i % 7000)}});
         return 1;
       }},
      {"//TRADELINE", "                            TRADELINE (R)\r\n",
       [](std::string& out, long i) {
         if (i % 250 == 0) out += "Issue:  " + symbol_name(i / 250) + "\r\n";
         out += date_text(i % 250) + "  " + std::to_string(1000 + i % 7000);
         // Date and two blanks take 10 characters and the volume four, so 14 blanks bring the
         // prices to column 28.
         out.append(28 - (10 + std::to_string(1000 + i % 7000).size()), ' ');
         out += "98.25 97 98\r\n";
         return 1;
       }},
      {"GEnie closing", "",
       [](std::string& out, long i) {
         std::string header = "Tick  Description               TP C Date  ";
         header.resize(45, ' ');
         out += header + "H Volume\r\n";
         std::string line = symbol_name(i) + " SOME COMPANY";
         line.resize(37, ' ');
         out += line + "04/09  98.25  97  98  12345\r\n" + line + "04/10  99  97.5  98.5  2000\r\n";
         return 2;
       }},
      {"GEnie Quotes", "Welcome to GEnie Quotes\r\n",
       [](std::string& out, long i) {
         if (i % 250 == 0) {
           out += "CUSIP      TICKER  ISSUER                 ISSUE DESCRIPTION\r\n";
           out += "000000000  " + symbol_name(i / 250) + "    SOME COMPANY\r\n";
         }
         char line[64];
         // The day is not taken modulo 250 here: the second security starts at 920927 and passes
         // from 921228 to 920101 partway through.
         std::snprintf(line, sizeof line, "92%02ld%02ld, %ld, 98.25, 97, 98\r\n", 1 + i / 28 % 12,
                       1 + i % 28, 1000 + i % 7000);
         out += line;
         return 1;
       }},
      {"QQUOTE", "",
       [](std::string& out, long i) {
         out += "Quick Quote QQUOTE\r\nIssue: ";
         for (long k = 0; k < 20; ++k) out += (k ? "," : "") + symbol_name(i + k);
         out +=
             "\r\nName                       Volume    Hi/Ask   Low/Bid     Last  Change "
             "Update\r\n";
         for (long k = 0; k < 20; ++k) {
           std::string line = right_aligned({{18, "SOME COMPANY INC"},
                                             {33, std::to_string(1000 + k)},
                                             {43, "98.25"},
                                             {53, "97"},
                                             {62, "98"},
                                             {70, "+1"}});
           // Drops the CR LF that right_aligned added, so that the update date can end the line.
           line.resize(line.size() - 2);
           out += line + " 4/9\r\n";
         }
         return 20;
       }},
      {"CIM", " Ticker   Volume      High       Low      Last     Change    Update\r\n",
       [](std::string& out, long i) {
         std::string line = " " + symbol_name(i);
         line.resize(9, ' ');
         line += " 12345      98.25      97         98        +1";
         line.resize(61, ' ');
         out += line + " 4/09\r\n";
         return 1;
       }},
      {"Prodigy market", "",
       [](std::string& out, long i) {
         char banner[96];
         std::snprintf(banner, sizeof banner,
                       "PRODIGY (R) interactive personal service %ld/%ld/92 4:35 PM\r\n",
                       1 + i / 28 % 12, 1 + i % 28);
         out += banner;
         out +=
             "NYSE\r\n  NYSE Comp   229.14\r\n  NYSE Volume  170.2\r\n  Up Vol  85.3  New Highs  "
             "45\r\n"
             "  Dn Vol  60.1  New Lows  20\r\nAdvance/Decline\r\n  900\r\n  700\r\nCopyright\r\n";
         // The eight figures are the index, the volume, up and down volume, new highs and lows,
         // and the two numbers under Advance/Decline.
         return 8;
       }},
  };
}

}  // namespace

int main(int argc, char** argv) {
  long lines = argc > 1 ? std::atol(argv[1]) : 500000;
  // Set before the first import, replacing any value from the environment.
  setenv("ZAN_FREE_MEMORY", "400000000", 1);
  std::string dir = (std::filesystem::temp_directory_path() / "zan_services_bench_XXXXXX").string();
  // mkdtemp writes the real name over the X's in dir, which the paths below are built from.
  if (!mkdtemp(dir.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  for (const Service& service : services()) {
    std::string capture = service.preamble;
    long written = 0;
    // Whole screens are written, so the count may pass the request: 30 lines of QQUOTE become 40.
    for (long i = 0; written < lines; ++i) written += service.write(capture, written);
    std::string capture_path = dir + "/capture";
    std::FILE* file = std::fopen(capture_path.c_str(), "wb");
    if (!file || std::fwrite(capture.data(), 1, capture.size(), file) != capture.size()) {
      std::perror("capture");
      return 1;
    }
    // Closed before the timing starts, as stdio may still hold the end of the capture in its
    // buffer.
    std::fclose(file);

    const std::string interchange = dir + "/OUT.PRN";
    const ImportTiming timing = time_import(capture_path, interchange);
    const double seconds = timing.seconds;
    const short result = timing.result;
    long kept = 0;
    if (std::FILE* out = std::fopen(interchange.c_str(), "rb")) {
      // Counts the line ends of the interchange file; kept stays 0 if it cannot be opened.
      for (int ch; (ch = std::fgetc(out)) != EOF;) kept += ch == '\n';
      std::fclose(out);
    }
    // The rate is over the quote lines generated, not those kept.
    std::printf("%-15s %8ld quote lines, %6.1f MB: %.3f s, %9.0f lines/s, %ld written%s\n",
                service.name, written, static_cast<double>(capture.size()) / 1e6, seconds,
                static_cast<double>(written) / seconds, kept, result ? " (import failed)" : "");
  }
  std::filesystem::remove_all(dir);
  return 0;
}
