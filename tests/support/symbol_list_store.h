// A data base in memory for the index's tests, benchmark and fuzz target:
// each directory a list of symbols, walked in order by next_security; no
// security has a data file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "io/data_store.h"

class SymbolListStore : public DataStoreOps {
 public:
  struct Directory {
    std::vector<std::string> symbols;
    size_t walk = 0;
  };
  std::vector<Directory> directories;

  explicit SymbolListStore(size_t directory_count = 0) : directories(directory_count) {}

  MasterHandle* handle(size_t i) { return reinterpret_cast<MasterHandle*>(&directories[i]); }
  static Directory& of(MasterHandle* master) { return *reinterpret_cast<Directory*>(master); }

  MasterHandle* open_master(const char*) override { return nullptr; }
  int close_master(MasterHandle*) override { return 0; }
  // Each security's MASTER position is that of a 53-byte record after the
  // header, as a MetaStock directory would give it.
  int next_security(MasterHandle* master, SecurityRecord& security) override {
    Directory& directory = of(master);
    if (directory.walk >= directory.symbols.size()) return 0;
    security = SecurityRecord{};
    std::snprintf(security.symbol, sizeof security.symbol, "%s",
                  directory.symbols[directory.walk].c_str());
    security.master_offset = static_cast<int32_t>(53 * (directory.walk + 1));
    ++directory.walk;
    return 1;
  }
  long seek_master(MasterHandle* master, int, int) override {
    of(master).walk = 0;
    return 0;
  }
  FileHandle* open_security(MasterHandle*, const char*, int32_t) override { return nullptr; }
  FileHandle* create_security(MasterHandle*, const SecurityRecord&) override { return nullptr; }
  int seek_price(FileHandle*, int32_t, int) override { return 0; }
  void get_security(FileHandle*, SecurityRecord&) override {}
  int32_t tell_price(FileHandle*) override { return 0; }
  int read_price(FileHandle*, PriceRecord&) override { return 0; }
  int write_price(FileHandle*, const PriceRecord&) override { return 0; }
  int close_security(FileHandle*) override { return 0; }
  // A security has no file: it is listed by its symbol.
  std::string listed_file_name(MasterHandle*, const SecurityRecord& security) const override {
    return security.symbol;
  }
};
