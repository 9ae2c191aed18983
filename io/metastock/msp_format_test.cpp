#include "io/metastock/msp_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "io/metastock/mbf.h"
#include "io/metastock/msp_format_vectors.h"
#include "platform/byte_order.h"

namespace {

// Words a data file can hold that do not read back as themselves or sit
// at the edges of the conversion: zeros with stray fraction bits, the
// exponents below the smallest IEEE normal, the largest MBF values, signs.
const uint32_t kEdgeWords[] = {
    0x00000000u, 0x00000001u, 0x00800000u, 0x007FFFFFu, 0x01000000u, 0x01400000u,
    0x02000000u, 0x027FFFFFu, 0x03000000u, 0x03800000u, 0x81000000u, 0x81800000u,
    0xFE7FFFFFu, 0xFF000000u, 0xFF7FFFFFu, 0xFFFFFFFFu, 0x94600000u, 0x9560B590u,
};

// Values a record in memory can hold that have no MBF twin or only one
// way to be written: zeros of both signs, subnormals, infinities, NaNs,
// values too large for MBF.
const float kEdgeValues[] = {
    0.0f,
    -0.0f,
    std::numeric_limits<float>::denorm_min(),
    -std::numeric_limits<float>::denorm_min(),
    std::numeric_limits<float>::min(),
    std::numeric_limits<float>::max(),
    -std::numeric_limits<float>::max(),
    std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(),
    std::numeric_limits<float>::quiet_NaN(),
    std::numeric_limits<float>::signaling_NaN(),
    1e38f,
    920409.0f,
    12.5f,
};

// Records of random fields, about one field in five an edge word.
std::vector<uint8_t> random_records(std::mt19937& random, int field_count, int32_t count) {
  const size_t length = static_cast<size_t>(field_count) * kFieldSize;
  std::vector<uint8_t> bytes(length * static_cast<size_t>(count));
  for (size_t at = 0; at < bytes.size(); at += kFieldSize) {
    uint32_t word = static_cast<uint32_t>(random());
    if (random() % 5 == 0) word = kEdgeWords[random() % std::size(kEdgeWords)];
    store_u32(bytes.data() + at, word);
  }
  return bytes;
}

// The branchless conversion every record read goes through gives the
// bits of mbf_to_float, for the edge words and for random ones.
TEST(PriceRecords, WordConversionAsMbfToFloat) {
  std::mt19937 random(10);
  std::vector<uint32_t> words(std::begin(kEdgeWords), std::end(kEdgeWords));
  for (int i = 0; i < 100000; ++i) words.push_back(static_cast<uint32_t>(random()));
  for (uint32_t word : words) {
    uint8_t mbf[4];
    store_u32(mbf, word);
    const float value = mbf_to_float(mbf);
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    ASSERT_EQ(msp_vectors::ieee_bits_of_mbf_word(word), bits) << std::hex << word;
  }
}

TEST(PriceRecords, DecodedAtOnceAsOneByOne) {
  std::mt19937 random(11);
  for (int field_count : {5, 7}) {
    SCOPED_TRACE(field_count);
    const int length = field_count * kFieldSize;
    const int32_t count = 3000;
    const std::vector<uint8_t> bytes = random_records(random, field_count, count);
    std::vector<PriceRecord> at_once(count);
    const int32_t own_form =
        decode_prices(bytes.data(), field_count, length, count, at_once.data());
    int32_t written_back = count;  // the first record whose encoding is not its bytes
    for (int32_t i = 0; i < count; ++i) {
      const uint8_t* at = bytes.data() + static_cast<size_t>(i) * static_cast<size_t>(length);
      PriceRecord one;
      decode_price(at, field_count, one);
      ASSERT_EQ(std::memcmp(&one, &at_once[static_cast<size_t>(i)], sizeof one), 0) << i;
      uint8_t encoded[kMaxDataRecordSize];
      encode_price(one, field_count, encoded);
      if (written_back == count && std::memcmp(encoded, at, static_cast<size_t>(length)) != 0)
        written_back = i;
    }
    EXPECT_EQ(own_form, written_back);
    EXPECT_EQ(records_read_back_as_read(bytes.data(), field_count, length, count), written_back);
  }
}

// The five-field decoding of 128-bit and of 256-bit vectors (where the
// processor has them) against decode_price one record at a time, over
// runs of every length about the words and records each step takes.
TEST(PriceRecords, BothVectorDecodingsDecodeAsOneByOne) {
  std::mt19937 random(17);
  const int length = 5 * kFieldSize;
  for (bool wide : {false, true}) {
    if (wide && !msp_decoding::wide_decoding()) continue;
    for (int32_t count = 1; count <= 200; ++count) {
      SCOPED_TRACE(std::to_string(count) + (wide ? " wide" : " narrow"));
      std::vector<uint8_t> bytes = random_records(random, 5, count);
      // Half the runs start in their own form, so that the record that
      // is not can stand anywhere.
      if (count % 2 == 0)
        for (size_t at = 0; at < bytes.size(); at += kFieldSize)
          if ((load_u32(bytes.data() + at) >> 24) <= 2 && random() % 8 != 0)
            store_u32(bytes.data() + at, load_u32(bytes.data() + at) | 0x03000000u);
      std::vector<PriceRecord> prices(static_cast<size_t>(count) + 1);
      prices[static_cast<size_t>(count)].date = 7;  // past the records: untouched
      const int32_t own_form =
          wide ? msp_decoding::decode_five_fields_wide(bytes.data(), count, prices.data())
               : msp_decoding::decode_five_fields_narrow(bytes.data(), count, prices.data());
      for (int32_t i = 0; i < count; ++i) {
        PriceRecord one;
        decode_price(bytes.data() + static_cast<size_t>(i) * length, 5, one);
        ASSERT_EQ(std::memcmp(&one, &prices[static_cast<size_t>(i)], sizeof one), 0) << i;
      }
      EXPECT_EQ(prices[static_cast<size_t>(count)].date, 7);
      EXPECT_EQ(own_form, records_read_back_as_read(bytes.data(), 5, length, count));
    }
  }
}

// Each vector form of the five-field work against its plain reference,
// over runs of every length about the words and records each step takes,
// records of 20 bytes and longer, with edge words and edge values in
// them, and records in memory that are the bytes' own reading or not.
TEST(PriceRecords, EachVectorFormGivesWhatThePlainFormGives) {
  std::mt19937 random(23);
  for (int32_t count = 0; count <= 150; ++count) {
    for (int length : {5 * kFieldSize, 5 * kFieldSize + 4}) {
      SCOPED_TRACE(std::to_string(count) + " records of " + std::to_string(length) + " bytes");
      std::vector<uint8_t> bytes = random_records(random, length / kFieldSize, count);
      // Most runs mostly in their own form, so that the first record that
      // is not can stand anywhere.
      if (count % 3 != 0)
        for (size_t at = 0; at < bytes.size(); at += kFieldSize)
          if ((load_u32(bytes.data() + at) >> 24) <= 2 && random() % 16 != 0)
            store_u32(bytes.data() + at, load_u32(bytes.data() + at) | 0x03000000u);
      std::vector<PriceRecord> prices(static_cast<size_t>(count));
      for (int32_t i = 0; i < count; ++i) {
        decode_price(bytes.data() + static_cast<size_t>(i) * static_cast<size_t>(length), 5,
                     prices[static_cast<size_t>(i)]);
        if (random() % 8 == 0)
          prices[static_cast<size_t>(i)].close = kEdgeValues[random() % std::size(kEdgeValues)];
      }
      const int32_t own_form =
          msp_vectors::five_fields_in_own_form_plain(bytes.data(), length, count);
      const int32_t encoded =
          msp_vectors::five_fields_encoded_as_plain(prices.data(), length, count, bytes.data());
#if defined(ZAN_MSP_SSE2)
      EXPECT_EQ(msp_vectors::five_fields_in_own_form_sse2(bytes.data(), length, count), own_form);
      EXPECT_EQ(
          msp_vectors::five_fields_encoded_as_sse2(prices.data(), length, count, bytes.data()),
          encoded);
#endif
      if (length != 5 * kFieldSize) continue;
      std::vector<PriceRecord> plain(static_cast<size_t>(count) + 1);
      EXPECT_EQ(msp_vectors::decode_five_fields_plain(bytes.data(), count, plain.data()), own_form);
      using Decoding = int32_t (*)(const uint8_t*, int32_t, PriceRecord*);
      std::vector<Decoding> decodings;
#if defined(ZAN_MSP_SSE2)
      decodings.push_back(msp_vectors::decode_five_fields_sse2);
#endif
#if defined(ZAN_MSP_AVX2)
      if (msp_vectors::avx2_available()) decodings.push_back(msp_vectors::decode_five_fields_avx2);
#endif
      for (Decoding decoding : decodings) {
        std::vector<PriceRecord> vector(static_cast<size_t>(count) + 1);
        vector[static_cast<size_t>(count)].date = 7;  // past the records: untouched
        EXPECT_EQ(decoding(bytes.data(), count, vector.data()), own_form);
        EXPECT_EQ(std::memcmp(vector.data(), plain.data(),
                              static_cast<size_t>(count) * sizeof(PriceRecord)),
                  0);
        EXPECT_EQ(vector[static_cast<size_t>(count)].date, 7);
      }
    }
  }
}

// Records whose words all read back as themselves but for one edge word
// anywhere: the count of those in their own form stops just before it.
TEST(PriceRecords, TheRecordsInTheirOwnFormAreCountedUpToTheFirstThatIsNot) {
  std::mt19937 random(13);
  for (int field_count : {5, 7}) {
    const int length = field_count * kFieldSize;
    for (int round = 0; round < 300; ++round) {
      const int32_t count = 1 + static_cast<int32_t>(random() % 50);
      std::vector<uint8_t> bytes(static_cast<size_t>(count) * static_cast<size_t>(length));
      for (size_t at = 0; at < bytes.size(); at += kFieldSize)
        store_u32(bytes.data() + at, (static_cast<uint32_t>(random()) & 0x00FFFFFFu) |
                                         (3u + static_cast<uint32_t>(random()) % 253u) << 24);
      int32_t expected = count;
      if (round % 4 != 0) {
        const size_t word = random() % (bytes.size() / kFieldSize);
        const uint32_t edge = kEdgeWords[random() % std::size(kEdgeWords)];
        store_u32(bytes.data() + word * kFieldSize, edge);
        if (!((edge >> 24) > 2 || edge == 0))
          expected = static_cast<int32_t>(word * kFieldSize / static_cast<size_t>(length));
      }
      std::vector<PriceRecord> prices(static_cast<size_t>(count));
      ASSERT_EQ(decode_prices(bytes.data(), field_count, length, count, prices.data()), expected)
          << field_count << " " << round;
      ASSERT_EQ(records_read_back_as_read(bytes.data(), field_count, length, count), expected);
    }
  }
}

// The first record, counting from 0, that encode_price would not write as
// the bytes stand: what prices_encoded_as must find.
int32_t first_not_encoded(const std::vector<PriceRecord>& prices, int field_count,
                          const std::vector<uint8_t>& bytes) {
  const size_t length = static_cast<size_t>(field_count) * kFieldSize;
  for (size_t i = 0; i < prices.size(); ++i) {
    uint8_t encoded[kMaxDataRecordSize];
    encode_price(prices[i], field_count, encoded);
    if (std::memcmp(encoded, bytes.data() + i * length, length) != 0)
      return static_cast<int32_t>(i);
  }
  return static_cast<int32_t>(prices.size());
}

TEST(PriceRecords, ComparedAtOnceAsTheirEncodingCompares) {
  std::mt19937 random(12);
  for (int field_count : {5, 7}) {
    SCOPED_TRACE(field_count);
    const int length = field_count * kFieldSize;
    for (int round = 0; round < 400; ++round) {
      const int32_t count = 1 + static_cast<int32_t>(random() % 40);
      std::vector<uint8_t> bytes = random_records(random, field_count, count);
      std::vector<PriceRecord> prices(static_cast<size_t>(count));
      decode_prices(bytes.data(), field_count, length, count, prices.data());
      // One field changed in memory, to an edge value or a neighbour of
      // what it read as, or one word of the file changed.
      const size_t record = random() % static_cast<size_t>(count);
      float* fields = &prices[record].date;
      const int field = static_cast<int>(random() % static_cast<unsigned>(field_count));
      switch (random() % 3) {
        case 0:
          fields[field] = kEdgeValues[random() % std::size(kEdgeValues)];
          break;
        case 1:
          fields[field] = std::nextafter(fields[field], 1e30f);
          break;
        default:
          store_u32(bytes.data() + record * static_cast<size_t>(length) +
                        static_cast<size_t>(field) * kFieldSize,
                    kEdgeWords[random() % std::size(kEdgeWords)]);
      }
      ASSERT_EQ(prices_encoded_as(prices.data(), field_count, length, count, bytes.data()),
                first_not_encoded(prices, field_count, bytes))
          << round;
    }
  }
}

TEST(DataFileNames, AreMadeAsTheyAreRead) {
  EXPECT_EQ(data_file_name(1), "F1.DAT");
  EXPECT_EQ(data_file_name(255), "F255.DAT");
  EXPECT_EQ(data_file_name(256), "F256.MWD");
  EXPECT_EQ(field_list_file_name(7), "F7.DOP");
  for (unsigned n : {1u, 9u, 10u, 100u, 255u})
    EXPECT_EQ(data_file_number(data_file_name(n).c_str()), static_cast<int>(n)) << n;

  struct Case {
    const char* name;
    int number;
  } cases[] = {
      {"f12.dat", 12},  {"F12.Dat", 12}, {"F01.DAT", -1}, {"F0.DAT", -1},  {"F256.DAT", -1},
      {"F256.MWD", -1}, {"F1.DOP", -1},  {"F1.DATA", -1}, {"F1DAT", -1},   {"G1.DAT", -1},
      {"F.DAT", -1},    {"F-1.DAT", -1}, {"", -1},        {"F1.DAT ", -1}, {"F99999.DAT", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(data_file_number(c.name), c.number) << c.name;
}

}  // namespace
