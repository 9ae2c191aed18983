// The directory files of a MetaStock data directory (MASTER, EMASTER,
// XMASTER) made whole before they get their names.  A file whose header
// is missing is not a directory file: other readers refuse it, and the
// loader cannot tell what it was meant to hold.  So a new one is written
// under a name of its own beside the place it goes to, flushed to the
// disk, renamed into place, and the directory flushed after it: a run
// stopped at any moment leaves no file of the name, or the whole one.
#pragma once

#include <cstddef>
#include <string>

// The name a directory file is written under before it takes its own:
// "MASTER.zannew" beside "MASTER".  A file of that name is what a stopped
// run left, and the next one made there replaces it.
std::string unfinished_file_name(const std::string& path);

// Writes size bytes as the directory file path, whole or not at all,
// through its unfinished name (make_whole_file in platform/output_file.h).
int make_directory_file(const std::string& path, const void* bytes, size_t size, bool replace);
