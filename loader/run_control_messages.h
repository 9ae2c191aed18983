// What the loader's run control tells the user: the slot buffer, the
// directories, the end of the run and the usage screen.
#pragma once

// The slot buffer.
constexpr const char* kHeapCorrupted = "\aHeap Corrupted";
constexpr const char* kMemoryAvailable =
    "ZANRUN - memory available for %d quotes per stock symbol\r\n";
constexpr const char* kNotEnoughMemory = "ZANRUN - not enough memory available\r\n";
