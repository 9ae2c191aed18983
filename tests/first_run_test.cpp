// The first hour of a new user, end to end: help and version, a data base
// made in one command, a run's output read as lines, key waits only on a
// terminal, a .PRO run over a MetaStock directory, and memory taken as the
// quote table fills.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/msp_bytes.h"
#include "tests/support/sanitizer.h"
#include "tests/support/test_files.h"
#include "tests/support/tmux_session.h"

namespace {

// A Prodigy quote screen of count stock lines, symbols AAA, AAB, ...
std::string prodigy_capture(int count) {
  std::string text =
      "PRODIGY (R) interactive personal service 4/10/92 4:35 PM\n\n"
      "Quote Track: your stocks\n\n"
      "Stock        Last/    Change     Open       High        Low        Volume\n";
  for (int i = 0; i < count; ++i) {
    std::string symbol = "AA";
    // The third letter wraps after Z, so up to 26 lines carry distinct symbols; a count of 27
    // would bring AAA again.
    symbol += static_cast<char>('A' + i % 26);
    text += symbol + "             98       +1/2     97 1/2     98 1/4         97      1234500\n";
  }
  // The conversion runs over the finished text, so banner, headings and closing prompt get the
  // same line ends. The closing prompt must not pass for a quote: a capture of 10 lines has to
  // give exactly 10 written quotes further down.
  return crlf(text + "\nPress NEXT to see more quotes\n");
}

// Names and contents in one string, so that a changed byte shows as well as an added or removed
// file. The iterator's order is unspecified, so the result serves to compare a directory with
// itself before and after a run, not with a fixed text.
std::string listing(const std::string& directory) {
  std::string names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names += entry.path().filename().string() + "=" + read_file(entry.path().string()) + ";";
  return names;
}

TEST(FirstRun, HelpAndVersionPrintAndEndWithZero) {
  TempDir dir;
  RunOptions options;
  options.directory = dir.path();
  // With NO_COLOR out of the environment, the search for escape characters below tests what the
  // program does for a pipe, not an effect of that variable.
  options.unset_env = {"NO_COLOR"};
  RunResult version = run_program(ZANRUN_PATH, {"--version"}, options);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "zanrun (Quorvane) 5.3\n");
  RunResult zan_version = run_program(ZAN_PATH, {"--version"}, options);
  EXPECT_EQ(zan_version.status, 0);
  EXPECT_EQ(zan_version.out, "zan (Quorvane) 5.3\n");

  // The usage screen as lines, no screen clearing and no wait for a key
  // (standard input is a pipe with nothing in it, and the run still ends).
  RunResult help = run_program(ZANRUN_PATH, {"--help"}, options);
  EXPECT_EQ(help.status, 0);
  std::vector<std::string> lines = lines_of(help.out);
  // This has to stop the test on failure: lines[16] below would read past the end of a shorter
  // vector.
  ASSERT_EQ(lines.size(), 17u) << help.out;
  EXPECT_EQ(lines[0], "  Quorvane (ZANRUN)  Version 5.03 - Apr 09 1992");
  EXPECT_EQ(lines[16], "        and create an ASCII output file to use in a spreadsheet");
  EXPECT_EQ(help.out.find('\033'), std::string::npos);
  EXPECT_EQ(help.out.find('\r'), std::string::npos);

  RunResult zan_help = run_program(ZAN_PATH, {"--help"}, options);
  EXPECT_EQ(zan_help.status, 0);
  // rfind with position 0 can match only at the very start, so this is a prefix test; the same
  // idiom serves for report lines further down.
  EXPECT_EQ(zan_help.out.rfind("Usage: zan [-r]\n", 0), 0u) << zan_help.out;
  EXPECT_NE(zan_help.out.find("--version"), std::string::npos);
  // Asking zan for help must not leave a configuration file in the working directory.
  EXPECT_FALSE(path_exists(dir.file("zan.cnf")));
}

TEST(FirstRun, InitMakesAnEmptyDataBaseThatGrows) {
  TempDir dir;
  RunResult made = run_program(ZANRUN_PATH, {"--init", "DATA"}, zanrun_options(dir.path()));
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  EXPECT_NE(made.out.find("DATA"), std::string::npos);
  // MASTER: a header of no record; EMASTER: its 192-byte header, counts 0.
  EXPECT_EQ(read_file(dir.file("DATA/MASTER")), std::string(53, '\0'));
  EXPECT_EQ(read_file(dir.file("DATA/EMASTER")), std::string(192, '\0'));
  // Exactly two entries: a data file or a leftover temporary file beside the two indexes would
  // make the distance 3.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("DATA")),
                          std::filesystem::directory_iterator()),
            2);

  // An update adds its securities to both, in step.
  write_file(dir.file("zan.cnf"), crlf("DATA_FORMAT 0\nMSP_DATA_DIR0 DATA\n"));
  write_file(dir.file("today.cap"), prodigy_capture(2));
  // Standard input answers two questions for each of the two new symbols: the full name, then the
  // number of the directory. AAA takes First and 1, AAB takes Second and 1.
  RunResult run =
      run_program(ZANRUN_PATH, {"today.cap"}, zanrun_options(dir.path(), "First\n1\nSecond\n1\n"));
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string master = read_file(dir.file("DATA/MASTER"));
  const std::string emaster = read_file(dir.file("DATA/EMASTER"));
  // One header and two records of the same length: 53 * 3 = 159 bytes here, 192 * 3 = 576 in
  // EMASTER. Asserted first, since the fixed offsets below need those bytes to be there.
  ASSERT_EQ(master.size(), 53u * 3);
  ASSERT_EQ(emaster.size(), 192u * 3);
  EXPECT_EQ(get_u16(master, 0), 2);
  EXPECT_EQ(get_u16(emaster, 0), 2);
  EXPECT_EQ(get_u16(emaster, 2), 2);
  // The header is as long as a record, so the first security starts at 192 and its symbol 11 bytes
  // further, at 203; the second symbol is at 2 * 192 + 11 = 395.
  EXPECT_EQ(emaster.substr(192 + 11, 3), "AAA");
  EXPECT_EQ(emaster.substr(2 * 192 + 11, 3), "AAB");
}

TEST(FirstRun, InitRefusesADirectoryThatHoldsADataBase) {
  // Index names and numbered data files in upper, lower and mixed case: one of them alone is
  // enough for a refusal. A new directory for each name keeps one case from answering for another.
  for (const char* name : {"MASTER", "Emaster", "XMASTER", "F1.DAT", "f12.mwd", "F300.MWD"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    std::filesystem::create_directory(dir.file("DATA"));
    write_file(dir.file("DATA/" + std::string(name)), "x");
    write_file(dir.file("DATA/notes.txt"), "mine");
    const std::string before = listing(dir.file("DATA"));
    RunResult r = run_program(ZANRUN_PATH, {"--init", "DATA"}, zanrun_options(dir.path()));
    EXPECT_EQ(r.status, 255);
    // The message must spell the file as it is on the disk, f12.mwd in lower case for instance.
    EXPECT_NE(r.err.find(name), std::string::npos) << r.err;
    EXPECT_EQ(listing(dir.file("DATA")), before);
  }
  TempDir dir;
  // A missing parent is not made on the way: a/b is refused and a does not appear.
  RunResult no_parent = run_program(ZANRUN_PATH, {"--init", "a/b"}, zanrun_options(dir.path()));
  EXPECT_EQ(no_parent.status, 255);
  EXPECT_FALSE(path_exists(dir.file("a")));
  RunResult no_name = run_program(ZANRUN_PATH, {"--init"}, zanrun_options(dir.path()));
  EXPECT_EQ(no_name.status, 255);
  // A directory of other files is taken.
  std::filesystem::create_directory(dir.file("OLD"));
  // The name starts like a data file but has another extension, so it must not count as part of a
  // data base.
  write_file(dir.file("OLD/F1.TXT"), "x");
  EXPECT_EQ(run_program(ZANRUN_PATH, {"--init", "OLD"}, zanrun_options(dir.path())).status, 0);
}

// Output to a file: one screen row a line, prompts and report lines each
// on their own, no carriage return anywhere.
TEST(FirstRun, OutputToAFileIsTheScreenLines) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("DATA"));
  write_file(dir.file("DATA/MASTER"), msp::master_header(0, 0));
  write_file(dir.file("zan.cnf"), crlf("DATA_FORMAT 0\nMSP_DATA_DIR0 DATA\n"));
  write_file(dir.file("today.cap"), prodigy_capture(2));
  for (const char* no_color : {"1", ""}) {
    SCOPED_TRACE(no_color);
    // The answers in order: a name for AAA, the directory x that is refused, directory 1, and an
    // empty line that skips AAB. Leaving one out would shift the later answers to the wrong
    // questions.
    RunOptions options = zanrun_options(dir.path(), "First Co\nx\n1\n\n");
    // The comma puts both assignments under the if. clear() drops whatever zanrun_options added to
    // the environment, and the unset list then keeps an inherited NO_COLOR out.
    if (!*no_color) options.env.clear(), options.unset_env = {"NO_COLOR"};
    // The first pass registers First Co for AAA. Without an empty MASTER again, the second pass
    // would know the symbol and not ask for it.
    std::filesystem::remove(dir.file("DATA/MASTER"));
    write_file(dir.file("DATA/MASTER"), msp::master_header(0, 0));
    RunResult r = run_program(ZANRUN_PATH, {"today.cap"}, options);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
    EXPECT_EQ(r.out.find('\033'), std::string::npos);
    std::vector<std::string> lines = lines_of(r.out);
    // Whole lines are compared, so a prompt that shares its line with other text is not found. The
    // result is then -1, which the ASSERT_GE checks catch before it serves as an index.
    auto index_of = [&](const std::string& text) {
      for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == text) return static_cast<long>(i);
      return -1L;
    };
    const std::string question = "Which MSP directory to you want to put it in? (1-1)? ";
    long asked = index_of("The symbol 'AAA' was not found in the MSP data base");
    ASSERT_GE(asked, 0) << r.out;
    EXPECT_EQ(lines[asked + 1], "Enter the Full Name for the symbol (or CR to skip it)");
    // "x" is no directory: the question comes again, each on its own line.
    EXPECT_EQ(lines[asked + 2], question);
    EXPECT_EQ(lines[asked + 3], question);
    EXPECT_EQ(lines[asked + 4], "RE-SCAN in progress High and Low for AAA");
    // The heading is 71 characters and nine blanks, a full row of 80: the trailing blanks of the
    // screen row are kept in the output, and the exact comparison needs them.
    long heading =
        index_of("COMPANY          SYMBOL    PRICE  CHANGE VOLUME   %VOL   %PRICE  QUOTES" +
                 std::string(9, ' '));
    ASSERT_GE(heading, 0) << r.out;
    EXPECT_EQ(lines[heading + 1].rfind("---------------- --------", 0), 0u);
    EXPECT_EQ(lines[heading + 2].rfind("First Co         AAA", 0), 0u) << lines[heading + 2];
    // AAA's heading, rule and row take three lines, so heading + 3 is the first line after them: a
    // security's report is out before the next one is asked for.
    EXPECT_GE(index_of("The symbol 'AAB' was not found in the MSP data base"), heading + 3);
    EXPECT_EQ(lines.back().rfind("ZANRUN - finished in ", 0), 0u) << lines.back();
  }
}

TEST(FirstRun, ProDataBaseOverAMetaStockDirectoryIsWarnedOnce) {
  // The pass without MASTER is the counterpart: the same configuration and quotes must give no
  // warning when the directory holds no MetaStock index.
  for (bool master : {true, false}) {
    SCOPED_TRACE(master);
    TempDir dir;
    std::filesystem::create_directory(dir.file("PRO"));
    if (master) write_file(dir.file("PRO/MASTER"), msp::master_header(0, 0));
    write_file(dir.file("zan.cnf"),
               crlf("DATA_FORMAT 1\nASCII_OUTPUT_FORMAT 2\nMSP_DATA_DIR0 PRO\n"));
    write_file(dir.file("QUOTES.PRN"), crlf("IBM,920410,98,97,98,12345\nGM,920410,39,38,39,500\n"));
    RunResult r = run_program(ZANRUN_PATH, {"-a", "QUOTES.PRN"}, zanrun_options(dir.path()));
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string warning =
        "ZANRUN - warning: PRO holds a MetaStock data base (MASTER), but DATA_FORMAT 1 writes .PRO "
        "files into it\n";
    size_t at = r.out.find(warning);
    if (master) {
      ASSERT_NE(at, std::string::npos) << r.out;
      // Searching on from at + 1 would find a second copy. The quote file names two securities, so
      // a warning given per security would show here.
      EXPECT_EQ(r.out.find(warning, at + 1), std::string::npos);
      EXPECT_LT(at, r.out.find("Processing quote file"));
    } else {
      EXPECT_EQ(at, std::string::npos) << r.out;
    }
    // The update goes on in both passes: the message warns but does not stop the .PRO files from
    // being written.
    EXPECT_TRUE(path_exists(dir.file("PRO/IBM.PRO")));
  }
}

// A capture of 10 quotes under a 2 GB address-space limit, and under
// small budgets; a budget that is no number is refused and the system's
// figure taken.
TEST(FirstRun, TenQuotesImportUnderTightMemory) {
  struct Case {
    const char* limit_kib;    // ulimit -v, or nullptr
    const char* free_memory;  // ZAN_FREE_MEMORY, or nullptr
    int status;
    const char* expected;
  };
  // clang-format off
  const Case cases[] = {
      {"2000000", nullptr, 0, "ZAN - writing quotes to ZANASC.PRN...10 written"},
      {"2000000", "1000000000000", 0, "ZAN - writing quotes to ZANASC.PRN...10 written"},
      {nullptr, "660", 0, "ZAN - memory available for 18 quotes"},  // 20 records, 90 %
      {nullptr, "627", 255, "ZAN - Too many quotes (9)"},
      {nullptr, "-1", 0, "ZANRUN - ZAN_FREE_MEMORY=-1 is not a number of bytes; the system's free "
                         "memory is used\n"},
      {nullptr, "12kB", 0, "ZANRUN - ZAN_FREE_MEMORY=12kB is not a number of bytes"},
      {nullptr, "99999999999999999999999", 0, "is not a number of bytes"},
  };
  // clang-format on
  for (const Case& c : cases) {
    if (c.limit_kib && sanitizer_reserves_address_space()) {
      std::cout << "skipped under " ZAN_SANITIZER ": ulimit -v " << c.limit_kib
                << " leaves no room for the sanitizer's shadow memory\n";
      continue;
    }
    SCOPED_TRACE(std::string(c.limit_kib ? c.limit_kib : "-") + " " +
                 (c.free_memory ? c.free_memory : "-"));
    TempDir dir;
    std::filesystem::create_directory(dir.file("DATA"));
    write_file(dir.file("DATA/MASTER"), msp::master_header(0, 0));
    write_file(dir.file("zan.cnf"),
               crlf("DATA_FORMAT 0\nMSP_DATA_DIR0 DATA\nSAVE_ASCII_OUTPUT 1\n"));
    write_file(dir.file("today.cap"), prodigy_capture(10));
    RunOptions options = zanrun_options(dir.path());
    if (c.free_memory) options.env.push_back({"ZAN_FREE_MEMORY", c.free_memory});
    std::string script =
        std::string(c.limit_kib ? "ulimit -v " + std::string(c.limit_kib) + " && " : "") +
        "exec \"$0\" -a ZANASC.PRN today.cap";
    RunResult r = run_program("/bin/sh", {"-c", script, ZANRUN_PATH}, options);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
    if (c.status == 0) {
      EXPECT_EQ(lines_of(read_file(dir.file("ZANASC.PRN"))).size(), 10u);
      EXPECT_EQ(r.out.find("Not enough memory"), std::string::npos) << r.out;
    }
  }
}

// Key waits: the usage screen waits for a key exactly when standard input
// and standard output are terminals, whatever NO_COLOR says.
TEST(FirstRunInTerminal, KeyWaitsOnlyWhenInputAndOutputAreTerminals) {
  std::string tmux = find_on_path("tmux");
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* setup;        // before the program on the command line
    const char* redirection;  // after it
    bool waits;
  };
  // NO_COLOR and a dumb terminal change nothing about the wait, while a redirection on either side
  // is enough to prevent it.
  const Case cases[] = {
      {"", "", true},
      {"NO_COLOR=1 ", "", true},
      {"TERM=dumb ", "", true},
      {"", " > out.txt", false},
      {"NO_COLOR=1 ", " > out.txt", false},
      {"", " < /dev/null", false},
      {"NO_COLOR=1 ", " < /dev/null", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setup) + "zanrun -h" + c.redirection);
    TempDir dir;
    // The marker cannot appear while the program still runs, and the sleep keeps the pane open so
    // that its screen can be captured afterwards.
    const std::string command = std::string("env ") + c.setup + "'" + ZANRUN_PATH + "' -h" +
                                c.redirection + "; echo; echo RUN-EXIT=$?; sleep 60";
    TmuxSession session(tmux, dir.path(), command);
    ASSERT_TRUE(session.started());
    if (c.waits) {
      ASSERT_TRUE(session.wait_for("and create an ASCII output file")) << session.capture();
      // The usage text alone does not show a wait. No marker 400 ms after its last line means that
      // the program has not simply run on to its end.
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      EXPECT_EQ(session.capture().find("RUN-EXIT="), std::string::npos) << session.capture();
      session.send({"x"});
    }
    // In the redirected cases no key was sent, so the marker shows that the program ended unaided.
    EXPECT_TRUE(session.wait_for("RUN-EXIT=0")) << session.capture();
  }
}

// A signal while a new-security question has the saved screen up gives
// the terminal back: the normal screen again.
TEST(FirstRunInTerminal, EndingSignalDuringAQuestionRestoresTheScreen) {
  std::string tmux = find_on_path("tmux");
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    TempDir dir;
    std::filesystem::create_directory(dir.file("DATA"));
    write_file(dir.file("DATA/MASTER"), msp::master_header(0, 0));
    write_file(dir.file("zan.cnf"),
               crlf("DATA_FORMAT 0\nASCII_OUTPUT_FORMAT 2\nMSP_DATA_DIR0 DATA\n"));
    write_file(dir.file("QUOTES.PRN"), crlf("IBM,920410,98,97,98,12345\n"));
    // The shell writes its own process number and then becomes the program through exec, which
    // keeps that number, so the signal below reaches zanrun and not a shell around it. The file is
    // complete once the question is on the screen, since the echo comes before the exec.
    write_file(dir.file("run.sh"),
               std::string("#!/bin/sh\necho $$ > pid\nexec '") + ZANRUN_PATH + "' -a QUOTES.PRN\n");
    chmod(dir.file("run.sh").c_str(), 0755);
    TmuxSession session(tmux, dir.path(), "./run.sh; echo RUN-EXIT=$?; sleep 60");
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.wait_for("Enter the Full Name")) << session.capture();
    // tmux reports 1 while the pane shows the alternate screen. Checked before the signal, because
    // the 0 expected afterwards means a restored screen only if it was 1 here.
    EXPECT_EQ(session.pane_format("#{alternate_on}"), "1");
    const pid_t pid = std::atoi(read_file(dir.file("pid")).c_str());
    // atoi gives 0 for an empty file, and kill with process number 0 would signal the test's own
    // process group.
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, signal_number), 0);
    ASSERT_TRUE(session.wait_for("RUN-EXIT=")) << session.capture();
    EXPECT_EQ(session.pane_format("#{alternate_on}"), "0");
    // Stopped before a name was given, the run must not have added IBM: the index is still the
    // empty header.
    EXPECT_EQ(read_file(dir.file("DATA/MASTER")), msp::master_header(0, 0));
  }
}

}  // namespace
