// The pair terms of a step shared among threads, with sums bit-identical to the serial step.
#pragma once

#include "core/Global.h"

// Threads a step may use (1: the serial fast path). Process-wide; the window and taons-cli set it
// once. Values below 1 mean 1; above MaxStepThreads mean MaxStepThreads.
inline constexpr int MaxStepThreads = 64;
void SetStepThreads(int threads);
int StepThreads();
// What pays on this machine: the cores there are, at most 8 (more threads only add waiting).
int DefaultStepThreads();

// Present taons from which the parallel step pays; fewer run the serial fast path. A step
// uses a thread for every 20 pairs of present taons at most (2 at least, StepThreads at most).
inline constexpr int DefaultParallelMinTaons = 10;
void SetParallelMinTaons(int taons);
int ParallelMinTaons();

// How long an idle worker keeps looking for the next step before it sleeps, in microseconds.
// Inside a run the next step comes sooner than a sleeping thread wakes.
inline constexpr int DefaultStepSpinMicroseconds = 200;
void SetStepSpinMicroseconds(int microseconds);

// When a parallel step takes longer than its work would on one thread (the machine's cores are
// busy elsewhere), the following steps run serially for a while (on by default). Tests and
// benchmarks that must see the threads at work turn it off.
void SetStepBackOff(bool on);

// The fast step's force sums computed on the pool, and every present taon advanced by them
// (AdvanceTaon) and its velocity and shown point committed (CommitMotion) on the calling thread
// as soon as its sums are in; the caller commits the positions. NotRun, changing nothing, when
// the step does not pay or another thread is using the pool; the caller then runs the serial
// path. QuietNan when a sum is not a number: the state is then partly advanced, and the caller
// restores it. The FP flags the workers raised are raised on the calling thread, whose flags the
// caller has cleared. Every worker runs with the caller's control word and MXCSR.
enum class ParallelRun { NotRun, Advanced, QuietNan };
ParallelRun ParallelAdvance(SimState& s);

// Threads of the pool that exist now (made at the first parallel step), for tests.
int StepPoolThreads();
