// The locks a run holds from before it writes anything to its end: an
// exclusive advisory lock (flock) on the current directory, which holds
// the symbol index, the journal and the interchange file, and on each
// configured data directory.  A second run that shares any of them, from
// whatever directory it was started, is refused before it changes a file.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

class Console;

class RunLocks {
 public:
  RunLocks() = default;
  RunLocks(const RunLocks&) = delete;
  RunLocks& operator=(const RunLocks&) = delete;
  ~RunLocks();

  // Locks each directory ("" is the current one) that can be opened; one
  // named twice, or under two spellings, is locked once.  False, with a
  // message naming the directory, when another process holds one of them;
  // the locks taken so far are then released.
  bool take(const std::vector<std::string>& directories, Console& console);
  void release();

 private:
  std::vector<int> fds_;
  std::vector<std::pair<dev_t, ino_t>> held_;
};
