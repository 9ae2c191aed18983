// Threads that stay for a run of jobs.  A job is cut into parts that the
// crew's threads take one by one, and the caller too once it waits for the
// job, so that a thread that runs late leaves no one idle and starting a
// job costs a wake-up, not a thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkCrew {
 public:
  // A crew of up to threads threads (fewer when no more can be started;
  // with none, every part runs on the caller's thread in finish).
  explicit WorkCrew(unsigned threads);
  WorkCrew(const WorkCrew&) = delete;
  WorkCrew& operator=(const WorkCrew&) = delete;
  ~WorkCrew();

  size_t threads() const { return threads_.size(); }

  // Starts a job: work(part) runs once for each part from 0 to parts - 1,
  // on any thread, in no set order.  The previous job must be finished:
  // starting one while another runs ends the program with a message (its
  // parts would be lost or run with the wrong work).
  void start(size_t parts, std::function<void(size_t)> work);
  // Takes parts of the job until none is left, then waits until the crew
  // has done those it took: everything work wrote is then to be seen.
  void finish();

  // Threads of this machine that a crew may use while busy threads (the
  // caller among them) are busy: at most most, and 0 when the machine has
  // too few for a crew to pay.
  static unsigned threads_to_use(unsigned busy, unsigned most);

 private:
  void serve();
  // Does parts of the job until none is left; job is its number, parts
  // its parts, as the thread read them under the lock.
  void take_parts(uint64_t job, size_t parts);

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable job_started_;  // for the crew: a job, or the end
  std::condition_variable job_done_;     // for the caller in finish
  bool stop_ = false;
  // The job, set under the lock before its number changes.
  uint64_t job_ = 0;  // counts the jobs started
  size_t parts_ = 0;
  std::function<void(size_t)> work_;
  // The job's number (high 32 bits) and its next part (low 32): a thread
  // still on a job that ended takes nothing of the next.
  std::atomic<uint64_t> claim_{0};
  size_t parts_done_ = 0;  // of the job, under the lock
  bool running_ = false;   // started and not yet finished, on the caller's side
};
