#include "io/pro/pro_data_format.h"

#include <string>

#include "io/pro/pro_store.h"
#include "platform/file_lookup.h"

namespace {

// Whether the store's walk would find a security in the directory.
bool holds_pro_files(const std::string& directory) {
  DirectoryNames names;
  if (!names.list(directory)) return false;
  for (const std::string& name : names.names())
    if (is_pro_security_file(names, name)) return true;
  return false;
}

}  // namespace

// An addition is the making of one file, which the next run finds and
// fills: it needs no journal.  Any directory can take .PRO files.
const DataFormat kProDataFormat = {
    .number = 1,
    .name = ".PRO files",
    .held_description = ".PRO files",
    .holds_data_base = holds_pro_files,
    .takes_any_directory = true,
    .journals_additions = false,
    .make_store = make_data_store<ProStore>,
};
