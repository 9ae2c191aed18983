#include "io/metastock/directory_file.h"

#include "platform/output_file.h"

namespace {

constexpr const char* kUnfinishedSuffix = ".zannew";

}  // namespace

std::string unfinished_file_name(const std::string& path) { return path + kUnfinishedSuffix; }

int make_directory_file(const std::string& path, const void* bytes, size_t size, bool replace) {
  return make_whole_file(path, unfinished_file_name(path), bytes, size, replace);
}
