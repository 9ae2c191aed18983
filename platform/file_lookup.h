// Names that the system itself gives to files in a directory (zan.cnf,
// MASTER, F3.DAT, ...) are found without regard to case, since data
// directories copied from other systems often hold "master" or "f3.dat".
// A file that does not exist yet is created with the spelling given.
// Paths that the user typed are never changed.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

// The name after the last "/" of a path.
std::string base_name(const std::string& path);

// Joins a directory and a name with "/" (an empty directory is the
// current one, and the name is returned alone).
std::string join_path(const std::string& directory, const std::string& name);

// The directory part of a path: "." for a name alone, "/" for a name at
// the root.
std::string directory_of(const std::string& path);

// Brings a directory's entries (names made, renamed or removed) to the
// disk: false with errno when that failed.  "" is the current directory.
bool sync_directory(const std::string& directory);

// The path of the existing file "directory/name", matched without regard to
// the case of name; empty when there is none.
std::string find_file_nocase(const std::string& directory, const std::string& name);

// The existing file's path when there is one, else directory/name as given.
std::string resolve_file_nocase(const std::string& directory, const std::string& name);

bool is_directory(const std::string& path);
bool file_exists(const std::string& path);

// The files of one directory, listed once (one pass of readdir) and kept
// current by the run's own additions and removals, so that finding a name
// without regard to case costs no system call however the files are
// spelled.  find() answers as find_file_nocase does on the listing: the
// name as given when the directory holds it, else the first spelling in
// byte order.  Directories are never listed as files.
class DirectoryNames {
 public:
  DirectoryNames() = default;
  // Lists directory ("" the current one); false when it cannot be read,
  // and find() then looks at the directory itself each time.
  bool list(const std::string& directory);
  std::string find(const std::string& name) const;
  // Whether the file found is a regular file (not a device or a FIFO).
  bool is_regular(const std::string& spelling) const;
  // A file of this spelling was made, or removed, by the run.
  void added(const std::string& spelling, bool regular = true);
  void removed(const std::string& spelling);
  // Every file name held, in byte order.
  std::vector<std::string> names() const;
  const std::string& directory() const { return directory_; }

 private:
  struct Spelling {
    std::string name;
    bool regular;
  };
  std::string directory_;
  bool listed_ = false;
  std::unordered_map<std::string, std::vector<Spelling>> by_folded_;  // upper-cased name
};
