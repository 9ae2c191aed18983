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

// Writes size bytes as the file path, whole or not at all.  With replace,
// path may name a file already, which the new one takes the place of;
// without it an existing file there is left alone (EEXIST).  The caller
// holds the directory, so that no other run makes the same file at once.
// The result: a read-write descriptor of the new file, in place under its
// name, or -1 with errno telling why (a short write names the error that
// stopped it), nothing at path then changed and no unfinished file left.
int make_directory_file(const std::string& path, const void* bytes, size_t size, bool replace);
