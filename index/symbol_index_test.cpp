#include "index/symbol_index.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/memory_budget.h"
#include "tests/support/symbol_list_store.h"
#include "tests/support/test_files.h"

namespace {

// Fixture bytes, written out field by field.
std::string header_bytes(uint16_t count) {
  std::string bytes(10, '\0');
  put_u16(bytes, 0, count);
  return bytes;
}
std::string symbol_field(const std::string& symbol) {
  std::string field = symbol + '\0';
  field.resize(9, ' ');
  return field;
}
std::string entry_bytes(const std::string& symbol, uint16_t record_number) {
  std::string bytes = symbol_field(symbol) + "  ";
  put_u16(bytes, 9, record_number);
  return bytes;
}
std::string new_summary_bytes(const std::string& symbol, uint8_t directory) {
  std::string bytes = symbol_field(symbol) + std::string(35, '\0');
  bytes[9] = static_cast<char>(directory);
  put_u32(bytes, 30, 0x4B18967F);  // 9999999.0
  return bytes;
}

struct IndexRun {
  TempDir& dir;
  RecordingConsole console;
  TableHeap heap;
  SymbolIndex index{console, heap, dir.path()};
  explicit IndexRun(TempDir& d) : dir(d) {}
};

void verify(TempDir& dir, SymbolListStore& store, std::string* messages = nullptr) {
  IndexRun run(dir);
  ASSERT_EQ(index_open(run.index), kIndexOpened);
  Directories directories;
  directories.directory_count = static_cast<int16_t>(store.directories.size());
  for (size_t i = 0; i < store.directories.size(); ++i) {
    store.seek_master(store.handle(i), 0, kSeekStart);
    directories.entries[i].master = store.handle(i);
  }
  index_verify(run.index, store, directories);
  EXPECT_EQ(index_close(run.index), 0);
  if (messages) *messages = run.console.text();
}

SymbolListStore two_directories() {
  SymbolListStore store;
  store.directories = {{{"IBM", "T", "AAPL"}}, {{"MSFT", "IBM", "GE"}}};
  return store;
}

std::string expected_ix() {
  return header_bytes(5) + entry_bytes("IBM", 1) + entry_bytes("T", 2) + entry_bytes("AAPL", 3) +
         entry_bytes("MSFT", 4) + entry_bytes("GE", 5);
}
std::string expected_db() {
  return new_summary_bytes("IBM", 0) + new_summary_bytes("T", 0) + new_summary_bytes("AAPL", 0) +
         new_summary_bytes("MSFT", 1) + new_summary_bytes("GE", 1);
}

TEST(IndexVerify, BuildsBothFilesFromNothing) {
  TempDir dir;
  SymbolListStore store = two_directories();
  std::string messages;
  verify(dir, store, &messages);
  EXPECT_EQ(messages,
            "ZANRUN - Verifying quick indexes for 2 Data directories\r\n"
            "ZANRUN - Index verification complete\r\n");
  EXPECT_EQ(read_file(dir.file("ZANSYM1.IX")), expected_ix());
  EXPECT_EQ(read_file(dir.file("ZANSYM1.DB")), expected_db());

  // The next run uses the memory index, finds every symbol and changes nothing.
  verify(dir, store, &messages);
  EXPECT_EQ(messages,
            "ZANRUN - Using memory index for ZANSYM1.IX\r\n"
            "ZANRUN - Verifying quick indexes for 2 Data directories\r\n"
            "ZANRUN - Index verification complete\r\n");
  EXPECT_EQ(read_file(dir.file("ZANSYM1.IX")), expected_ix());
  EXPECT_EQ(read_file(dir.file("ZANSYM1.DB")), expected_db());
}

TEST(IndexVerify, SaysDirectoryForOneOrNone) {
  for (int count : {0, 1}) {
    TempDir dir;
    SymbolListStore store;
    store.directories.resize(count);
    std::string messages;
    verify(dir, store, &messages);
    EXPECT_EQ(messages, "ZANRUN - Verifying quick indexes for " + std::to_string(count) +
                            " Data directory\r\nZANRUN - Index verification complete\r\n");
    EXPECT_EQ(read_file(dir.file("ZANSYM1.IX")), header_bytes(0));
    EXPECT_EQ(read_file(dir.file("ZANSYM1.DB")), "");
  }
}

TEST(IndexFiles, ExistingFilesAreFoundWithoutRegardToCase) {
  TempDir dir;
  write_file(dir.file("zansym1.ix"), header_bytes(1) + entry_bytes("IBM", 1));
  write_file(dir.file("ZanSym1.db"), new_summary_bytes("IBM", 3));
  SymbolListStore store;
  store.directories = {{{"IBM", "T"}}};
  verify(dir, store);
  EXPECT_FALSE(path_exists(dir.file("ZANSYM1.IX")));
  EXPECT_FALSE(path_exists(dir.file("ZANSYM1.DB")));
  EXPECT_EQ(read_file(dir.file("zansym1.ix")),
            header_bytes(2) + entry_bytes("IBM", 1) + entry_bytes("T", 2));
  EXPECT_EQ(read_file(dir.file("ZanSym1.db")),
            new_summary_bytes("IBM", 3) + new_summary_bytes("T", 0));
}

TEST(IndexLookup, ReadsTheSummaryOfTheFirstEntryInFileOrder) {
  TempDir dir;
  std::string second = new_summary_bytes("IBM", 2);
  write_file(dir.file("ZANSYM1.IX"),
             header_bytes(2) + entry_bytes("IBM", 2) + entry_bytes("IBM", 1));
  write_file(dir.file("ZANSYM1.DB"), new_summary_bytes("IBM", 7) + second);
  for (bool memory_index : {false, true}) {
    IndexRun run(dir);
    ASSERT_EQ(index_open(run.index), kIndexOpened);
    if (memory_index) {
      EXPECT_EQ(index_load(run.index), 2);
    }
    SymbolSummary summary;
    ASSERT_EQ(index_lookup(run.index, "IBM", summary), 1);
    EXPECT_EQ(summary.directory, 2);
    EXPECT_EQ(summary.low, 9999999.0f);
    EXPECT_EQ(index_lookup(run.index, "IB", summary), 0);
    // The summary goes back where it was read.
    ASSERT_EQ(index_lookup(run.index, "IBM", summary), 1);
    summary.volume_days = 12;
    summary.volume_sum = 1.5f;
    EXPECT_EQ(index_write_summary(run.index, summary), 1);
    EXPECT_EQ(run.console.text(), "");
  }
  std::string db = read_file(dir.file("ZANSYM1.DB"));
  ASSERT_EQ(db.size(), 88u);
  EXPECT_EQ(get_u16(db, 44 + 16), 12);
  EXPECT_EQ(get_u32(db, 44 + 18), 0x3FC00000u);  // 1.5
}

TEST(IndexLookup, AddedEntriesAreFoundAndAFailedLookupWritesNothing) {
  TempDir dir;
  IndexRun run(dir);
  ASSERT_EQ(index_open(run.index), kIndexOpened);
  index_load(run.index);
  SymbolSummary summary;
  EXPECT_EQ(index_lookup(run.index, "NEW", summary), 0);
  EXPECT_EQ(index_write_summary(run.index, summary), 0);  // no summary is current
  ASSERT_EQ(index_add(run.index, "NEW"), 1);
  ASSERT_EQ(index_lookup(run.index, "NEW", summary), 1);
  EXPECT_STREQ(summary.symbol, "NEW");
  index_close(run.index);
  EXPECT_EQ(read_file(dir.file("ZANSYM1.DB")), new_summary_bytes("NEW", 0));
}

// Additions are held and written in batches, with the summaries last
// given (or their fresh ones); meanwhile lookups find them.  Over more
// additions than one batch takes, with the memory index and without it
// (then each addition is written before the next use of the index).
TEST(IndexAdd, AdditionsAreWrittenInBatchesWithTheSummariesLastGiven) {
  for (bool memory_index : {true, false}) {
    SCOPED_TRACE(memory_index ? "memory index" : "no memory index");
    TempDir dir;
    write_file(dir.file("ZANSYM1.IX"), header_bytes(1) + entry_bytes("OLD", 1));
    write_file(dir.file("ZANSYM1.DB"), new_summary_bytes("OLD", 0));
    IndexRun run(dir);
    ASSERT_EQ(index_open(run.index), kIndexOpened);
    if (memory_index) {
      ASSERT_EQ(index_load(run.index), 1);
    }
    std::string ix = header_bytes(601) + entry_bytes("OLD", 1);
    std::string db = new_summary_bytes("OLD", 0);
    SymbolSummary summary;
    for (int i = 0; i < 600; ++i) {
      const std::string symbol = "S" + std::to_string(i);
      ASSERT_EQ(index_add(run.index, symbol.c_str()), 1) << i;
      ix += entry_bytes(symbol, static_cast<uint16_t>(i + 2));
      // Every third given a summary, the others keep their fresh ones.
      if (i % 3 == 0) {
        summary_init(summary, symbol.c_str());
        summary.directory = static_cast<uint8_t>(i % 7);
        ASSERT_EQ(index_write_summary(run.index, summary), 1);
      }
      db += new_summary_bytes(symbol, i % 3 == 0 ? static_cast<uint8_t>(i % 7) : 0);
      // An earlier addition is found with its summary.
      const int earlier = i / 2 - i / 2 % 3;
      ASSERT_EQ(index_lookup(run.index, ("S" + std::to_string(earlier)).c_str(), summary), 1) << i;
      EXPECT_EQ(summary.directory, earlier % 7) << i;
    }
    ASSERT_EQ(index_lookup(run.index, "OLD", summary), 1);
    index_close(run.index);
    EXPECT_EQ(read_file(dir.file("ZANSYM1.IX")), ix);
    EXPECT_EQ(read_file(dir.file("ZANSYM1.DB")), db);
  }
}

// Damaged index files: the messages of the index, never a crash, and the
// verification goes on.  Entries that lookups cannot use make the index
// rebuilt from what of it holds, never extended by a second entry that no
// lookup reaches.
struct DamageCase {
  const char* name;
  std::string ix;
  std::string db;
  std::string messages;  // what the verification prints before its own lines
  uint16_t entries_after;
  bool found_after;
};

TEST(IndexDamage, DamagedFilesGiveMessagesAndTheRunGoesOn) {
  const DamageCase cases[] = {
      {"summary of another symbol", header_bytes(1) + entry_bytes("IBM", 1),
       new_summary_bytes("XYZ", 0),
       "ZANRUN - entries of ZANSYM1.IX that do not fit ZANSYM1.DB: 1 of 1..the symbol index is "
       "rebuilt\r\n"
       "ZANRUN - Verifying quick indexes for 1 Data directory\r\n",
       1, true},
      {"entry count past the end", header_bytes(5) + entry_bytes("IBM", 1) + entry_bytes("T", 2),
       new_summary_bytes("IBM", 0) + new_summary_bytes("T", 0),
       "\aError building symbol index..record 2\r\n"
       "ZANRUN - entries of ZANSYM1.IX that do not fit ZANSYM1.DB: 3 of 5..the symbol index is "
       "rebuilt\r\n"
       "ZANRUN - Using memory index for ZANSYM1.IX\r\n"
       "ZANRUN - Verifying quick indexes for 1 Data directory\r\n",
       2, true},
      {"record number past the summaries", header_bytes(1) + entry_bytes("IBM", 40), "",
       "ZANRUN - entries of ZANSYM1.IX that do not fit ZANSYM1.DB: 1 of 1..the symbol index is "
       "rebuilt\r\n"
       "ZANRUN - Verifying quick indexes for 1 Data directory\r\n",
       1, true},
      {"short header", "\x03\x00\x01", "",
       "ZANRUN - Verifying quick indexes for 1 Data directory\r\n", 1, true},
      {"partial summary record", header_bytes(0), std::string(50, 'z'),
       "ZANRUN - Verifying quick indexes for 1 Data directory\r\n", 1, true},
      {"negative entry count", header_bytes(0xFFFF) + entry_bytes("OLD", 1),
       new_summary_bytes("OLD", 0), "ZANRUN - Verifying quick indexes for 1 Data directory\r\n", 1,
       true},
      {"interrupted addition", header_bytes(0) + entry_bytes("OLD", 1), new_summary_bytes("OLD", 0),
       "ZANRUN - Verifying quick indexes for 1 Data directory\r\n", 1, true},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir.file("ZANSYM1.IX"), c.ix);
    write_file(dir.file("ZANSYM1.DB"), c.db);
    SymbolListStore store;
    store.directories = {{{"IBM"}}};
    std::string messages;
    verify(dir, store, &messages);
    EXPECT_EQ(messages, c.messages + "ZANRUN - Index verification complete\r\n");
    std::string ix = read_file(dir.file("ZANSYM1.IX"));
    ASSERT_GE(ix.size(), 10u);
    EXPECT_EQ(get_u16(ix, 0), c.entries_after);

    // Deleting both files lets the next run rebuild them.
    IndexRun run(dir);
    ASSERT_EQ(index_open(run.index), kIndexOpened);
    index_load(run.index);
    SymbolSummary summary;
    EXPECT_EQ(index_lookup(run.index, "IBM", summary), c.found_after ? 1 : 0);
    index_close(run.index);
    unlink(dir.file("ZANSYM1.IX").c_str());
    unlink(dir.file("ZANSYM1.DB").c_str());
    verify(dir, store);
    EXPECT_EQ(read_file(dir.file("ZANSYM1.IX")), header_bytes(1) + entry_bytes("IBM", 1));
    EXPECT_EQ(read_file(dir.file("ZANSYM1.DB")), new_summary_bytes("IBM", 0));
  }
}

// An index whose entries name summaries of other symbols, as an older run
// left it: IBM's entry names T's summary and T's IBM's, and each run added
// a second entry of each that no lookup ever reached.  The rebuild keeps
// each symbol's first usable entry with its summary, figures and all, and
// the verification adds the securities left without one.
TEST(IndexDamage, EntriesThatDisagreeAreRebuiltNotExtended) {
  TempDir dir;
  std::string gm = new_summary_bytes("GM", 2);
  put_u16(gm, 14, 41);  // last_record
  put_u16(gm, 16, 40);  // volume_days
  write_file(dir.file("ZANSYM1.IX"), header_bytes(5) + entry_bytes("IBM", 2) + entry_bytes("T", 1) +
                                         entry_bytes("GM", 3) + entry_bytes("IBM", 4) +
                                         entry_bytes("GM", 5));
  write_file(dir.file("ZANSYM1.DB"), new_summary_bytes("IBM", 0) + new_summary_bytes("T", 0) + gm +
                                         new_summary_bytes("IBM", 1) + new_summary_bytes("GM", 0));
  SymbolListStore store;
  store.directories = {{{"IBM", "T", "GM"}}};
  std::string messages;
  verify(dir, store, &messages);
  EXPECT_EQ(messages,
            "ZANRUN - entries of ZANSYM1.IX that do not fit ZANSYM1.DB: 3 of 5..the symbol index "
            "is rebuilt\r\n"
            "ZANRUN - Using memory index for ZANSYM1.IX\r\n"
            "ZANRUN - Verifying quick indexes for 1 Data directory\r\n"
            "ZANRUN - Index verification complete\r\n");
  EXPECT_EQ(read_file(dir.file("ZANSYM1.IX")),
            header_bytes(3) + entry_bytes("GM", 1) + entry_bytes("IBM", 2) + entry_bytes("T", 3));
  EXPECT_EQ(read_file(dir.file("ZANSYM1.DB")),
            gm + new_summary_bytes("IBM", 1) + new_summary_bytes("T", 0));

  // The next verification finds every security and changes nothing.
  const std::string ix = read_file(dir.file("ZANSYM1.IX"));
  const std::string db = read_file(dir.file("ZANSYM1.DB"));
  verify(dir, store, &messages);
  EXPECT_EQ(messages,
            "ZANRUN - Using memory index for ZANSYM1.IX\r\n"
            "ZANRUN - Verifying quick indexes for 1 Data directory\r\n"
            "ZANRUN - Index verification complete\r\n");
  EXPECT_EQ(read_file(dir.file("ZANSYM1.IX")), ix);
  EXPECT_EQ(read_file(dir.file("ZANSYM1.DB")), db);
}

TEST(IndexAdd, AnInterruptedAdditionIsWrittenOver) {
  TempDir dir;
  // One counted entry, then an entry and summary whose count never came.
  write_file(dir.file("ZANSYM1.IX"),
             header_bytes(1) + entry_bytes("A", 1) + entry_bytes("LOST", 2));
  write_file(dir.file("ZANSYM1.DB"), new_summary_bytes("A", 0) + new_summary_bytes("LOST", 0));
  IndexRun run(dir);
  ASSERT_EQ(index_open(run.index), kIndexOpened);
  EXPECT_EQ(index_load(run.index), 1);
  ASSERT_EQ(index_add(run.index, "B"), 1);
  index_close(run.index);
  EXPECT_EQ(read_file(dir.file("ZANSYM1.IX")),
            header_bytes(2) + entry_bytes("A", 1) + entry_bytes("B", 3));
  EXPECT_EQ(read_file(dir.file("ZANSYM1.DB")),
            new_summary_bytes("A", 0) + new_summary_bytes("LOST", 0) + new_summary_bytes("B", 0));
}

TEST(IndexLock, ASecondLoaderIsRefusedWhileTheFirstHoldsTheIndex) {
  TempDir dir;
  IndexRun first(dir);
  IndexRun second(dir);
  ASSERT_EQ(index_open(first.index), kIndexOpened);
  EXPECT_EQ(index_open(first.index), kIndexAlreadyOpen);
  EXPECT_EQ(index_open(second.index), kIndexLocked);
  EXPECT_EQ(second.console.text(), "\aZANRUN - ZANSYM1.IX is in use by another ZANRUN run\r\n");
  EXPECT_EQ(second.index.ix_fd, -1);
  index_close(first.index);
  EXPECT_EQ(index_open(second.index), kIndexOpened);
}

TEST(IndexWriteSummary, AWriteThatFailsStopsTheRun) {
  // The summary of an addition (written with its batch, here as the index
  // closes) and that of a security indexed before.
  for (bool indexed_before : {false, true}) {
    SCOPED_TRACE(indexed_before ? "indexed before" : "addition");
    TempDir dir;
    IndexRun run(dir);
    ASSERT_EQ(index_open(run.index), kIndexOpened);
    index_load(run.index);
    ASSERT_EQ(index_add(run.index, "IBM"), 1);
    SymbolSummary summary;
    summary_init(summary, "IBM");
    if (indexed_before) {
      index_close(run.index);
      ASSERT_EQ(index_open(run.index), kIndexOpened);
      index_load(run.index);
      ASSERT_EQ(index_lookup(run.index, "IBM", summary), 1);
    }
    // The summaries' descriptor made read-only: every write to it fails.
    int read_only = ::open(dir.file("ZANSYM1.DB").c_str(), O_RDONLY);
    ASSERT_GE(read_only, 0);
    dup2(read_only, run.index.db_fd);
    ::close(read_only);
    // The run stops with 255 and the message names the file and the error,
    // once: the stopped index writes nothing more.
    const size_t told = run.console.text().size();
    EXPECT_EQ(index_write_summary(run.index, summary), indexed_before ? 0 : 1);
    EXPECT_EQ(index_close(run.index), -1);
    EXPECT_TRUE(run.index.stop.stopped());
    EXPECT_EQ(run.index.stop.exit_status(), 255);
    const std::string shown = run.console.text().substr(told);
    EXPECT_TRUE(std::regex_match(
        shown, std::regex("\a\r\nZANRUN - Unable to write [^\r]*ZANSYM1\\.DB: "
                          "Bad file descriptor\r\n"
                          "ZANRUN - update stopped; the next run completes it\r\n")))
        << shown;
    EXPECT_EQ(index_add(run.index, "SONY"), 0);
    EXPECT_EQ(run.console.text().substr(told), shown);
  }
}

TEST(IndexRecords, EncodeAndDecodeEveryField) {
  SymbolSummary summary;
  summary_init(summary, "LONGNAME9");
  EXPECT_STREQ(summary.symbol, "LONGNAME");
  summary.directory = 9;
  summary.master_offset = -2;
  summary.last_record = 300;
  summary.volume_days = 50;
  summary.volume_sum = 2.0f;
  summary.high = 1.0f;
  summary.high_date = 1260409.0f;
  summary.low_date = 920409.0f;
  summary.price_change_pct = -0.5f;
  unsigned char bytes[kSummaryRecordSize];
  encode_summary(summary, bytes);
  std::string expected = symbol_field("LONGNAME") + std::string(35, '\0');
  expected[9] = 9;
  put_u32(expected, 10, 0xFFFFFFFEu);
  put_u16(expected, 14, 300);
  put_u16(expected, 16, 50);
  put_u32(expected, 18, 0x40000000u);
  put_u32(expected, 22, 0x3F800000u);
  put_u32(expected, 26, 0x4999DBC8u);  // 1260409.0
  put_u32(expected, 30, 0x4B18967Fu);
  put_u32(expected, 34, 0x4960B590u);  // 920409.0
  put_u32(expected, 38, 0xBF000000u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), sizeof bytes), expected);
  SymbolSummary back = decode_summary(bytes);
  unsigned char again[kSummaryRecordSize];
  encode_summary(back, again);
  EXPECT_EQ(std::memcmp(again, bytes, sizeof bytes), 0);
  EXPECT_STREQ(back.symbol, "LONGNAME");
  EXPECT_EQ(back.master_offset, -2);
  EXPECT_EQ(back.high_date, 1260409.0f);
}

}  // namespace
