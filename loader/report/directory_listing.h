// The -p listing: every security of one data directory, with its first and
// last dates and its data file, on the console.
#pragma once

class Console;
class DataStoreOps;

// 0 when listed; 255 after "unable to find master %s\r\n" when the path is
// empty or holds no data base (ops none: no data format to read it with).
int list_directory(const char* path, DataStoreOps* ops, Console& console);
