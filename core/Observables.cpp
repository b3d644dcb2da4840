#include "core/Observables.h"

#include <locale.h>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "core/X87Math.h"

namespace {

// Holds the FP environment: measuring never leaves a flag the next step would see.
struct QuietFp {
  std::fenv_t saved;
  QuietFp() { std::feholdexcept(&saved); }
  ~QuietFp() { std::fesetenv(&saved); }
};

int Slots(const SimState& s) { return s.TaonCount < MaxTaons ? s.TaonCount : MaxTaons; }

}  // namespace

const char* const ObservablesHeader =
    "step,time,kinetic_energy,potential_energy,total_energy,momentum_x,momentum_y,momentum_z,"
    "center_x,center_y,center_z\n";

Observables Measure(const SimState& s) {
  QuietFp quiet;
  Observables o;
  const int n = Slots(s);
  int present = 0;
  // A pair at one point: the limit of A exp(-B / r) as r -> 0.
  const auto atZero = [](Extended a, Extended b) {
    return b > 0 ? Extended{0} : b == 0 ? a : a * std::numeric_limits<Extended>::infinity();
  };
  for (int i = 1; i <= n; ++i) {
    if (!s.Present[i]) continue;
    ++present;
    o.kinetic += (s.Ux[i] * s.Ux[i] + s.Uy[i] * s.Uy[i] + s.Uz[i] * s.Uz[i]) / 2;
    o.momentum[0] += s.Ux[i];
    o.momentum[1] += s.Uy[i];
    o.momentum[2] += s.Uz[i];
    o.center[0] += s.X[i];
    o.center[1] += s.Y[i];
    o.center[2] += s.Z[i];
    // Each unordered pair once: its distance serves both of its ordered pairs' terms.
    for (int j = i + 1; j <= n; ++j) {
      if (!s.Present[j]) continue;
      const Extended dx = s.X[i] - s.X[j], dy = s.Y[i] - s.Y[j], dz = s.Z[i] - s.Z[j];
      const Extended r = sqrtl(dx * dx + dy * dy + dz * dz);
      Extended terms;
      if (!(r > 0)) {
        terms = atZero(s.A[j], s.B[j]) + atZero(s.A[i], s.B[i]);
      } else {
        // Equal B give the same exponential (also +0 and -0: exp of either is 1): taken once.
        const Extended ej = x87::Exp(-s.B[j] / r);
        const Extended ei = s.B[i] == s.B[j] ? ej : x87::Exp(-s.B[i] / r);
        terms = s.A[j] * ej + s.A[i] * ei;
      }
      o.potential += terms / 2;
    }
  }
  if (present > 0)
    for (Extended& c : o.center) c /= present;
  o.total = o.kinetic + o.potential;
  return o;
}

Extended Speed(const SimState& s, int i) {
  QuietFp quiet;
  return std::sqrt(s.Ux[i] * s.Ux[i] + s.Uy[i] * s.Uy[i] + s.Uz[i] * s.Uz[i]);
}

Extended Distance(const SimState& s, int i, int j) {
  QuietFp quiet;
  const Extended dx = s.X[i] - s.X[j], dy = s.Y[i] - s.Y[j], dz = s.Z[i] - s.Z[j];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

Extended RelativeChange(Extended total, Extended first) {
  QuietFp quiet;
  if (first == 0) return std::numeric_limits<Extended>::quiet_NaN();
  return (total - first) / std::fabs(first);
}

void AppendObservablesRow(const SimState& s, long long step, std::string& out) {
  const Observables o = Measure(s);
  // '.' whatever locale the program set (the window sets the user's): C's, on this thread only.
  static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const locale_t before = ::uselocale(c);
  char row[640];
  const int length = std::snprintf(
      row, sizeof row,
      "%lld,%.17Lg,%.17Lg,%.17Lg,%.17Lg,%.17Lg,%.17Lg,%.17Lg,%.17Lg,%.17Lg,%.17Lg\n", step,
      static_cast<Extended>(step) * s.DT, o.kinetic, o.potential, o.total, o.momentum[0],
      o.momentum[1], o.momentum[2], o.center[0], o.center[1], o.center[2]);
  ::uselocale(before);
  out.append(row, static_cast<std::size_t>(length));
}
