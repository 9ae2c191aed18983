// Names that the system itself gives to files in a directory (zan.cnf,
// MASTER, F3.DAT, ...) are found without regard to case, since data
// directories copied from other systems often hold "master" or "f3.dat".
// A file that does not exist yet is created with the spelling given.
// Paths that the user typed are never changed.
#pragma once

#include <string>

// Joins a directory and a name with "/" (an empty directory is the
// current one, and the name is returned alone).
std::string join_path(const std::string& directory, const std::string& name);

// The path of the existing file "directory/name", matched without regard to
// the case of name; empty when there is none.
std::string find_file_nocase(const std::string& directory, const std::string& name);

// The existing file's path when there is one, else directory/name as given.
std::string resolve_file_nocase(const std::string& directory, const std::string& name);

bool is_directory(const std::string& path);
bool file_exists(const std::string& path);
