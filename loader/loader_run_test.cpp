/*
 * Checks the state a new run starts with, when the interchange file is deleted, and how the
 * open-file limit is raised. The deletion cases work on a real file in a temporary directory,
 * while the limit cases each run in a child process.
 */
#include "loader/loader_run.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>

#include "tests/support/test_files.h"

namespace {

// The constructor alone sets these values; no zan.cnf or option has been read yet.
TEST(RunLoader, StartsWithTheDefaultInterchangeName) {
  RecordingConsole console;
  FixedClock clock{LocalTime{}};
  LoaderRun run(console, clock);
  EXPECT_STREQ(run.settings.ASCII_OUTPUT_FILE, "ZANASC.PRN");
  EXPECT_EQ(run.settings.SAVE_ASCII_OUTPUT, 1);
  EXPECT_EQ(run.column_number, 1);
  EXPECT_FALSE(run.column_symbol.has_value());
}

TEST(RunLoader, InterchangeFileIsRemovedOnlyWhenAskedAndUsed) {
  struct Case {
    short save;
    short reports_only;
    bool imported;
    bool removed;
    // clang-format off
  } cases[] = {
      {0, 0, false, true},  // an update from the file
      {0, 0, true, true},
      {0, 1, true, true},   // a reports-only run that also imported
      {0, 1, false, false}, // a reports-only run never read the file
      {1, 0, true, false},
      {2, 0, true, false},  // only exactly 0 removes it
      {-1, 0, true, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Each case gets a new directory and file, so a deletion in one cannot affect the next.
    TempDir dir;
    RecordingConsole console;
    FixedClock clock{LocalTime{}};
    LoaderRun run(console, clock);
    std::string name = dir.file("out.prn");
    write_file(name, "IBM,920410,98.250,97.000,98.000,12345\r\n");
    set_text_setting(run.settings.ASCII_OUTPUT_FILE, kFileNameSize, name.c_str());
    run.settings.SAVE_ASCII_OUTPUT = c.save;
    run.settings.ONLY_CREATE_RPTS = c.reports_only;
    run.imported = c.imported;
    // The deletion reads only the settings and the imported flag, so no import or update has to
    // run first.
    remove_interchange_file(run);
    EXPECT_EQ(path_exists(name), !c.removed)
        << c.save << " " << c.reports_only << " " << c.imported;
  }
}

// The open-file limit is raised to 49 where it is lower, and never lowered.
TEST(RunLoaderDeathTest, RaisesALowOpenFileLimitOnly) {
  struct Case {
    rlim_t before;
    rlim_t after;
  } cases[] = {{20, 49}, {200, 200}};
  for (const Case& c : cases) {
    // The limit belongs to the whole process, so it is changed in the child that EXPECT_EXIT
    // starts, which reports the comparison as its exit status. The soft limit of 20 must come back
    // as 49, and 200 must stay 200.
    EXPECT_EXIT(
        {
          rlimit limit{};
          getrlimit(RLIMIT_NOFILE, &limit);
          limit.rlim_cur = c.before;
          setrlimit(RLIMIT_NOFILE, &limit);
          raise_file_limit();
          getrlimit(RLIMIT_NOFILE, &limit);
          std::exit(limit.rlim_cur == c.after ? 0 : 1);
        },
        testing::ExitedWithCode(0), "")
        << c.before;
  }
}

}  // namespace
