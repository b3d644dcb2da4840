// The observables against a computation of their own, and the energy the step conserves.
#include <gtest/gtest.h>

#include <cfenv>
#include <clocale>
#include <cmath>
#include <string>

#include "core/Law.h"
#include "core/Observables.h"
#include "figures/Scenes.h"

namespace {

// The definitions computed another way: unordered pairs, each adding both partners' terms.
struct Expected {
  long double kinetic = 0, potential = 0, momentum[3] = {0, 0, 0}, center[3] = {0, 0, 0};
};

Expected Independent(const SimState& s) {
  Expected e;
  int n = 0;
  for (int i = 1; i <= MaxTaons; ++i) {
    if (!s.Present[i]) continue;
    ++n;
    const long double u[3] = {s.Ux[i], s.Uy[i], s.Uz[i]};
    for (int a = 0; a < 3; ++a) {
      e.kinetic += u[a] * u[a] / 2;
      e.momentum[a] += u[a];
    }
    e.center[0] += s.X[i];
    e.center[1] += s.Y[i];
    e.center[2] += s.Z[i];
    for (int j = i + 1; j <= MaxTaons; ++j) {
      if (!s.Present[j]) continue;
      const long double r =
          std::hypot(std::hypot(s.X[i] - s.X[j], s.Y[i] - s.Y[j]), s.Z[i] - s.Z[j]);
      e.potential += (s.A[j] * std::exp(-s.B[j] / r) + s.A[i] * std::exp(-s.B[i] / r)) / 2;
    }
  }
  for (long double& c : e.center) c = n > 0 ? c / n : 0;
  return e;
}

void Near(long double got, long double want, const std::string& what) {
  EXPECT_LE(std::fabs(got - want), 1e-15L * std::fmax(1, std::fabs(want))) << what;
}

TEST(Observables, EqualAnIndependentComputation) {
  struct Case {
    const char* name;
    void (*make)(SimState&);
  };
  const Case cases[] = {
      {"none", [](SimState&) {}},
      {"one", [](SimState& s) { PlaceTaon(s, 3, 2, 1, 1, 2, 3, 0.5L, -1, 2); }},
      {"pair",
       [](SimState& s) {
         PlaceTaon(s, 1, 1, 1, -0.5L, 0, 0, 0, -0.6L, 0);
         PlaceTaon(s, 2, 2, 0.5L, 0.5L, 0.1L, 0, 0, 0.6L, 0.1L);
       }},
      {"absent and destroyed between",
       [](SimState& s) {
         PlaceTaon(s, 1, 1, 1, 0, 0, 0, 1, 0, 0);
         PlaceTaon(s, 2, -1, 2, 3, 0, 0);  // destroyed: its values stay, it counts for nothing
         s.Present[2] = 0;
         PlaceTaon(s, 5, 0.5L, 3, 0, 4, 0, 0, 0, -2);
         PlaceTaon(s, 20, 1, -0.5L, 1, 1, 1);
       }},
      {"the cluster", [](SimState& s) { BuildCluster(s, 7); }},
  };
  for (const Case& c : cases) {
    SimState s;
    s.TaonCount = MaxTaons;
    c.make(s);
    std::feclearexcept(FE_ALL_EXCEPT);
    const Observables o = Measure(s);
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT & ~FE_INEXACT), 0) << c.name;
    const Expected e = Independent(s);
    Near(o.kinetic, e.kinetic, std::string(c.name) + " kinetic");
    Near(o.potential, e.potential, std::string(c.name) + " potential");
    Near(o.total, e.kinetic + e.potential, std::string(c.name) + " total");
    for (int a = 0; a < 3; ++a) {
      Near(o.momentum[a], e.momentum[a], std::string(c.name) + " momentum");
      Near(o.center[a], e.center[a], std::string(c.name) + " centre");
    }
  }
}

TEST(Observables, TwoTaonsAtOnePointAddTheLimit) {
  SimState s;
  s.TaonCount = MaxTaons;
  PlaceTaon(s, 1, 3, 1, 1, 1, 1);
  PlaceTaon(s, 2, 5, 0, 1, 1, 1);
  // Of 1 on 2's side nothing (B = 1 > 0: the term vanishes at r = 0); of 2 on 1's, A[2] = 5.
  EXPECT_EQ(Measure(s).potential, 2.5L);
  PlaceTaon(s, 2, 5, -1, 1, 1, 1);
  EXPECT_TRUE(std::isinf(Measure(s).potential));
}

// E against the step, every 10 steps: its range, and the drift a least-squares line shows.
struct EnergyRun {
  long double range, drift;
};

EnergyRun Energy(long double dt, long double a2) {
  SimState s;
  s.TaonCount = MaxTaons;
  s.DT = dt;
  PlaceTaon(s, 1, 1, 1, -0.5L, 0, 0, 0, -0.6L, 0);
  PlaceTaon(s, 2, a2, 1, 0.5L, 0, 0, 0, 0.6L, 0);
  const long long steps = static_cast<long long>(100 / dt);
  long double lo = Measure(s).total, hi = lo, sx = 0, sy = 0, sxx = 0, sxy = 0;
  long long n = 0;
  for (long long k = 1; k <= steps; ++k) {
    RunStep(s);
    if (k % 10 != 0) continue;
    const long double e = Measure(s).total, x = static_cast<long double>(k);
    lo = std::fmin(lo, e);
    hi = std::fmax(hi, e);
    sx += x;
    sy += e;
    sxx += x * x;
    sxy += x * e;
    ++n;
  }
  const long double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  return {hi - lo, slope * steps};
}

TEST(Observables, TheStepConservesTheEnergyOfEqualPairsOnly) {
  const EnergyRun equal = Energy(0.001L, 1), finer = Energy(0.0005L, 1),
                  unequal = Energy(0.001L, 2);
  // Equal partners: E oscillates within the step's own error (half the dt, about half the
  // range) and does not drift beyond it.
  EXPECT_LT(equal.range, 1e-3L);
  EXPECT_LT(std::fabs(equal.drift), equal.range / 2);
  EXPECT_NEAR(static_cast<double>(equal.range / finer.range), 2.0, 0.3);
  // Unequal partners: nothing is conserved.
  EXPECT_GT(unequal.range, 100 * equal.range);
}

TEST(Observables, TheCsvRowIsTheMeasureWithPointsWhateverTheLocale) {
  SimState s;
  s.TaonCount = MaxTaons;
  s.DT = 0.25L;
  PlaceTaon(s, 1, 1, 1, 0, 0, 0, 1, 0, 0);
  PlaceTaon(s, 2, 1, 1, 2, 0, 0, -1, 0, 0);
  std::string row;
  // The user's locale taken as the window takes it (a decimal comma in the Polish re-run).
  std::setlocale(LC_ALL, "");
  AppendObservablesRow(s, 4, row);
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(row, "4,1,1,0.60653065971263342,1.6065306597126334,0,0,0,1,0,0\n");
  EXPECT_EQ(std::string(ObservablesHeader),
            "step,time,kinetic_energy,potential_energy,total_energy,momentum_x,momentum_y,"
            "momentum_z,center_x,center_y,center_z\n");
}

}  // namespace
