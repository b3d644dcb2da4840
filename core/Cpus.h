// How many CPUs this process may use: the ones its affinity allows (taskset, a batch system's
// cpuset), fewer where its cgroup's CPU quota says so.
#pragma once

// At least 1.
int UsableCpus();
