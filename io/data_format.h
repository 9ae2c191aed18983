// The data formats the loader and the setup program know, one row each:
// the DATA_FORMAT number that selects it, its name, how a directory of it
// is recognised, whether an addition to it is journaled, and how its store
// is made.  Each format's folder under io/ defines its row; the list in
// data_format.cpp is the only place that names them all, so a new format
// is its folder and one line there.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "io/data_store.h"

class Console;

struct DataFormat {
  short number;      // its value of DATA_FORMAT
  const char* name;  // as the setup form and the loader's messages name it
  // What a directory of this format holds, as a warning names it.
  const char* held_description;
  // Whether the directory holds a data base of this format.
  bool (*holds_data_base)(const std::string& directory);
  // Whether any directory can be one of this format, also one that holds
  // no data base yet (.PRO files start in any directory; a MetaStock data
  // base needs its MASTER).
  bool takes_any_directory;
  // Whether an addition is written to the update journal first, so that
  // the next run can undo one that a stop left half made.
  bool journals_additions;
  // The store of the format; messages of its operations go to console.
  std::unique_ptr<DataStoreOps> (*make_store)(Console& console);
};

// A row's make_store for a store built from the console alone.
template <class Store>
std::unique_ptr<DataStoreOps> make_data_store(Console& console) {
  return std::make_unique<Store>(console);
}

// Every format, in the order in which a directory is recognised.
std::span<const DataFormat* const> data_formats();

// The format of a DATA_FORMAT value; nullptr for a value no format has.
const DataFormat* find_data_format(int number);

// The format of the data base a directory holds: the first format that
// holds one there, else empty_directory_data_format().
const DataFormat* directory_data_format(const std::string& directory);

// The format of a directory that holds no data base yet: the first that
// takes any directory; nullptr when none does.
const DataFormat* empty_directory_data_format();

// One format for any selector (a fuzz target's byte): every format is
// some selector's.
const DataFormat& data_format_at(size_t selector);

// The known values for a message: "0 is MetaStock, 1 is .PRO files".
std::string known_data_formats();
