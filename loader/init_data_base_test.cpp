#include "loader/init_data_base.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "tests/support/test_files.h"

namespace {

using Files = std::map<std::string, std::string>;

Files files_of(const std::string& directory) {
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    files[entry.path().filename().string()] = read_file(entry.path().string());
  return files;
}

// What a stream received.
std::string text_of(std::FILE* stream) {
  std::fflush(stream);
  std::rewind(stream);
  std::string text;
  char piece[256];
  while (size_t got = std::fread(piece, 1, sizeof piece, stream)) text.append(piece, got);
  return text;
}

const std::string kMaster(53, '\0');
const std::string kEmaster(192, '\0');

// What a --init stopped by an older version (MASTER made first, each file
// created before it was written) or by this one (EMASTER first, each file
// written whole under a name of its own first) can have left: none of it
// lists anything, so --init finishes the data base, keeping the spelling
// of a file it finds.
TEST(InitDataBase, FinishesWhatAStoppedInitLeft) {
  struct Case {
    const char* what;
    Files left;
    Files made;
  };
  const Case cases[] = {
      {"empty MASTER", {{"MASTER", ""}}, {{"MASTER", kMaster}, {"EMASTER", kEmaster}}},
      {"MASTER cut short",
       {{"MASTER", std::string(20, '\0')}},
       {{"MASTER", kMaster}, {"EMASTER", kEmaster}}},
      {"MASTER whole, EMASTER not made",
       {{"MASTER", kMaster}},
       {{"MASTER", kMaster}, {"EMASTER", kEmaster}}},
      {"MASTER whole, EMASTER empty",
       {{"MASTER", kMaster}, {"EMASTER", ""}},
       {{"MASTER", kMaster}, {"EMASTER", kEmaster}}},
      {"EMASTER whole alone",
       {{"EMASTER", kEmaster}},
       {{"MASTER", kMaster}, {"EMASTER", kEmaster}}},
      {"unfinished files",
       {{"EMASTER.zannew", std::string(100, '\0')}, {"MASTER.zannew", ""}},
       {{"MASTER", kMaster}, {"EMASTER", kEmaster}}},
      {"lower case", {{"master", ""}}, {{"master", kMaster}, {"EMASTER", kEmaster}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const auto& [name, bytes] : c.left) write_file(dir.file(name), bytes);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(init_data_base(dir.path().c_str(), out, err), 0) << text_of(err);
    EXPECT_EQ(text_of(out), "ZANRUN - empty MetaStock data base made in " + dir.path() + "\n");
    EXPECT_EQ(files_of(dir.path()), c.made);
    std::fclose(out);
    std::fclose(err);
  }
}

// Anything that may list a security, or a data base made whole already, is
// refused and left exactly as it is.
TEST(InitDataBase, RefusesWhatCouldHoldSomething) {
  struct Case {
    const char* what;
    Files found;
    const char* named;
  };
  const Case cases[] = {
      {"made already", {{"MASTER", kMaster}, {"EMASTER", kEmaster}}, "MASTER"},
      {"a byte that is not zero", {{"MASTER", std::string(20, '\0') + "x"}}, "MASTER"},
      {"a record", {{"MASTER", std::string(54, '\0')}}, "MASTER"},
      {"EMASTER longer than its header", {{"EMASTER", std::string(193, '\0')}}, "EMASTER"},
      {"a data file beside", {{"MASTER", ""}, {"F1.DAT", "x"}}, "F1.DAT"},
      {"an XMASTER", {{"XMASTER", ""}}, "XMASTER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const auto& [name, bytes] : c.found) write_file(dir.file(name), bytes);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(init_data_base(dir.path().c_str(), out, err), 255);
    const std::string told = text_of(err);
    EXPECT_NE(told.find("already holds a data base"), std::string::npos) << told;
    EXPECT_NE(told.find(c.named), std::string::npos) << told;
    EXPECT_EQ(text_of(out), "");
    EXPECT_EQ(files_of(dir.path()), c.found);
    std::fclose(out);
    std::fclose(err);
  }
}

// A MASTER that is a link to a file elsewhere is no leftover of --init.
TEST(InitDataBase, ALinkInThePlaceOfMasterIsRefused) {
  TempDir dir;
  write_file(dir.file("elsewhere"), "");
  std::filesystem::create_directory(dir.file("DATA"));
  std::filesystem::create_symlink(dir.file("elsewhere"), dir.file("DATA/MASTER"));
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  EXPECT_EQ(init_data_base(dir.file("DATA").c_str(), out, err), 255);
  EXPECT_NE(text_of(err).find("already holds a data base (MASTER)"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("DATA/MASTER")));
  EXPECT_EQ(read_file(dir.file("elsewhere")), "");
  std::fclose(out);
  std::fclose(err);
}

}  // namespace
