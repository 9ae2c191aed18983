// Two runs on one data base: while a first run is busy (here: waiting for
// the answer to its new-security question), a second run on the same data
// directory, from another current directory or from the same one, is
// refused before it changes any file, and the first run completes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/msp_bytes.h"
#include "tests/support/test_files.h"

namespace {

// zanrun started in directory with its standard input on a pipe that the
// test writes when it likes, its output going to a file.
class BusyRun {
 public:
  BusyRun(const std::string& directory, const std::string& output) : output_(output) {
    int in[2];
    EXPECT_EQ(pipe(in), 0);
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(directory.c_str()) != 0) _exit(126);
      int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in[0], 0);
      dup2(out, 1);
      dup2(out, 2);
      close(in[1]);
      setenv("NO_COLOR", "1", 1);
      execl(ZANRUN_PATH, ZANRUN_PATH, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    input_ = in[1];
  }
  ~BusyRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Whether the output shows text within a few seconds.
  bool shows(const std::string& text) {
    for (int i = 0; i < 200; ++i) {
      if (read_file(output_).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // Gives the answers, and the exit status (or 128 + signal).
  int finish(const std::string& answers) {
    EXPECT_EQ(write(input_, answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
    close(input_);
    int status = 0;
    for (int i = 0; i < 600 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  std::string output_;
};

// A Prodigy screen with one stock line, as the import reads it.
std::string prodigy_capture() {
  std::string line(90, ' ');
  line.replace(0, 3, "IBM");
  line.replace(10, 8, "      98");
  line.replace(29, 9, "   97 1/2");
  line.replace(40, 9, "   98 1/4");
  line.replace(51, 10, "        97");
  line.replace(64, 10, "   1234500");
  line.erase(line.find_last_not_of(' ') + 1);
  return crlf(
      "PRODIGY (R) interactive personal service 4/10/92 4:35 PM\n"
      "Stock        Last/    Change     Open       High       Low      Volume\n" +
      line + "\n");
}

TEST(SharedDataDirectory, ASecondRunIsRefusedAndChangesNothing) {
  TempDir shared;
  ASSERT_TRUE(std::filesystem::create_directory(shared.file("D0")));
  const std::string d0 = shared.file("D0");
  write_file(d0 + "/MASTER",
             msp::master_header(1, 1) + msp::master_record(1, "IBM", "IBM", 5, 1260401, 1260405));
  write_file(d0 + "/F1.DAT", msp::data_file(msp::days_range(1260401, 5), 5));
  const std::string config =
      crlf("DATA_FORMAT 0\nASCII_OUTPUT_FORMAT 2\nSAVE_ASCII_OUTPUT 1\nMSP_DATA_DIR0 " + d0 + "\n");

  TempDir first, second;
  for (const TempDir* dir : {&first, &second}) write_file(dir->file("zan.cnf"), config);
  write_file(first.file("ZANASC.PRN"),
             crlf(quote_line("IBM", 1260406, 20, 2000) + quote_line("NEWA", 1260406, 5, 50)));
  write_file(second.file("ZANASC.PRN"),
             crlf(quote_line("NEWB", 1260406, 6, 60) + quote_line("IBM", 1260407, 21, 2100)));
  write_file(first.file("today.cap"), prodigy_capture());

  BusyRun busy(first.path(), shared.file("busy.out"));
  ASSERT_TRUE(busy.shows("The symbol 'NEWA' was not found in the MSP data base"))
      << read_file(shared.file("busy.out"));
  const auto data_base = directory_files(d0);
  const auto first_files = directory_files(first.path());
  const auto second_files = directory_files(second.path());

  // From another current directory: refused, and no file of its own made.
  RunResult other = run_program(ZANRUN_PATH, {}, zanrun_options(second.path(), "NEWB CO\n1\n"));
  EXPECT_EQ(other.status, 255) << other.out;
  EXPECT_NE(other.out.find("ZANRUN - " + d0 + " is in use by another ZANRUN run\n"),
            std::string::npos)
      << other.out;
  EXPECT_NE(other.out.find("ZANRUN - nothing was changed\n"), std::string::npos) << other.out;
  EXPECT_TRUE(directory_files(d0) == data_base);
  EXPECT_TRUE(directory_files(second.path()) == second_files);

  // From the same directory with a capture: refused before the import, so
  // the interchange file the first run reads stays byte for byte.
  RunResult same = run_program(ZANRUN_PATH, {"today.cap"}, zanrun_options(first.path()));
  EXPECT_EQ(same.status, 255) << same.out;
  EXPECT_NE(same.out.find(" is in use by another ZANRUN run\n"), std::string::npos) << same.out;
  EXPECT_EQ(same.out.find("ZAN - scanning file"), std::string::npos) << same.out;
  EXPECT_TRUE(directory_files(first.path()) == first_files);
  EXPECT_TRUE(directory_files(d0) == data_base);

  // The first run completes.
  EXPECT_EQ(busy.finish("NEWA CO\n1\n"), 0) << read_file(shared.file("busy.out"));
  const std::string master = read_file(d0 + "/MASTER");
  EXPECT_EQ(get_u16(master, 0), 2);
  EXPECT_EQ(master.substr(2 * 53 + 36, 4), "NEWA");
  EXPECT_EQ(msp::read_days(read_file(d0 + "/F1.DAT"), 5).size(), 6u);
  EXPECT_EQ(msp::read_days(read_file(d0 + "/F2.DAT"), 5).size(), 1u);

  // Once it has ended, the second run goes ahead.
  RunResult later = run_program(ZANRUN_PATH, {}, zanrun_options(second.path(), "NEWB CO\n1\n"));
  EXPECT_EQ(later.status, 0) << later.out;
  EXPECT_EQ(get_u16(read_file(d0 + "/MASTER"), 0), 3);
}

// Two current directories with data directories of their own but one
// absolute interchange file: while the first run reads it, a second run
// that would write it anew (and, with SAVE_ASCII_OUTPUT 0, delete it) is
// refused and changes nothing, as for a shared data directory.
TEST(SharedInterchangeFile, ASecondRunIsRefusedAndChangesNothing) {
  TempDir shared, first, second;
  const std::string interchange = shared.file("ZANASC.PRN");
  write_file(interchange,
             crlf(quote_line("IBM", 1260406, 20, 2000) + quote_line("NEWA", 1260406, 5, 50)));
  for (const TempDir* dir : {&first, &second}) {
    ASSERT_TRUE(std::filesystem::create_directory(dir->file("D0")));
    write_file(dir->file("D0/MASTER"),
               msp::master_header(1, 1) + msp::master_record(1, "IBM", "IBM", 5, 1260401, 1260405));
    write_file(dir->file("D0/F1.DAT"), msp::data_file(msp::days_range(1260401, 5), 5));
    write_file(dir->file("zan.cnf"),
               crlf("DATA_FORMAT 0\nASCII_OUTPUT_FORMAT 2\nSAVE_ASCII_OUTPUT 0\nMSP_DATA_DIR0 " +
                    dir->file("D0") + "\nASCII_OUTPUT_FILE " + interchange + "\n"));
  }
  write_file(second.file("today.cap"), prodigy_capture());

  BusyRun busy(first.path(), first.file("busy.out"));
  ASSERT_TRUE(busy.shows("The symbol 'NEWA' was not found in the MSP data base"))
      << read_file(first.file("busy.out"));
  const auto shared_files = directory_files(shared.path());
  const auto second_data_base = directory_files(second.file("D0"));
  const auto second_files = directory_files(second.path());

  // With a capture (the interchange file written anew) and without one
  // (read, then deleted): refused before anything is touched.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"today.cap"}, std::vector<std::string>{}}) {
    RunResult other = run_program(ZANRUN_PATH, args, zanrun_options(second.path()));
    EXPECT_EQ(other.status, 255) << other.out;
    EXPECT_NE(other.out.find("ZANRUN - " + interchange + " is in use by another ZANRUN run\n"),
              std::string::npos)
        << other.out;
    EXPECT_NE(other.out.find("ZANRUN - nothing was changed\n"), std::string::npos) << other.out;
    EXPECT_EQ(other.out.find("ZAN - scanning file"), std::string::npos) << other.out;
    EXPECT_TRUE(directory_files(shared.path()) == shared_files);
    EXPECT_TRUE(directory_files(second.file("D0")) == second_data_base);
    EXPECT_TRUE(directory_files(second.path()) == second_files);
  }

  // The first run reads the whole file and completes.
  EXPECT_EQ(busy.finish("NEWA CO\n1\n"), 0) << read_file(first.file("busy.out"));
  EXPECT_EQ(msp::read_days(read_file(first.file("D0/F1.DAT")), 5).size(), 6u);
  EXPECT_EQ(msp::read_days(read_file(first.file("D0/F2.DAT")), 5).size(), 1u);
  EXPECT_FALSE(path_exists(interchange));  // SAVE_ASCII_OUTPUT 0

  // Once it has ended, the second run goes ahead with its capture.
  RunResult later = run_program(ZANRUN_PATH, {"today.cap"}, zanrun_options(second.path()));
  EXPECT_EQ(later.status, 0) << later.out << later.err;
}

}  // namespace
