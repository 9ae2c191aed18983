#include "io/metastock/metastock_data_format.h"

#include <string>

#include "io/metastock/metastock_store.h"
#include "io/metastock/msp_format.h"
#include "platform/file_lookup.h"

namespace {

bool holds_master(const std::string& directory) {
  return !find_file_nocase(directory, kMasterFileName).empty();
}

}  // namespace

// An addition is a MASTER record, a data file and its field list: should
// a run stop part way, the journal lets the next run remove what it left
// and add the security again under the same number.
const DataFormat kMetaStockDataFormat = {
    .number = 0,
    .name = "MetaStock",
    .held_description = "a MetaStock data base (MASTER)",
    .holds_data_base = holds_master,
    .takes_any_directory = false,
    .journals_additions = true,
    .make_store = make_data_store<MspStore>,
};
