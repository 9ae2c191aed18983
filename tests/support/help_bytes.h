// Help files of the setup program for tests, written out byte by byte:
// "*I" CR LF, one 36-byte index record per topic (category number, 30-byte
// name, offset of its text), an end record (offset 0xFFFFFFFF), then the
// texts as given, marks included.  Nothing here uses the code under test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

struct RawTopic {
  uint16_t category;
  std::string name;
  std::string text;
};

inline std::string help_file(const std::vector<RawTopic>& topics, bool end_record = true) {
  std::string bytes = "*I\r\n";
  size_t records = topics.size() + (end_record ? 1 : 0);
  uint32_t offset = static_cast<uint32_t>(4 + 36 * records);
  for (const RawTopic& topic : topics) {
    std::string record(36, '\0');
    put_u16(record, 0, topic.category);
    record.replace(2, topic.name.size(), topic.name);
    put_u32(record, 32, offset);
    bytes += record;
    offset += static_cast<uint32_t>(topic.text.size());
  }
  if (end_record) {
    std::string record(36, '\0');
    put_u32(record, 32, 0xFFFFFFFFu);
    bytes += record;
  }
  for (const RawTopic& topic : topics) bytes += topic.text;
  return bytes;
}
