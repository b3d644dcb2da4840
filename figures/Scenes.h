// Configurations shared by the tests, the benchmarks and the examples.
#pragma once

#include <cstdint>

#include "core/Global.h"

// Twenty present taons with distinct A and B on a jittered shell, slowly turning; stays finite
// for many thousands of steps at its DT. Deterministic for a given seed.
void BuildCluster(SimState& s, std::uint32_t seed = 1);

// Small deterministic random numbers for scenes (the same on every machine).
class SceneRandom {
 public:
  explicit SceneRandom(std::uint32_t seed) : state_(seed * 2654435761u + 1u) {}
  std::uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // Uniform in [lo, hi), built from integers so it is exact on every machine.
  Extended Uniform(Extended lo, Extended hi) {
    return lo + (hi - lo) * static_cast<Extended>(Next()) / 4294967296.0L;
  }

 private:
  std::uint32_t state_;
};

// Sets taon i present with the given values, next-step copies and shown points alike.
void PlaceTaon(SimState& s, int i, Extended a, Extended b, Extended x, Extended y, Extended z,
               Extended ux = 0, Extended uy = 0, Extended uz = 0);
