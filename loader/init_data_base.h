// zanrun --init DIR: an empty MetaStock data base in one command.
#pragma once

#include <cstdio>
#include <string>

// Makes DIR (its parent must exist) holding a MASTER of no record and an
// empty EMASTER, so that the directory can grow past 255 securities
// through XMASTER.  Each file is whole before it has its name, EMASTER
// first, so that a --init stopped at any moment leaves no data base or the
// whole one.  A DIR that already holds a MASTER, EMASTER, XMASTER or a data
// file F<n>.DAT or F<n>.MWD (names of any case) is refused, and nothing is
// written; only a MASTER or EMASTER that a stopped --init left (no more
// than its header, all zero) is made whole, since nothing of it can be
// lost.  Messages go to out (success) and err (refusals and failures, the
// system's error named); the exit status: 0, or 255 when refused or when
// a file cannot be made, nothing then written.
int init_data_base(const char* directory, std::FILE* out, std::FILE* err);

// Whether a file name is that of a MetaStock directory or data file:
// MASTER, EMASTER, XMASTER, F<digits>.DAT, F<digits>.MWD, in any case.
bool is_metastock_file_name(const std::string& name);
