// The built zanrun on a copy of a directory MetaStock itself wrote: 255
// securities in Master and Emaster, 207 more in Xmaster with F256.MWD to
// F462.MWD.  What the loader leaves is read back byte by byte and checked
// against the rules such a directory keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/msp_bytes.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

// Tries the places in order and takes the first that holds an Xmaster. An empty path means none
// was found, and SetUp turns that into a skipped test.
fs::path fixture_directory() {
  const fs::path candidates[] = {
      fs::path(ZAN_SOURCE_DIR) / "../shared/fixtures/metastock-equis",
      fs::path(ZAN_SOURCE_DIR) / "../../shared/fixtures/metastock-equis",
      "/work/shared/fixtures/metastock-equis",
  };
  for (const auto& candidate : candidates)
    if (fs::exists(candidate / "Xmaster")) return candidate;
  return {};
}

// Reads a fixed-width text field. The cut at the first zero byte comes before the trimming, so
// bytes left over behind the zero never count, and blanks in front of it are removed too.
std::string text_at(const std::string& bytes, size_t at, size_t width) {
  std::string text = bytes.substr(at, width);
  text = text.substr(0, text.find('\0'));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// First and last dates of a data file of records of length bytes, as the
// header counts them.
std::pair<float, float> data_dates(const std::string& data, size_t length) {
  // The count in the header includes the header itself as record 1. With five days it is 6, and
  // for 28-byte records the first day stands at 28 and the last at 28 * 5 = 140. A count below 2
  // means no days and gives two zero dates.
  const int last = static_cast<int16_t>(get_u16(data, 2));
  if (last < 2) return {0, 0};
  return {msp::from_mbf(get_u32(data, length)),
          msp::from_mbf(get_u32(data, length * static_cast<size_t>(last - 1)))};
}

// Works on a copy in D0 while source stays untouched, so that expected bytes can be derived from
// the originals after a run.
class ExtendedDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    source = fixture_directory();
    if (source.empty()) GTEST_SKIP() << "no fixture directory";
    fs::create_directory(dir.file("D0"));
    fs::copy(source, dir.file("D0"), fs::copy_options::recursive);
    // A copied file can take over the mode of a read-only fixture, and the loader must be able to
    // write to it.
    for (const auto& entry : fs::directory_iterator(dir.file("D0")))
      fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write);
    write_file(dir.file("zan.cnf"),
               crlf("DATA_FORMAT 0\nASCII_OUTPUT_FORMAT 2\nMSP_DATA_DIR0 D0\n"));
  }
  RunResult run(const std::vector<std::string>& args, const std::string& input = "") {
    return run_program(ZANRUN_PATH, args, zanrun_options(dir.path(), input));
  }
  std::string bytes(const std::string& name) { return read_file(dir.file("D0/" + name)); }
  std::string original(const std::string& name) { return read_file((source / name).string()); }

  // Every rule the directory keeps, for every record.
  void expect_consistent() {
    // The ASSERT macros return from this function and not from the test that called it, so the
    // test goes on after such a failure.
    const std::string m = bytes("Master"), e = bytes("Emaster"), x = bytes("Xmaster");
    const int count = get_u16(m, 0);
    ASSERT_EQ(count, 255);
    EXPECT_EQ(get_u16(e, 0), count);
    EXPECT_EQ(get_u16(e, 2), get_u16(m, 2));
    EXPECT_EQ(e.substr(49, 4), m.substr(49, 4));
    std::set<std::string> symbols;
    for (int i = 0; i < count; ++i) {
      // A header takes the room of one record, 53 bytes in Master and 192 in Emaster, so record i
      // starts at i + 1 record lengths. Both files list the securities in the same order.
      const std::string mr = m.substr(53 * (i + 1), 53), er = e.substr(192 * (i + 1), 192);
      const std::string symbol = text_at(mr, 36, 8);
      SCOPED_TRACE(symbol);
      // The set is also filled by the Xmaster loop below, so a symbol may not appear twice in one
      // file or once in each.
      EXPECT_TRUE(symbols.insert(symbol).second);
      EXPECT_EQ(er[2], mr[0]);
      EXPECT_EQ(er[6], mr[4]);
      EXPECT_EQ(text_at(er, 11, 14), symbol);
      EXPECT_EQ(text_at(er, 32, 16), text_at(mr, 7, 16));
      EXPECT_EQ(er[60], mr[33]);
      // Master keeps its dates in Microsoft binary format and Emaster keeps the same dates as IEEE
      // floats, so both are converted before they are compared.
      const float first = msp::from_mbf(get_u32(mr, 25)), last = msp::from_mbf(get_u32(mr, 29));
      EXPECT_EQ(ieee_at(er, 64), first);
      EXPECT_EQ(ieee_at(er, 72), last);
      // This field holds the date as an integer with the full year: 1260409 + 19000000 = 20260409.
      EXPECT_EQ(get_u32(er, 126), static_cast<uint32_t>(first) + 19000000u);
      // The file number is one byte and char may be signed; without the cast, number 200 would
      // give F-56.DAT.
      auto [data_first, data_last] =
          data_dates(bytes("F" + std::to_string(static_cast<uint8_t>(mr[0])) + ".DAT"), mr[3]);
      EXPECT_EQ(data_first, first);
      EXPECT_EQ(data_last, last);
    }
    ASSERT_EQ(x.substr(0, 4), "\x5D\xFE\x58\x4D");
    const int xcount = get_u16(x, 10);
    EXPECT_EQ(get_u16(x, 14), xcount);
    // One header and xcount records of 150 bytes with nothing behind them: 31200 bytes for 207
    // securities.
    EXPECT_EQ(x.size(), 150u * (xcount + 1));
    EXPECT_EQ(x.substr(6, 4), e.substr(49, 4));
    int highest = 0;
    for (int i = 0; i < xcount; ++i) {
      const std::string xr = x.substr(150 * (i + 1), 150);
      const std::string symbol = text_at(xr, 1, 15);
      SCOPED_TRACE(symbol);
      EXPECT_TRUE(symbols.insert(symbol).second);
      EXPECT_EQ(xr[0], 1);
      EXPECT_EQ(xr[62], 'D');
      const int number = get_u16(xr, 65);
      EXPECT_GE(number, 256);
      highest = std::max(highest, number);
      // The record length is not stored as such in Xmaster; 0x7F in byte 70 goes with seven 4-byte
      // fields, otherwise five are taken.
      const size_t length = xr[70] == 0x7F ? 28 : 20;
      auto [data_first, data_last] =
          data_dates(bytes("F" + std::to_string(number) + ".MWD"), length);
      EXPECT_EQ(get_u32(xr, 104), get_u32(xr, 108));
      EXPECT_EQ(get_u32(xr, 108), static_cast<uint32_t>(data_first) + 19000000u);
      EXPECT_EQ(get_u32(xr, 116), static_cast<uint32_t>(data_last) + 19000000u);
    }
    // The header holds the next free file number, so 463 when the highest file in use is F462.MWD.
    EXPECT_EQ(get_u16(x, 18), highest + 1);
  }

  TempDir dir;
  fs::path source;
};

// One more 28-byte day at the end of a data file, and its header's count.
std::string appended(std::string data, const std::vector<float>& fields) {
  // The header count goes up together with the bytes added below. The number of values has to
  // match the record length of the file: seven for 28 bytes, five for 20.
  put_u16(data, 2, static_cast<uint16_t>(get_u16(data, 2) + 1));
  for (float value : fields) {
    std::string field(4, '\0');
    put_u32(field, 0, msp::mbf_bits(value));
    data += field;
  }
  return data;
}

TEST_F(ExtendedDirectory, AnUpdateKeepsEveryFileInStepAndChangesNothingElse) {
  // The fixture is checked before the loader touches it, so a later failure is known to come from
  // the run.
  expect_consistent();
  // ASR stands in Master (record 0, F1.DAT), RCF in Xmaster (record 0,
  // F256.MWD); ZNEW is new, and Master is full.
  write_file(dir.file("QUOTES.PRN"), crlf("ASR,1260409,12.5,11.5,12,5000\n"
                                          "RCF,1260409,3.5,3.25,3.5,700\n"
                                          "ZNEW,1260409,8,7,7.5,900\n"));
  // The input answers the questions about ZNEW; its first line is the name expected in the new
  // record below.
  RunResult r = run({"-a", "QUOTES.PRN"}, "ZED NEW\n1\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("ZAN - "), std::string::npos) << r.out;
  expect_consistent();

  // What was meant to change, worked out from the original bytes.
  std::map<std::string, std::string> expected;
  // The quote line gives date, high, low, close and volume. The second and the last of the seven
  // fields have no source there and are expected as 0.
  expected["F1.DAT"] = appended(original("F1.DAT"), {1260409, 0, 12.5f, 11.5f, 12, 5000, 0});
  expected["F256.MWD"] = appended(original("F256.MWD"), {1260409, 0, 3.5f, 3.25f, 3.5f, 700, 0});
  std::string master = original("Master");
  // Record 0 follows the 53-byte header and its last date is at 29. The first date stays, as a day
  // was added at the end.
  put_u32(master, 53 + 29, msp::mbf_bits(1260409));
  expected["Master"] = master;
  std::string emaster = original("Emaster");
  put_u32(emaster, 192 + 72, ieee_bits(1260409));
  expected["Emaster"] = emaster;
  std::string xmaster = original("Xmaster");
  put_u32(xmaster, 150 + 116, 20260409);
  // The new security raises both counts from 207 to 208, and the next free number from 463 to 464.
  put_u16(xmaster, 10, 208);
  put_u16(xmaster, 14, 208);
  put_u16(xmaster, 18, 464);
  std::string record(150, '\0');
  record[0] = 1;
  // Each replace puts in as many bytes as it takes out, so the record keeps its 150 bytes and the
  // fields behind stay in place.
  record.replace(1, 4, "ZNEW");
  record.replace(16, 7, "ZED NEW");
  record[62] = 'D';
  put_u16(record, 65, 463);
  record[70] = 0x1F;
  // With a single day stored, the first and the last date are the same.
  put_u32(record, 104, 20260409);
  put_u32(record, 108, 20260409);
  put_u32(record, 116, 20260409);
  expected["Xmaster"] = xmaster + record;
  // An empty data file is a 20-byte header with count 1; appended() makes it 2 and adds one
  // 20-byte day.
  std::string new_data(20, '\0');
  put_u16(new_data, 2, 1);
  expected["F463.MWD"] = appended(new_data, {1260409, 8, 7, 7.5f, 900});

  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.file("D0"))) {
    const std::string name = entry.path().filename().string();
    names.insert(name);
    auto it = expected.find(name);
    if (it == expected.end()) {
      // A file without an expected change must still equal the fixture byte for byte.
      EXPECT_EQ(bytes(name), original(name)) << name;
    } else {
      EXPECT_EQ(bytes(name), it->second) << name;
    }
  }
  EXPECT_EQ(names.size(), 466u + 1u);  // the fixture's files and F463.MWD

  // The position hint of RCF (its XMASTER record's offset, marked as such)
  // is kept in the index and finds it in the next run.
  const std::string entries = read_file(dir.file("ZANSYM1.IX"));
  int record_number = 0;
  // Entries of 11 bytes follow a 10-byte header, with the symbol in front and a 16-bit record
  // number at 9. The zero byte is part of the comparison, so a longer symbol starting with RCF
  // does not match.
  for (size_t at = 10; at + 11 <= entries.size(); at += 11)
    if (entries.compare(at, 4, std::string("RCF\0", 4)) == 0)
      record_number = get_u16(entries, at + 9);
  ASSERT_GT(record_number, 0);
  // Records are 44 bytes and numbered from 1, hence the subtraction; 0 above means that RCF was
  // not found.
  EXPECT_EQ(get_u32(read_file(dir.file("ZANSYM1.DB")), 44 * (record_number - 1) + 10),
            0x40000000u | 150u);
  write_file(dir.file("QUOTES.PRN"), crlf("RCF,1260410,3.75,3.5,3.75,800\n"));
  r = run({"-a", "QUOTES.PRN"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  expect_consistent();
  EXPECT_EQ(get_u32(bytes("Xmaster"), 150 + 116), 20260410u);
}

TEST_F(ExtendedDirectory, TheListingShowsEverySecurityWithItsDataFile) {
  RunResult r = run({"-p"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<std::string> lines = lines_of(r.out);
  // Three heading lines, then 255 securities of Master and 207 of Xmaster.
  ASSERT_EQ(lines.size(), 3u + 462u) << r.out;
  const std::string m = original("Master"), x = original("Xmaster");
  for (int i = 0; i < 462; ++i) {
    std::string symbol, file;
    if (i < 255) {
      symbol = text_at(m, 53 * (i + 1) + 36, 8);
      file = "F" + std::to_string(static_cast<uint8_t>(m[53 * (i + 1)])) + ".DAT";
    } else {
      // Index 255 is the first record of Xmaster, at 150 behind its header.
      const size_t at = 150 * (i - 255 + 1);
      symbol = text_at(x, at + 1, 15);
      file = "F" + std::to_string(get_u16(x, at + 65)) + ".MWD";
    }
    const std::string& line = lines[3 + i];
    // The column is eight wide: shorter symbols are padded, and longer ones from Xmaster are
    // compared by their first eight characters.
    EXPECT_EQ(line.substr(20, 8), (symbol + std::string(8, ' ')).substr(0, 8)) << line;
    // Trailing blanks go first; otherwise the search for the last blank would end behind the file
    // name and give an empty word.
    std::string last_word = line.substr(0, line.find_last_not_of(' ') + 1);
    last_word = last_word.substr(last_word.find_last_of(' ') + 1);
    EXPECT_EQ(last_word, file) << line;
  }
}

}  // namespace
