// The CPUs a process may use: the defaults of the step's threads and batch's jobs follow them.
#include <gtest/gtest.h>
#include <sched.h>

#include "core/Cpus.h"
#include "core/ParallelStep.h"

namespace {

TEST(Cpus, AffinityBoundsTheDefaults) {
  cpu_set_t all;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  const int before = UsableCpus();
  EXPECT_GE(before, 1);
  EXPECT_LE(before, CPU_COUNT(&all));
  // One CPU allowed (as taskset -c gives it): one thread, one job.
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(UsableCpus(), 1);
  EXPECT_EQ(DefaultStepThreads(), 1);
  ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(UsableCpus(), before);
}

}  // namespace
