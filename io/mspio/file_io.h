// Whole-record reads and writes at a byte position of a file descriptor,
// and the error report of the data-store operations.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

// Bytes read (fewer at the end of the file), or -1 on an error.
ssize_t read_at(int fd, void* buffer, size_t size, off_t position);
// Bytes written, or -1 on an error.
ssize_t write_at(int fd, const void* buffer, size_t size, off_t position);

// Opens an existing file for reading and writing, or for reading alone when
// only that is allowed (a read-only directory can still be listed).
int open_existing(const std::string& path);
// Whether a descriptor was opened for writing.
bool opened_for_writing(int fd);

// "text: description of errno" on standard error.
void report_error(const char* text);
