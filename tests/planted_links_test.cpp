// Links and FIFOs planted where zanrun writes: nothing is written through a
// symbolic link or into a file that has other hard links, and a FIFO in the
// place of an output is refused at once, never opened and waited on.  A
// file made anew replaces the link (the file it pointed at stays as it
// was); a file changed in place is refused, with a message naming it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/msp_bytes.h"
#include "tests/support/pro_bytes.h"
#include "tests/support/test_files.h"

namespace {

enum class Plant { symbolic_link, hard_link, fifo };

// What becomes of the planted name.
enum class Outcome {
  replaced,  // a regular file of its own takes the name
  kept,      // the link or FIFO stays, refused
};

struct PlantedCase {
  const char* role;
  const char* name;  // planted, relative to the run's directory
  Plant plant;
  std::vector<std::string> args;
  int status;
  Outcome outcome;
  std::string message;  // "" when none is looked for
  bool pro_files = false;
  std::string answers = "";
};

const char* plant_name(Plant plant) {
  switch (plant) {
    case Plant::symbolic_link:
      return "symbolic link";
    case Plant::hard_link:
      return "hard link";
    case Plant::fifo:
      return "FIFO";
  }
  return "";
}

const std::vector<std::string> kUpdate = {"-a", "QUOTES.PRN"};
const std::vector<std::string> kImport = {"ibm.csv"};
const std::vector<std::string> kNamedImport = {"-a", "OUT.PRN", "ibm.csv"};
const std::vector<std::string> kAppendImport = {"-A", "OUT.PRN", "ibm.csv"};
const std::vector<std::string> kAddition = {"-a", "NEWA.PRN"};
const std::vector<std::string> kExport = {"--export", "OUT.PRN"};
const std::vector<std::string> kExportCsv = {"--export-csv", "CSV"};

const char* kSymbolic = "a symbolic link, which is never written through";
const char* kHard = "a file with other hard links, which is never written";
const char* kNotRegular = "not a regular file";

std::vector<PlantedCase> planted_cases() {
  using enum Plant;
  using enum Outcome;
  return {
      {"the interchange file", "ZANASC.PRN", symbolic_link, kImport, 0, replaced, ""},
      {"the interchange file", "ZANASC.PRN", hard_link, kImport, 0, replaced, ""},
      {"the interchange file", "ZANASC.PRN", fifo, kImport, 255, kept,
       std::string("ZAN - Unable to open ZANASC.PRN: ") + kNotRegular + "\n"},
      {"the -a name", "OUT.PRN", symbolic_link, kNamedImport, 0, replaced, ""},
      {"the -a name", "OUT.PRN", hard_link, kNamedImport, 0, replaced, ""},
      {"the -a name", "OUT.PRN", fifo, kNamedImport, 255, kept,
       std::string("ZAN - Unable to open OUT.PRN: ") + kNotRegular + "\n"},
      {"the -A name", "OUT.PRN", symbolic_link, kAppendImport, 255, kept,
       std::string("ZAN - Unable to open OUT.PRN: ") + kSymbolic + "\n"},
      {"the -A name", "OUT.PRN", hard_link, kAppendImport, 255, kept,
       std::string("ZAN - Unable to open OUT.PRN: ") + kHard + "\n"},
      {"the -A name", "OUT.PRN", fifo, kAppendImport, 255, kept,
       std::string("ZAN - Unable to open OUT.PRN: ") + kNotRegular + "\n"},
      {"an existing F<n>.DOP", "D0/F2.DOP", symbolic_link, kAddition, 0, replaced, "", false,
       "NEWA CO\n1\n"},
      {"an existing F<n>.DOP", "D0/F2.DOP", hard_link, kAddition, 0, replaced, "", false,
       "NEWA CO\n1\n"},
      {"an existing F<n>.DOP", "D0/F2.DOP", fifo, kAddition, 255, kept,
       "ZAN - Unable to create D0/F2.DOP\n", false, "NEWA CO\n1\n"},
      {"a data file", "D0/F1.DAT", symbolic_link, kUpdate, 255, kept,
       std::string("ZAN - IBM skipped: D0/F1.DAT is ") + kSymbolic + "\n"},
      {"a data file", "D0/F1.DAT", hard_link, kUpdate, 255, kept,
       std::string("ZAN - IBM skipped: D0/F1.DAT is ") + kHard + "\n"},
      {"MASTER", "D0/MASTER", symbolic_link, kUpdate, 253, kept,
       std::string("ZAN - Unable to open D0/MASTER: ") + kSymbolic + "\n"},
      {"MASTER", "D0/MASTER", hard_link, kUpdate, 253, kept,
       std::string("ZAN - Unable to open D0/MASTER: ") + kHard + "\n"},
      {"a .PRO file", "P0/NEWA.PRO", symbolic_link, kAddition, 255, kept,
       std::string("ZAN - NEWA skipped: P0/NEWA.PRO is ") + kSymbolic, true},
      {"a .PRO file", "P0/NEWA.PRO", hard_link, kAddition, 255, kept,
       std::string("ZAN - NEWA skipped: P0/NEWA.PRO is ") + kHard, true},
      {"--export FILE", "OUT.PRN", symbolic_link, kExport, 0, replaced, ""},
      {"--export FILE", "OUT.PRN", hard_link, kExport, 0, replaced, ""},
      {"--export FILE", "OUT.PRN", fifo, kExport, 255, kept,
       std::string("ZANRUN - Unable to open OUT.PRN: ") + kNotRegular + "\n"},
      {"an --export-csv file", "CSV/IBM.csv", symbolic_link, kExportCsv, 0, replaced, ""},
      {"an --export-csv file", "CSV/IBM.csv", hard_link, kExportCsv, 0, replaced, ""},
      {"an --export-csv file", "CSV/IBM.csv", fifo, kExportCsv, 255, kept,
       std::string("ZANRUN - Unable to open CSV/IBM.csv: ") + kNotRegular + "\n"},
      {"zan.rpt", "zan.rpt", symbolic_link, kUpdate, 0, replaced, ""},
      {"zan.rpt", "zan.rpt", hard_link, kUpdate, 0, replaced, ""},
      {"zan.rpt", "zan.rpt", fifo, kUpdate, 0, kept,
       std::string("ZANRUN - Unable to create ZAN.RPT: ") + kNotRegular + "\n"},
      {"ZANSYM1.IX", "ZANSYM1.IX", symbolic_link, kUpdate, 255, kept,
       std::string("ZANRUN - Unable to open ZANSYM1.IX: ") + kSymbolic + "\n"},
      {"ZANSYM1.IX", "ZANSYM1.IX", hard_link, kUpdate, 255, kept,
       std::string("ZANRUN - Unable to open ZANSYM1.IX: ") + kHard + "\n"},
      {"ZANSYM1.DB", "ZANSYM1.DB", symbolic_link, kUpdate, 255, kept,
       std::string("ZANRUN - Unable to open ZANSYM1.DB: ") + kSymbolic + "\n"},
      {"ZANSYM1.DB", "ZANSYM1.DB", hard_link, kUpdate, 255, kept,
       std::string("ZANRUN - Unable to open ZANSYM1.DB: ") + kHard + "\n"},
      {"ZANSYM1.DB", "ZANSYM1.DB", fifo, kUpdate, 255, kept,
       std::string("ZANRUN - Unable to open ZANSYM1.DB: ") + kNotRegular + "\n"},
  };
}

// Text that the run writes into the file of a name it replaces.
std::string written_text(const std::string& name) {
  if (name == "D0/F2.DOP") return "\"DATE\",0,0\r\n\"HIGH\",3,0\r\n";
  if (name == "CSV/IBM.csv") return "Date,Open,High,Low,Close,Volume";
  if (name == "zan.rpt") return "\r\nIBM   ";
  return "IBM,12604";  // an interchange file or an export
}

// A .PRO file of five days, for the victim of a planted .PRO link.
std::string pro_days() {
  std::string bytes;
  for (uint16_t day = 15800; day < 15805; ++day)
    bytes += pro::record(day, {1, 2, 0.5f, 1.5f, 100, 0});
  return bytes;
}

// The run's directory: a MetaStock directory D0 holding IBM (or a .PRO
// directory P0), an interchange file for IBM, one for a new security NEWA,
// and a download capture of IBM.
void make_data_base(const TempDir& dir, bool pro_files) {
  if (pro_files) {
    ASSERT_TRUE(std::filesystem::create_directory(dir.file("P0")));
    write_file(dir.file("zan.cnf"), crlf("DATA_FORMAT 1\nASCII_OUTPUT_FORMAT 2\n"
                                         "SAVE_ASCII_OUTPUT 1\nMSP_DATA_DIR0 P0\n"));
  } else {
    ASSERT_TRUE(std::filesystem::create_directory(dir.file("D0")));
    write_file(dir.file("D0/MASTER"),
               msp::master_header(1, 1) + msp::master_record(1, "IBM", "IBM", 5, 1260401, 1260405));
    write_file(dir.file("D0/F1.DAT"), msp::data_file(msp::days_range(1260401, 5), 5));
    write_file(dir.file("zan.cnf"), crlf("DATA_FORMAT 0\nASCII_OUTPUT_FORMAT 2\n"
                                         "SAVE_ASCII_OUTPUT 1\nMSP_DATA_DIR0 D0\n"));
  }
  write_file(dir.file("QUOTES.PRN"), crlf(quote_line("IBM", 1260406, 20, 2000)));
  write_file(dir.file("NEWA.PRN"), crlf(quote_line("NEWA", 1260406, 5, 50)));
  write_file(dir.file("ibm.csv"),
             "Date,Open,High,Low,Close,Volume\r\n2026-04-06,19,21,18,20,2000\r\n");
}

// Plants the case's name: the victim (outside every directory the run is
// told of) holds what the name held, or bytes of its own.
void plant(const TempDir& dir, const PlantedCase& c, const std::string& victim) {
  const std::string name = dir.file(c.name);
  std::filesystem::create_directories(std::filesystem::path(name).parent_path());
  std::string held = path_exists(name) ? read_file(name) : "victim bytes\r\n";
  // A .PRO victim is a data file of its own, which an update would extend.
  if (c.pro_files) held = pro_days();
  std::filesystem::remove(name);
  write_file(victim, held);
  switch (c.plant) {
    case Plant::symbolic_link:
      ASSERT_EQ(symlink(victim.c_str(), name.c_str()), 0) << name;
      break;
    case Plant::hard_link:
      ASSERT_EQ(link(victim.c_str(), name.c_str()), 0) << name;
      break;
    case Plant::fifo:
      ASSERT_EQ(mkfifo(name.c_str(), 0644), 0) << name;
      break;
  }
}

TEST(PlantedLinks, NothingIsWrittenThroughALinkOrIntoAFifo) {
  for (const PlantedCase& c : planted_cases()) {
    SCOPED_TRACE(std::string(c.role) + " as a " + plant_name(c.plant));
    TempDir dir;
    TempDir elsewhere;
    make_data_base(dir, c.pro_files);
    const std::string victim = elsewhere.file("victim");
    plant(dir, c, victim);
    const std::string victim_bytes = read_file(victim);
    struct stat victim_info {};
    ASSERT_EQ(stat(victim.c_str(), &victim_info), 0);

    RunOptions options = zanrun_options(dir.path(), c.answers);
    options.timeout_seconds = 10;
    RunResult r = run_program(ZANRUN_PATH, c.args, options);
    // 137: killed after 10 seconds, waiting on a FIFO.
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.status, 137) << r.out << r.err;
    if (!c.message.empty()) {
      EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
    }

    // The file the link stood for is as it was.
    EXPECT_EQ(read_file(victim), victim_bytes);
    struct stat now {};
    ASSERT_EQ(lstat(dir.file(c.name).c_str(), &now), 0);
    if (c.outcome == Outcome::replaced) {
      EXPECT_TRUE(S_ISREG(now.st_mode));
      EXPECT_NE(now.st_ino, victim_info.st_ino);
      EXPECT_EQ(now.st_nlink, 1u);
      EXPECT_NE(read_file(dir.file(c.name)).find(written_text(c.name)), std::string::npos)
          << read_file(dir.file(c.name));
    } else if (c.plant == Plant::symbolic_link) {
      EXPECT_TRUE(S_ISLNK(now.st_mode));
    } else if (c.plant == Plant::hard_link) {
      EXPECT_EQ(now.st_ino, victim_info.st_ino);
    } else {
      EXPECT_TRUE(S_ISFIFO(now.st_mode));
    }
    // No temporary file is left beside an output.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
      EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }
}

}  // namespace
