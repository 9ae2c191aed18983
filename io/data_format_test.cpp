#include "io/data_format.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/console.h"
#include "tests/support/test_files.h"

namespace {

TEST(DataFormat, EachNumberSelectsItsFormatAndTheMessageNamesThemAll) {
  ASSERT_NE(find_data_format(0), nullptr);
  ASSERT_NE(find_data_format(1), nullptr);
  EXPECT_STREQ(find_data_format(0)->name, "MetaStock");
  EXPECT_STREQ(find_data_format(1)->name, ".PRO files");
  for (int unknown : {-1, 2, 7, 32767}) EXPECT_EQ(find_data_format(unknown), nullptr) << unknown;
  EXPECT_EQ(known_data_formats(), "0 is MetaStock, 1 is .PRO files");

  // MetaStock additions go through the journal; a .PRO addition is one
  // file, which the next run finds.
  EXPECT_TRUE(find_data_format(0)->journals_additions);
  EXPECT_FALSE(find_data_format(1)->journals_additions);
}

TEST(DataFormat, EveryFormatMakesTheStoreItsNumberSelects) {
  RecordingConsole console;
  std::set<int> numbers;
  for (const DataFormat* format : data_formats()) {
    EXPECT_TRUE(numbers.insert(format->number).second) << format->name;
    EXPECT_EQ(find_data_format(format->number), format);
    auto made = format->make_store(console);
    auto selected = select_data_store(format->number, console);
    ASSERT_TRUE(made && selected) << format->name;
    EXPECT_EQ(typeid(*made), typeid(*selected)) << format->name;
  }
  // The fuzz targets reach every format through a selector byte.
  std::set<const DataFormat*> reached;
  for (size_t selector = 0; selector < 256; ++selector) reached.insert(&data_format_at(selector));
  EXPECT_EQ(reached.size(), data_formats().size());
  EXPECT_EQ(console.text(), "");
}

// A directory of the files given (a name ending in "/" is a directory).
struct DirectoryCase {
  const char* what;
  std::vector<std::string> files;
  bool holds_metastock;
  bool holds_pro;
  int recognised;  // the DATA_FORMAT the directory decides
};

TEST(DataFormat, ADirectoryIsRecognisedByWhatItHolds) {
  const DirectoryCase cases[] = {
      {"empty", {}, false, false, 1},
      {"a MASTER", {"MASTER", "F1.DAT"}, true, false, 0},
      {"a master in lower case", {"master"}, true, false, 0},
      {".PRO files", {"IBM.PRO", "aapl.pro"}, false, true, 1},
      {"both: MetaStock comes first", {"MASTER", "IBM.PRO"}, true, true, 0},
      {"a folder named like a .PRO file", {"IBM.PRO/"}, false, false, 1},
      {"no symbol before .PRO", {".PRO", "TOOLONGNAME.PRO"}, false, false, 1},
      {"other files", {"notes.txt", "F1.DAT"}, false, false, 1},
  };
  const DataFormat* metastock = find_data_format(0);
  const DataFormat* pro = find_data_format(1);
  for (const DirectoryCase& c : cases) {
    TempDir dir;
    for (const std::string& name : c.files) {
      if (name.back() == '/')
        ASSERT_EQ(mkdir(dir.file(name).c_str(), 0755), 0);
      else
        write_file(dir.file(name), "");
    }
    EXPECT_EQ(metastock->holds_data_base(dir.path()), c.holds_metastock) << c.what;
    EXPECT_EQ(pro->holds_data_base(dir.path()), c.holds_pro) << c.what;
    const DataFormat* recognised = directory_data_format(dir.path());
    ASSERT_NE(recognised, nullptr) << c.what;
    EXPECT_EQ(recognised->number, c.recognised) << c.what;
  }
  // Only .PRO files start in a directory that holds nothing yet.
  EXPECT_EQ(empty_directory_data_format(), pro);
  EXPECT_FALSE(metastock->takes_any_directory);
}

}  // namespace
