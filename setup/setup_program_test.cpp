#include "setup/setup_program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/file_lookup.h"
#include "tests/support/setup_test_keys.h"

namespace {

int find_in_row(const ScreenCopy& copy, int row, const std::string& text) {
  std::string line = copy_text(copy, row, 0, kScreenColumns);
  size_t at = line.find(text);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

TEST(SetupBanner, FrameTitlesAndKeyNames) {
  TestZan zan;
  ScreenCopy screen;
  zan.keys.snapshot(screen).key(kKeyEsc);
  EXPECT_EQ(zan.run(), 0);

  // Half-block frame in yellow on blue around the whole screen.
  EXPECT_EQ(copy_attribute(screen, 0, 0), 0x1E);
  EXPECT_EQ(copy_attribute(screen, 24, 79), 0x1E);
  EXPECT_EQ(screen.cells[0].ch, 0xDB);                         // full block corner
  EXPECT_EQ(screen.cells[0 * kScreenColumns + 40].ch, 0xDF);   // upper half top
  EXPECT_EQ(screen.cells[24 * kScreenColumns + 40].ch, 0xDC);  // lower half bottom

  int version = find_in_row(screen, 1, "Quorvane (ZAN) Version 5.3");
  ASSERT_GT(version, 0);
  EXPECT_NEAR(version + 13, 40, 1);  // centred
  EXPECT_EQ(copy_attribute(screen, 1, version), 0x1F);
  int subtitle = find_in_row(screen, 2, "Installation and Customization Facility");
  EXPECT_NEAR(subtitle + 20, 40, 1);

  // Text row 22 of the window is screen row 23; columns count from 1.
  EXPECT_EQ(copy_text(screen, 23, 9, 17), "Press ESC to QUIT");
  EXPECT_EQ(copy_attribute(screen, 23, 9), 0x1F);
  EXPECT_EQ(copy_attribute(screen, 23, 15), 0x1E);  // "ESC"
  EXPECT_EQ(copy_attribute(screen, 23, 18), 0x1F);
  EXPECT_EQ(copy_text(screen, 23, 61, 17), "Press F1 for HELP");
  EXPECT_EQ(copy_attribute(screen, 23, 67), 0x1E);  // "F1"
  EXPECT_EQ(copy_attribute(screen, 23, 70), 0x1F);
}

TEST(SetupMenu, ItemsBarAndQuickLetters) {
  TestZan zan;
  ScreenCopy first, after_up;
  zan.keys.snapshot(first).key(kKeyUp).snapshot(after_up).key(kKeyEsc);
  EXPECT_EQ(zan.run(), 0);

  // The window: rows 6 to 18, columns 14 to 66, double top and bottom.
  EXPECT_EQ(first.cells[6 * kScreenColumns + 14].ch, 0xD5);  // single side, double top
  EXPECT_EQ(first.cells[18 * kScreenColumns + 66].ch, 0xBE);
  EXPECT_EQ(copy_attribute(first, 6, 14), 0x1E);
  // Shadow: two columns right and one row below keep their characters.
  EXPECT_EQ(copy_attribute(first, 19, 20), 0x07);
  EXPECT_EQ(copy_attribute(first, 10, 67), 0x07);

  const char* items[] = {" Define Data Directories    ", " Describe ZAN Updating Parameters",
                         " Run ZAN to update Data files     ", " Generate Data Update Reports Only",
                         " Save Changes                    "};
  for (int i = 0; i < 5; ++i) {
    int row = 8 + 2 * i;
    EXPECT_EQ(copy_text(first, row, 19, static_cast<int>(std::strlen(items[i]))), items[i]);
  }
  // The bar on the first item, as wide as its text.
  for (int c = 19; c < 19 + 28; ++c) EXPECT_EQ(copy_attribute(first, 8, c), 0x78) << c;
  EXPECT_EQ(copy_attribute(first, 8, 19 + 28), 0x0F);
  // Quick letters in bright cyan, the rest in bright white.
  EXPECT_EQ(copy_attribute(first, 10, 19 + 23), 0x0B);  // P of Parameters
  EXPECT_EQ(copy_attribute(first, 10, 19 + 1), 0x0F);
  EXPECT_EQ(copy_attribute(first, 12, 19 + 1), 0x0B);  // R of Run
  EXPECT_EQ(copy_attribute(first, 14, 19 + 1), 0x0B);  // G
  EXPECT_EQ(copy_attribute(first, 16, 19 + 1), 0x0B);  // S

  // Up on the first item wraps to "Save Changes".
  EXPECT_EQ(copy_attribute(after_up, 16, 19 + 5), 0x78);
  EXPECT_EQ(copy_attribute(after_up, 8, 19 + 5), 0x0F);
}

TEST(SetupStart, BadArgumentsAreReportedAndIgnored) {
  TestZan zan;
  ScreenCopy screen;
  zan.keys.snapshot(screen).key(kKeyEsc);
  EXPECT_EQ(zan.run({"-x", "word"}), 0);
  EXPECT_EQ(copy_text(screen, 3, 2, 20), "ZAN - unknown flag x");
  EXPECT_EQ(copy_text(screen, 4, 1, 25), "ZAN - unknown option word");
  EXPECT_EQ(zan.program.auto_run, 0);
}

TEST(SetupStart, ConfigMessagesAppearOverTheBanner) {
  TestZan zan;
  write_file("zan.cnf", crlf("\tBOGUS = 1 \n\tAVERAGE_VOLUME_DAYS = 20 \n"));
  ScreenCopy screen;
  zan.keys.snapshot(screen).key(kKeyEsc);
  zan.run();
  EXPECT_EQ(copy_text(screen, 3, 2, 23), "INVALID KEYWORD 'BOGUS'");
  EXPECT_EQ(zan.program.settings.AVERAGE_VOLUME_DAYS, 20);
}

TEST(SetupMenu, EscQuitsWithoutWriting) {
  TestZan zan;
  zan.keys.key(kKeyEsc);
  EXPECT_EQ(zan.run(), 0);
  EXPECT_FALSE(path_exists("zan.cnf"));
  EXPECT_TRUE(zan.loader_calls.empty());
  EXPECT_EQ(zan.kit.window_count(), 0);
}

TEST(SetupMenu, SaveWritesEverySetting) {
  TestZan zan;
  write_file("zan.cnf", crlf("AVERAGE_VOLUME_DAYS 30\nRAW_QUOTE_FILE today.cap\n"));
  zan.keys.text("s").key(kKeyEsc);
  EXPECT_EQ(zan.run(), 0);
  std::string expected = crlf(
      "\tDATA_FORMAT = 0 \n\tAVERAGE_VOLUME_DAYS = 30 \n\tAVERAGE_CHANGE_PCTG = 50 \n"
      "\tFLAG_PRICE_CHANGE_PCTG = 10 \n\tQUIET_LEVEL = 1 \n\tSKIP_MISSING_SYMBOLS = 0 \n"
      "\tVERIFY_MSP_FILES = 0 \n\tPRINT_DIRECTORY = 0 \n\tINVESTEXT_OUTPUT = 0 \n"
      "\tFULL_FILE_VERIFY = 0 \n\tONLY_CREATE_RPTS = 0 \n\tASCII_OUTPUT_FORMAT = 0 \n"
      "\tAPPEND_ASCII_OUTPUT = 0 \n\tRAW_QUOTE_FILE = today.cap \n\tSAVE_ASCII_OUTPUT = 1 \n");
  EXPECT_EQ(read_file("zan.cnf"), expected);
  EXPECT_TRUE(zan.loader_calls.empty());
}

TEST(SetupMenu, FailedSaveSaysSoAndLeavesTheFile) {
  // "Save Changes", and the save before a run, which then runs all the same
  // on the file as it was.
  struct Case {
    const char* item;
    size_t runs;
  } cases[] = {{"S", 0}, {"r", 1}};
  for (const Case& c : cases) {
    TestZan zan;
    // A directory where zan.cnf should be: the new file cannot replace it.
    ASSERT_EQ(mkdir("zan.cnf", 0755), 0);
    ScreenCopy box;
    zan.keys.text(c.item).snapshot(box).key(kKeyEnter);
    if (c.runs) zan.keys.key(kKeyEnter);
    zan.keys.key(kKeyEsc);
    EXPECT_EQ(zan.run(), 0);
    EXPECT_EQ(find_in_row(box, 13, "Cannot write zan.cnf: the file is left as it was"), 17)
        << c.item;
    EXPECT_NE(copy_text(box, 12, 15, 52).find("[ Error ]"), std::string::npos);
    EXPECT_TRUE(is_directory("zan.cnf"));
    EXPECT_FALSE(path_exists("zan.cnf.new"));
    EXPECT_EQ(zan.loader_calls.size(), c.runs);
  }
}

TEST(SetupMenu, RunSavesThenStartsTheLoaderWithTheRawQuoteFile) {
  TestZan zan;
  write_file("zan.cnf", crlf("RAW_QUOTE_FILE today.cap\n"));
  ScreenCopy back;
  zan.keys.text("r").key(kKeyEnter).snapshot(back).key(kKeyEsc);
  EXPECT_EQ(zan.run(), 0);
  ASSERT_EQ(zan.loader_calls, std::vector<std::string>{"today.cap"});
  EXPECT_NE(read_file("zan.cnf").find("RAW_QUOTE_FILE = today.cap"), std::string::npos);
  EXPECT_EQ(zan.output, "\aZAN run complete\nPress a key to continue \n");
  // The menu opens again with the bar on its first item.
  EXPECT_EQ(copy_attribute(back, 8, 20), 0x78);
  EXPECT_EQ(copy_attribute(back, 12, 20), 0x0B);
}

TEST(SetupMenu, ReportsOnlyRunsWithoutSaving) {
  TestZan zan;
  zan.keys.text("g").key(kKeyEnter).key(kKeyEsc);
  EXPECT_EQ(zan.run(), 0);
  EXPECT_EQ(zan.loader_calls, std::vector<std::string>{"-r"});
  EXPECT_FALSE(path_exists("zan.cnf"));
}

TEST(SetupMenu, AutoRunQueuesItsThreeKeys) {
  TestZan zan;
  // "-r" with an empty raw quote file: saved, run without a file, quit.
  EXPECT_EQ(zan.run({"-r"}), 0);
  EXPECT_EQ(zan.program.auto_run, 1);
  EXPECT_EQ(zan.loader_calls, std::vector<std::string>{""});
  EXPECT_TRUE(path_exists("zan.cnf"));
  EXPECT_EQ(zan.kit.pending_keys(), 0u);
  EXPECT_EQ(zan.keys.reads_past_end(), 0);  // every key came from the queue
}

// zan -r ends with the status of the loader it ran; the menu's runs do
// not change zan's own status.  Without a terminal no key is queued for
// the prompt, which is not shown.
TEST(SetupMenu, AutoRunEndsWithTheLoadersStatus) {
  struct Case {
    bool terminal;
    int loader_status;
    int zan_status;
  } cases[] = {{true, 255, 255}, {false, 255, 255}, {false, 0, 0}, {true, 3, 3}, {false, -1, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.terminal) + " " + std::to_string(c.loader_status));
    TestZan zan;
    zan.program.prompt_after_run = c.terminal;
    zan.program.start_loader = [&](const std::string& text) {
      zan.loader_calls.push_back(text);
      return c.loader_status;
    };
    EXPECT_EQ(zan.run({"-r"}), c.zan_status);
    EXPECT_EQ(zan.loader_calls.size(), 1u);
    EXPECT_EQ(zan.kit.pending_keys(), 0u);
    EXPECT_EQ(zan.keys.reads_past_end(), 0);
    EXPECT_EQ(zan.output.find("Press a key") != std::string::npos, c.terminal);
  }
  TestZan menu;
  menu.program.start_loader = [&](const std::string&) { return 255; };
  menu.keys.text("g").key(kKeyEnter).key(kKeyEsc);
  EXPECT_EQ(menu.run(), 0);
}

TEST(SetupMenu, AutoRunWithAFailedSaveWaitsForTheKeyboardAndStillQuits) {
  TestZan zan;
  ASSERT_EQ(mkdir("zan.cnf", 0755), 0);
  ScreenCopy box;
  // The one key of the script is the box's; the queued Enter and Esc stay
  // for the prompt of the run and for the menu.
  zan.keys.snapshot(box).key(0x1E61 /* a */);
  EXPECT_EQ(zan.run({"-r"}), 0);
  EXPECT_EQ(find_in_row(box, 13, "Cannot write zan.cnf: the file is left as it was"), 17);
  EXPECT_EQ(zan.loader_calls, std::vector<std::string>{""});
  EXPECT_TRUE(zan.keys.finished());
  EXPECT_EQ(zan.keys.reads_past_end(), 0);
}

TEST(ConfirmChanges, AnswersAndEcho) {
  struct Case {
    std::vector<int> keys;
    int answer;
  } cases[] = {
      {{kKeyEnter}, 'Y'},
      {{0x316E /* n */}, 'n'},
      {{0x1559 /* Y */}, 'Y'},
      {{kKeyEsc}, 0},
      {{0x1E61 /* a */, kKeyDown, 0x314E /* N */}, 'N'},
  };
  for (const Case& c : cases) {
    TestZan zan;
    zan.kit.open_window(0, 0, 24, 79, Border::none, 0x07, 0x07);
    for (int key : c.keys) zan.keys.key(key);
    EXPECT_EQ(confirm_changes(zan.program), c.answer);
    EXPECT_EQ(zan.kit.window_count(), 1);
  }

  TestZan zan;
  zan.kit.open_window(0, 0, 24, 79, Border::none, 0x07, 0x07);
  ScreenCopy asked;
  zan.keys.snapshot(asked).key(kKeyEnter);
  confirm_changes(zan.program);
  EXPECT_EQ(copy_attribute(asked, 14, 44), 0x3F);
  EXPECT_EQ(copy_text(asked, 16, 45, 30), " Is this information correct? ");
  EXPECT_EQ(copy_attribute(asked, 16, 46), 0x0F);
  EXPECT_EQ(copy_text(asked, 16, 75, 1), "Y");
  EXPECT_EQ(copy_attribute(asked, 16, 75), 0x0E);
  EXPECT_EQ(asked.cursor.row, 16);
  EXPECT_EQ(asked.cursor.column, 75);
  EXPECT_EQ(copy_attribute(asked, 19, 50), 0x07);  // shadow
}

TEST(SetupFatalExit, PrintsTheKitErrorAndExits) {
  EXPECT_STREQ(fatal_message(2, KitError::none), "Syntax:  ZAN [-r]\n");
  EXPECT_STREQ(fatal_message(3, KitError::none), "Memory allocation error");
  EXPECT_STREQ(fatal_message(1, KitError::coordinates), "Invalid coordinates");
  EXPECT_EXIT(
      {
        TestZan zan;
        zan.program.write_output = [](std::string_view text) {
          std::fwrite(text.data(), 1, text.size(), stderr);
        };
        zan.kit.set_out_of_memory(true);
        zan.run();
      },
      testing::ExitedWithCode(1), "^\nMemory allocation error\n$");
}

}  // namespace
