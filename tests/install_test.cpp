// The installation: cmake --install of this build tree into a temporary
// prefix, the installed programs run from a directory outside the build
// tree, and the manual pages checked against the built loader and by groff.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_files.h"

namespace {

bool is_executable(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// This build tree installed under a prefix of its own.
struct Installation {
  Installation() {
    RunResult installed = run_program(ZAN_CMAKE_COMMAND,
                                      {"--install", ZAN_BINARY_DIR, "--prefix", prefix.path()}, {});
    ok = installed.status == 0;
    log = installed.out + installed.err;
  }
  std::string bin(const std::string& program) const { return prefix.file("bin/" + program); }

  TempDir prefix;
  bool ok = false;
  std::string log;
};

TEST(Install, PutsProgramsHelpFileAndManualPagesUnderThePrefix) {
  Installation install;
  ASSERT_TRUE(install.ok) << install.log;
  EXPECT_TRUE(is_executable(install.bin("zanrun")));
  EXPECT_TRUE(is_executable(install.bin("zan")));

  const std::string source = ZAN_SOURCE_DIR;
  const std::string build = ZAN_BINARY_DIR;
  const struct {
    const char* installed;
    std::string original;
  } files[] = {
      {"share/quorvane/ZAN.HLP", build + "/ZAN.HLP"},
      {"share/man/man1/zanrun.1.gz", source + "/man/zanrun.1"},
      {"share/man/man1/zan.1.gz", source + "/man/zan.1"},
      {"share/doc/quorvane/copyright", source + "/package/copyright"},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.installed);
    const std::string path = install.prefix.file(file.installed);
    std::string bytes = read_file(path);
    EXPECT_FALSE(bytes.empty());
    // Manual pages are installed compressed: read back through gzip.
    if (path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0) {
      const std::string gzip = find_on_path("gzip");
      ASSERT_FALSE(gzip.empty());
      RunResult unpacked = run_program(gzip, {"-d", "-c", path}, {});
      EXPECT_EQ(unpacked.status, 0);
      bytes = unpacked.out;
    }
    EXPECT_EQ(bytes, read_file(file.original));
  }
  // The Debian changelog names this version.
  RunResult changelog =
      run_program(find_on_path("gzip"),
                  {"-d", "-c", install.prefix.file("share/doc/quorvane/changelog.Debian.gz")}, {});
  EXPECT_EQ(changelog.out.rfind("quorvane (5.3-1) unstable;", 0), 0u) << changelog.out;
}

TEST(Install, InstalledZanrunImportsTheDemoCaptureOutsideTheBuildTree) {
  Installation install;
  ASSERT_TRUE(install.ok) << install.log;
  TempDir work;
  write_file(work.file("prodigy-0410.cap"),
             read_file(std::string(ZAN_SOURCE_DIR) + "/demo/prodigy-0410.cap"));

  // No zan.cnf and no data directory: the quotes go to the interchange
  // file, and the run ends with 253 since there is nothing to update.
  RunOptions options;
  options.directory = work.path();
  RunResult run = run_program(install.bin("zanrun"),
                              {"-f", "2", "-a", "TODAY.PRN", "prodigy-0410.cap"}, options);
  EXPECT_EQ(run.status, 253) << run.out << run.err;
  EXPECT_NE(run.out.find("ZAN - scanned 8 quotes in PRODIGY QUOTE file PRODIGY-0410.CAP\n"),
            std::string::npos)
      << run.out;
  // The screen of 4/10/92: prices from their fractions, Prodigy volumes in
  // hundreds, the funds' net asset value as every price.
  EXPECT_EQ(read_file(work.file("TODAY.PRN")), crlf("ATT05,920410,99.500,99.125,99.500,2500\n"
                                                    "FMAGX,920410,65.320,65.320,65.320,0\n"
                                                    "GM,920410,39.750,39.250,39.375,8762\n"
                                                    "IBM,920410,98.250,97.000,98.000,12345\n"
                                                    "IBM04,920410,101.625,101.250,101.375,1200\n"
                                                    "KO,920410,81.500,80.375,81.250,6551\n"
                                                    "VFINX,920410,41.180,41.180,41.180,0\n"
                                                    "XON,920410,56.875,56.375,56.625,15023\n"));
}

// The installed zan in a real terminal, started in a directory that holds
// no help file: F1 shows the help installed under the prefix.
TEST(Install, InstalledZanShowsTheInstalledHelp) {
  const std::string tmux = find_on_path("tmux");
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
  Installation install;
  ASSERT_TRUE(install.ok) << install.log;
  TempDir work;

  // A tmux server of the test's own, ended with the test.
  struct Tmux {
    RunResult run(std::vector<std::string> args) {
      args.insert(args.begin(), {"-L", socket});
      return run_program(program, args, options);
    }
    ~Tmux() {
      run({"kill-server"});
      if (!socket_path.empty()) unlink(socket_path.c_str());
    }
    // Waits until the screen shows the text (or no longer shows it).
    bool shows(const std::string& text, bool present = true) {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (std::chrono::steady_clock::now() < deadline) {
        std::string screen = run({"capture-pane", "-p", "-t", "zan"}).out;
        if ((screen.find(text) != std::string::npos) == present) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      return false;
    }
    std::string program;
    std::string socket = "zan-install-" + std::to_string(getpid());
    std::string socket_path;
    RunOptions options;
  } session;
  session.program = tmux;
  session.options.unset_env = {"NO_COLOR", "TMUX"};
  session.options.timeout_seconds = 20;

  ASSERT_EQ(
      session
          .run({"-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25", "-s", "zan", "-c",
                work.path(), "'" + install.bin("zan") + "'; echo ZAN-EXIT=$?; sleep 60"})
          .status,
      0);
  session.socket_path = session.run({"display-message", "-p", "-t", "zan", "#{socket_path}"}).out;
  session.socket_path = session.socket_path.substr(0, session.socket_path.find('\n'));

  ASSERT_TRUE(session.shows("Installation and Customization Facility"));
  session.run({"send-keys", "-t", "zan", "F1"});
  ASSERT_TRUE(session.shows("[ Help ]"));
  EXPECT_TRUE(session.shows("DEFINE DATA DIRECTORIES"));
  session.run({"send-keys", "-t", "zan", "Escape"});
  ASSERT_TRUE(session.shows("[ Help ]", false));
  session.run({"send-keys", "-t", "zan", "Escape"});
  EXPECT_TRUE(session.shows("ZAN-EXIT=0"));
  EXPECT_FALSE(path_exists(work.file("ZAN.HLP")));
}

// Every option letter that the loader takes has its entry in zanrun.1,
// and no letter that it refuses has one.
TEST(ManualPages, ZanrunPageDescribesEveryOptionOfTheLoader) {
  const std::string page = read_file(std::string(ZAN_SOURCE_DIR) + "/man/zanrun.1");
  ASSERT_FALSE(page.empty());
  TempDir work;  // no zan.cnf, no data directory: every run ends at once
  RunOptions options;
  options.directory = work.path();
  std::string letters = "!?";
  for (char c = 'a'; c <= 'z'; ++c) letters += {c, static_cast<char>(c - 'a' + 'A')};
  for (char letter : letters) {
    SCOPED_TRACE(std::string("-") + letter);
    RunResult run = run_program(ZANRUN_PATH, {std::string("-") + letter}, options);
    const bool taken = run.out.find("ZANRUN - unknown flag") == std::string::npos;
    const bool described =
        page.find(std::string(".TP\n.B \\-") + letter + "\n") != std::string::npos ||
        page.find(std::string(".TP\n.BI \\-") + letter + " ") != std::string::npos;
    EXPECT_EQ(taken, described);
  }
}

TEST(ManualPages, RenderWithoutWarnings) {
  const std::string groff = find_on_path("groff");
  if (groff.empty()) GTEST_SKIP() << "groff is not installed";
  for (const char* page : {"zanrun.1", "zan.1"}) {
    SCOPED_TRACE(page);
    const std::string path = std::string(ZAN_SOURCE_DIR) + "/man/" + page;
    for (const char* device : {"-Tutf8", "-Tps"}) {
      RunResult run = run_program(groff, {"-man", "-ww", "-z", device, path}, {});
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "") << device;
    }
  }
}

}  // namespace
