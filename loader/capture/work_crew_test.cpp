#include "loader/capture/work_crew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <vector>

namespace {

// Jobs of every size one after the other, small after large among them,
// so that threads still on their way out of a job meet the next: every
// part runs exactly once, and all of them before finish returns.
TEST(WorkCrew, EveryPartOfEveryJobRunsOnceBeforeFinishReturns) {
  for (unsigned threads : {0u, 1u, 4u}) {
    WorkCrew crew(threads);
    std::mt19937 random(threads);
    std::vector<std::atomic<int>> runs(64);
    for (int job = 0; job < 3000; ++job) {
      const size_t parts = random() % 64;
      for (auto& count : runs) count.store(0);
      crew.start(parts, [&runs](size_t part) { runs[part].fetch_add(1); });
      crew.finish();
      for (size_t part = 0; part < runs.size(); ++part)
        ASSERT_EQ(runs[part].load(), part < parts ? 1 : 0)
            << threads << " threads, job " << job << ", part " << part << " of " << parts;
    }
  }
}

// A job started while another runs would lose the other's parts, or run
// them with the new job's work: the crew refuses it, crews of every size.
TEST(WorkCrewDeathTest, StartingAJobBeforeTheLastFinishedEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (unsigned threads : {0u, 2u}) {
    EXPECT_DEATH(
        {
          WorkCrew crew(threads);
          crew.start(4, [](size_t) {});
          crew.start(4, [](size_t) {});
        },
        "started before the one before it finished")
        << threads << " threads";
  }
  // Once finished, the next job may start.
  WorkCrew crew(2);
  std::atomic<int> runs{0};
  for (int job = 0; job < 3; ++job) {
    crew.start(4, [&runs](size_t) { runs.fetch_add(1); });
    crew.finish();
  }
  EXPECT_EQ(runs.load(), 12);
}

}  // namespace
