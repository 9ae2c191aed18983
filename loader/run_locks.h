// The locks a run holds from before it writes anything to its end: an
// exclusive advisory lock (flock) on the current directory, which holds
// the symbol index and the journal, on each configured data directory, and
// on the directory that holds the interchange file (a file that is
// replaced by a new one cannot carry the lock itself).  A second run that
// shares any of them, from whatever directory it was started, is refused
// before it changes a file.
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
  // Locks the directory that holds file (a path as the user gave it); the
  // message of a refusal names the file.
  bool take_for_file(const std::string& file, Console& console);
  void release();

 private:
  // Locks path (a directory); shown names it in the messages.  False (told)
  // when another run holds it, the locks taken so far then released.
  bool take_one(const std::string& path, const std::string& shown, Console& console);

  std::vector<int> fds_;
  std::vector<std::pair<dev_t, ino_t>> held_;
};
