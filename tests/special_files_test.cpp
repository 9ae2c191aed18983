// Files that zanrun reads must be regular files: a FIFO with no writer or
// a device in the place of zan.cnf, a capture, the interchange file, the
// journal, MASTER or the symbol index is told and refused at once, never
// waited on or read without end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/msp_bytes.h"
#include "tests/support/test_files.h"

namespace {

// One row of the table: plant puts a special file in place of an ordinary one, args start the run
// so that it meets that file, and the run must end with status and print message. The test writes
// a complete, working set of files before it calls plant, so the planted file is the one thing out
// of order. Rows that name /dev/zero in args plant nothing.
struct SpecialFile {
  const char* role;
  // Makes the special file in dir (zan.cnf and D0 are there already).
  std::function<void(const std::string& dir)> plant;
  std::vector<std::string> args;
  int status;
  // Looked for as a substring of standard output and standard error joined, so text around it does
  // not matter.
  std::string message;
};

// The remove lets mkfifo succeed where the test has already written a file, such as zan.cnf or
// D0/MASTER; where there is none, it does nothing. A failed ASSERT leaves this helper only, so the
// test still goes on to its run.
void fifo(const std::string& path) {
  std::filesystem::remove(path);
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
}

// A link to the device needs no special rights, as making a device node would.
void zero(const std::string& path) {
  std::filesystem::remove(path);
  ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0) << path;
}

// Must stand above kSpecialFiles, which copies it while being initialized.
const std::vector<std::string> kUpdate = {"-a", "QUOTES.PRN"};

const SpecialFile kSpecialFiles[] = {
    {"zan.cnf as a FIFO", [](const std::string& d) { fifo(d + "/zan.cnf"); }, kUpdate, 253,
     "zan.cnf is not a regular file and was not read\n"},
    {"zan.cnf as /dev/zero", [](const std::string& d) { zero(d + "/zan.cnf"); }, kUpdate, 253,
     "zan.cnf is not a regular file and was not read\n"},
    {"a capture as a FIFO",
     [](const std::string& d) { fifo(d + "/today.cap"); },
     {"today.cap"},
     255,
     "ZAN - Unable to open TODAY.CAP: not a regular file\n"},
    {"a capture as /dev/zero",
     [](const std::string&) {},
     {"/dev/zero"},
     255,
     "ZAN - Unable to open /DEV/ZERO: not a regular file\n"},
    {"the interchange file as a FIFO",
     [](const std::string& d) { fifo(d + "/ZANASC.PRN"); },
     {},
     255,
     "ZANRUN - Unable to open ZANASC.PRN: not a regular file\n"},
    {"the interchange file as /dev/zero",
     [](const std::string&) {},
     {"-a", "/dev/zero"},
     255,
     "ZANRUN - Unable to open /dev/zero: not a regular file\n"},
    {"the journal as a FIFO", [](const std::string& d) { fifo(d + "/ZANUPD.JNL"); }, kUpdate, 255,
     "ZANRUN - ZANUPD.JNL is damaged\n"},
    {"the journal as /dev/zero", [](const std::string& d) { zero(d + "/ZANUPD.JNL"); }, kUpdate,
     255, "ZANRUN - ZANUPD.JNL is damaged\n"},
    {"MASTER as a FIFO", [](const std::string& d) { fifo(d + "/D0/MASTER"); }, kUpdate, 253,
     "ZANRUN - No MSP MASTER file found in (D0)."},
    {"the symbol index as a FIFO", [](const std::string& d) { fifo(d + "/ZANSYM1.IX"); }, kUpdate,
     255, "ZANRUN - Unable to open ZANSYM1.IX: not a regular file\n"},
};

TEST(SpecialFiles, AreRefusedAtOnceInEveryRole) {
  for (const SpecialFile& c : kSpecialFiles) {
    SCOPED_TRACE(c.role);
    TempDir dir;
    ASSERT_TRUE(std::filesystem::create_directory(dir.file("D0")));
    write_file(dir.file("D0/MASTER"),
               msp::master_header(1, 1) + msp::master_record(1, "IBM", "IBM", 5, 1260401, 1260405));
    // Five days, 1260401 to 1260405. The quote in QUOTES.PRN is for 1260406, so an update that
    // went through would add a sixth day and change these bytes.
    write_file(dir.file("D0/F1.DAT"), msp::data_file(msp::days_range(1260401, 5), 5));
    const std::string f1 = read_file(dir.file("D0/F1.DAT"));
    write_file(
        dir.file("zan.cnf"),
        crlf("DATA_FORMAT 0\nASCII_OUTPUT_FORMAT 2\nSAVE_ASCII_OUTPUT 1\nMSP_DATA_DIR0 D0\n"));
    write_file(dir.file("QUOTES.PRN"), crlf(quote_line("IBM", 1260406, 20, 2000)));
    // Comes after all the ordinary files, since a later write_file to the same path would open the
    // FIFO or device itself.
    c.plant(dir.path());
    RunOptions options = zanrun_options(dir.path());
    // Opening a FIFO for reading blocks until a writer comes, and /dev/zero has no end, so the
    // limit turns a hang into a failed row.
    options.timeout_seconds = 10;
    RunResult r = run_program(ZANRUN_PATH, c.args, options);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;  // 137: killed after 10 seconds
    EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
    EXPECT_EQ(read_file(dir.file("D0/F1.DAT")), f1);
  }
}

}  // namespace
