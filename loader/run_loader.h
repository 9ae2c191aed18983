// The loader's entry: reads zan.cnf, applies the options, imports the
// captures, updates the data directories, and returns the exit status.
#pragma once

int run_loader(int argc, char** argv);
