#include "loader/report/directory_listing.h"

#include <cstdio>
#include <string>

#include "io/data_store.h"
#include "loader/report/report_messages.h"
#include "platform/console.h"

namespace {

constexpr const char* kHeading[] = {
    "                              Start    End         \n",
    "COMPANY             SYMBOL    Date     Date    File\n",
    "----------------    ------    ------   ------  --------\n",
};
// The widths pad but do not cut, so a seven-digit date such as 1260409 pushes the rest of its line
// one column right.
constexpr const char* kLineFormat = "%-16s    %-8s  %6.0f   %6.0f  %-8s\n";

}  // namespace

int list_directory(const char* path, DataStoreOps* ops, Console& console) {
  // An empty path is no directory: the current one is never listed instead.
  MasterHandle* master = (ops && path && path[0] != '\0') ? ops->open_master(path) : nullptr;
  if (!master) {
    console.print(kNoMasterToList, path ? path : "");
    console.flush();
    return 255;
  }
  for (const char* line : kHeading) console.write(line);
  SecurityRecord security;
  while (ops->next_security(master, security)) {
    const std::string file_name = ops->listed_file_name(master, security);
    const char* symbol = security.long_symbol[0] != '\0' ? security.long_symbol : security.symbol;
    console.print(kLineFormat, security.name, symbol, static_cast<double>(security.first_date),
                  static_cast<double>(security.last_date), file_name.c_str());
  }
  ops->close_master(master);
  console.flush();
  return 0;
}
