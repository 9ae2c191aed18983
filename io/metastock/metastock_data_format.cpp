#include "io/metastock/metastock_data_format.h"

#include <memory>
#include <string>

#include "io/metastock/metastock_store.h"
#include "io/metastock/msp_format.h"
#include "platform/file_lookup.h"

namespace {

bool holds_master(const std::string& directory) {
  return !find_file_nocase(directory, kMasterFileName).empty();
}

std::unique_ptr<DataStoreOps> make_metastock_store(Console& console) {
  return std::make_unique<MspStore>(console);
}

}  // namespace

// An addition is a MASTER record, a data file and its field list: a stop
// part way leaves them to the journal, which the next run undoes.
const DataFormat kMetaStockDataFormat = {
    .number = 0,
    .name = "MetaStock",
    .held_description = "a MetaStock data base (MASTER)",
    .holds_data_base = holds_master,
    .takes_any_directory = false,
    .journals_additions = true,
    .make_store = make_metastock_store,
};
