// What the loader's run control tells the user: the memory setting, the
// slot buffer, the directories and the end of the run.
#pragma once

// The slot buffer.
constexpr const char* kHeapCorrupted = "\aHeap Corrupted";
constexpr const char* kMemoryAvailable =
    "ZANRUN - memory available for %d quotes per stock symbol\r\n";
constexpr const char* kNotEnoughMemory = "ZANRUN - not enough memory available\r\n";

// The run.
constexpr const char* kRefusedMemorySetting =
    "ZANRUN - ZAN_FREE_MEMORY=%s is not a number of bytes; the system's free memory is used\r\n";
constexpr const char* kNoDirectories = "NO MSP MASTER FILES DEFINED..ZAN UPDATE DONE\n";
constexpr const char* kFinishedIn = "\n\rZANRUN - finished in %7.2f seconds";
