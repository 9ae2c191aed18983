#include "loader/capture/work_crew.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <utility>

WorkCrew::WorkCrew(unsigned threads) {
  try {
    for (unsigned k = 0; k < threads; ++k) threads_.emplace_back([this] { serve(); });
  } catch (const std::system_error&) {
    // Fewer threads than asked: the ones started share the parts.
  }
}

WorkCrew::~WorkCrew() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  job_started_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

unsigned WorkCrew::threads_to_use(unsigned busy, unsigned most) {
  const unsigned machine = std::thread::hardware_concurrency();
  // With busy 2, a machine of 3 threads gives 0 and one of 4 gives 2. An unknown machine reports 0
  // and gets no crew.
  if (machine < busy + 2) return 0;
  return std::min(machine - busy, most);
}

void WorkCrew::start(size_t parts, std::function<void(size_t)> work) {
  if (running_) {
    std::fputs("WorkCrew: a job was started before the one before it finished\n", stderr);
    std::abort();
  }
  running_ = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++job_;
    parts_ = parts;
    work_ = std::move(work);
    parts_done_ = 0;
    claim_.store(job_ << 32);
  }
  // A job of one part is the caller's in finish: no thread is woken for it.
  if (!threads_.empty() && parts > 1) job_started_.notify_all();
}

void WorkCrew::finish() {
  uint64_t job = 0;
  size_t parts = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job = job_;
    parts = parts_;
  }
  take_parts(job, parts);
  std::unique_lock<std::mutex> lock(mutex_);
  job_done_.wait(lock, [&] { return parts_done_ == parts_; });
  running_ = false;
}

void WorkCrew::serve() {
  uint64_t seen = 0;
  for (;;) {
    size_t parts = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      job_started_.wait(lock, [&] { return stop_ || job_ != seen; });
      if (stop_) return;
      seen = job_;
      parts = parts_;
    }
    take_parts(seen, parts);
  }
}

void WorkCrew::take_parts(uint64_t job, size_t parts) {
  size_t done = 0;
  uint64_t claim = claim_.load();
  for (;;) {
    if (claim >> 32 != (job & 0xFFFFFFFFu) || (claim & 0xFFFFFFFFu) >= parts) break;
    if (!claim_.compare_exchange_weak(claim, claim + 1)) continue;
    work_(static_cast<size_t>(claim & 0xFFFFFFFFu));
    ++done;
    claim = claim_.load();
  }
  if (done == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  parts_done_ += done;
  if (parts_done_ == parts_) job_done_.notify_all();
}
