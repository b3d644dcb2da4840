#include "core/Law.h"

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/FpFlags.h"
#include "core/PairTerm.h"
#include "core/ParallelStep.h"
#include "core/StepAdvance.h"
#include "core/StepProbe.h"

namespace {

enum Axis { AxisX, AxisY, AxisZ };

// Power without its own flag handling; callers test the flags.
inline Extended PowerRaw(Extended x, Extended y) { return expl(y * logl(x)); }

// One term of the literal sum: sum - exp(-B[j] / r) * t, in the literal operation order. Written
// out here on purpose and not through core/PairTerm.h: it is the reference the fast paths are
// tested against bit for bit, so a fault in the shared kernel cannot hide in both.
inline Extended LiteralTerm(const SimState& s, int i, int j, int axis, Extended sum) {
  const Extended dx = s.X[i] - s.X[j];
  const Extended dy = s.Y[i] - s.Y[j];
  const Extended dz = s.Z[i] - s.Z[j];
  const Extended r2 = (dx * dx + dy * dy) + dz * dz;
  const Extended q = 1.0L / PowerRaw(r2, 1.5L);
  const Extended d = axis == AxisX ? dx : axis == AxisY ? dy : dz;
  Extended t = static_cast<Extended>(PairSign(i, j)) * d;
  t = t * q;
  t = t * s.A[j];
  t = t * s.B[j];
  const Extended r = sqrtl(r2);
  return sum - expl(-s.B[j] / r) * t;
}

// Each operation's result, tested before the next one runs.
inline Extended Checked(Extended v) {
  ThrowOnFpFlagsAfter(v);
  return v;
}

// An operand the compiler cannot see through, so a checked operation is really done again
// after the flags were cleared instead of being taken from the unchecked one before.
inline Extended Opaque(Extended v) {
  asm volatile("" : "+m"(v));
  return v;
}

// Each operation's result tested before the next one runs, each operand read from the state
// anew: the replay of a failing term, so the first failing operation is the one reported.
struct CheckedOps : LibraryMath {
  static Extended Result(Extended v) { return Checked(v); }
  static Extended Operand(Extended v) { return Opaque(v); }
};

// The literal term through the shared pair kernel, operation by operation in the literal order.
Extended CheckedTerm(const SimState& s, int i, int j, int axis, Extended sum) {
  ClearFpFlags();
  const PairGeometry g = PairShape<CheckedOps>(s.X[i], s.Y[i], s.Z[i], s.X[j], s.Y[j], s.Z[j]);
  const Extended d = axis == AxisX ? g.dx : axis == AxisY ? g.dy : g.dz;
  const Extended signedD = Checked(static_cast<Extended>(PairSign(i, j)) * d);
  const Extended t = PairProduct<CheckedOps>(signedD, g.q, s.A[j], s.B[j]);
  const Extended r = Checked(sqrtl(g.r2));
  const Extended e = PairFactor<CheckedOps>(s.B[j], r);
  return Checked(Opaque(sum) - Checked(e * t));
}

Extended LiteralForce(const SimState& s, int i, int axis) {
  Extended sum = 0;
  for (int j = 1; j <= s.TaonCount; ++j) {
    if (!s.Present[j] || j == i) continue;
    Extended next = LiteralTerm(s, i, j, axis, sum);
    if (FpFailedAfter(next)) next = CheckedTerm(s, i, j, axis, sum);
    sum = next;
  }
  return sum;
}

// v + f * dt, tested operation by operation when it fails.
inline Extended Advance(Extended v, Extended f, Extended dt) {
  const Extended result = v + f * dt;
  if (FpFailedAfter(result)) {
    ClearFpFlags();
    return Checked(Opaque(v) + Checked(Opaque(f) * Opaque(dt)));
  }
  return result;
}

// With `motionDone`, the velocities and shown points were committed as the taons advanced.
void Commit(SimState& s, bool motionDone = false) {
  for (int i = 1; i <= s.TaonCount; ++i) {
    if (!s.Present[i]) continue;
    CommitPosition(s, i);
    if (!motionDone) CommitMotion(s, i);
  }
}

// |a - b| < limit as an ordered comparison: a difference that is not a number is an invalid
// operation, as for the other arithmetic of a step.
inline bool CloserThan(Extended a, Extended b, Extended limit) {
  const Extended d = Checked(a - b);
  const Extended m = fabsl(d);
  if (std::isunordered(m, limit)) throw FloatError(FloatError::Kind::InvalidOperation);
  return m < limit;
}

void Destruction(SimState& s) {
  if (!s.AnnOn) return;
  for (int i = 1; i <= s.TaonCount; ++i) {
    for (int j = 1; j <= s.TaonCount; ++j) {
      if (i == j) continue;
      if (!(s.Present[j] && s.Present[i])) continue;
      if (((i ^ j) & 1) == 0) continue;
      if (!(s.A[i] == s.A[j] && s.B[i] == s.B[j])) continue;
      if (CloserThan(s.X[j], s.X[i], s.Ann) && CloserThan(s.Y[j], s.Y[i], s.Ann) &&
          CloserThan(s.Z[j], s.Z[i], s.Ann)) {
        s.Present[j] = 0;
        s.Present[i] = 0;
      }
    }
  }
}

// Commit and destruction, common to both paths; restores the table when destruction fails.
void Finish(SimState& s, const TaonTable& before, bool motionDone = false) {
  Commit(s, motionDone);
  try {
    ClearFpFlags();
    Destruction(s);
  } catch (...) {
    static_cast<TaonTable&>(s) = before;
    throw;
  }
}

void IntegrateLiteral(SimState& s) {
  for (int i = 1; i <= s.TaonCount; ++i) {
    if (!s.Present[i]) continue;
    s.UxNext[i] = Advance(s.UxNext[i], LiteralForce(s, i, AxisX), s.DT);
    s.XNext[i] = Advance(s.XNext[i], s.UxNext[i], s.DT);
    s.UyNext[i] = Advance(s.UyNext[i], LiteralForce(s, i, AxisY), s.DT);
    s.YNext[i] = Advance(s.YNext[i], s.UyNext[i], s.DT);
    s.UzNext[i] = Advance(s.UzNext[i], LiteralForce(s, i, AxisZ), s.DT);
    s.ZNext[i] = Advance(s.ZNext[i], s.UzNext[i], s.DT);
  }
}

// Force sums of every present taon, one evaluation per unordered pair. A taon's terms arrive
// in ascending partner order (partners before it from earlier rows, then its own row), which
// is the literal summation order, so the sums are bit-identical.
void PairForces(const SimState& s, Extended (&fx)[MaxTaons + 1], Extended (&fy)[MaxTaons + 1],
                Extended (&fz)[MaxTaons + 1]) {
  int present[MaxTaons];
  int n = 0;
  for (int i = 1; i <= s.TaonCount; ++i) {
    fx[i] = fy[i] = fz[i] = 0;
    if (s.Present[i]) present[n++] = i;
  }
  WithPairWay([&](auto way) {
    for (int a = 0; a < n; ++a) {
      const int i = present[a];
      // Taon i's sums stay in registers along its row; the order of their terms is unchanged.
      Extended sx = fx[i], sy = fy[i], sz = fz[i];
      const PairEnd ei{s.X[i], s.Y[i], s.Z[i], s.A[i], s.B[i]};
      for (int b = a + 1; b < n; ++b) {
        const int j = present[b];
        Extended onI[3], onJ[3];
        decltype(way)::Terms(ei, {s.X[j], s.Y[j], s.Z[j], s.A[j], s.B[j]}, onI, onJ);
        sx = sx - onI[0];
        sy = sy - onI[1];
        sz = sz - onI[2];
        fx[j] = fx[j] + onJ[0];
        fy[j] = fy[j] + onJ[1];
        fz[j] = fz[j] + onJ[2];
      }
      fx[i] = sx;
      fy[i] = sy;
      fz[i] = sz;
    }
  });
}

}  // namespace

int PairSign(int, int) { return 1; }

Extended ForceX(const SimState& s, int i) { return LiteralForce(s, i, AxisX); }
Extended ForceY(const SimState& s, int i) { return LiteralForce(s, i, AxisY); }
Extended ForceZ(const SimState& s, int i) { return LiteralForce(s, i, AxisZ); }

void RunStepLiteral(SimState& s) {
  const TaonTable before = s;
  try {
    ClearFpFlags();
    IntegrateLiteral(s);
  } catch (...) {
    static_cast<TaonTable&>(s) = before;
    throw;
  }
  Finish(s, before);
}

void RunStep(SimState& s) {
  StepProbe(0, StepMark::Begin);
  const TaonTable before = s;
  ClearFpFlags();
  StepProbe(0, StepMark::Copied);
  // A not-a-number read from the state passes silently, and the sign it ends with depends on
  // the operation order; only the literal order gives the literal bits then.
  const ParallelRun parallel = ParallelAdvance(s);
  if (parallel == ParallelRun::QuietNan) {
    static_cast<TaonTable&>(s) = before;
    RunStepLiteral(s);
    return;
  }
  if (parallel == ParallelRun::NotRun) {
    Extended fx[MaxTaons + 1], fy[MaxTaons + 1], fz[MaxTaons + 1];
    PairForces(s, fx, fy, fz);
    bool quietNan = false;
    for (int i = 1; i <= s.TaonCount; ++i)
      quietNan |= std::isnan(fx[i]) || std::isnan(fy[i]) || std::isnan(fz[i]);
    if (quietNan) {
      RunStepLiteral(s);
      return;
    }
    for (int i = 1; i <= s.TaonCount; ++i)
      if (s.Present[i]) AdvanceTaon(s, i, fx[i], fy[i], fz[i]);
  }
  if (FpFailed()) {
    // Replay in the literal order so the error reported is the one met first there.
    static_cast<TaonTable&>(s) = before;
    RunStepLiteral(s);
    return;
  }
  StepProbe(0, StepMark::Integrated);
  Finish(s, before, parallel == ParallelRun::Advanced);
  StepProbe(0, StepMark::End);
}

namespace {

bool IsQuietNan(const Extended& v) {
  std::uint8_t bytes[ExtendedBytes];
  std::memcpy(bytes, &v, ExtendedBytes);
  const unsigned exponent = (bytes[9] & 0x7fu) << 8 | bytes[8];
  std::uint64_t mantissa;
  std::memcpy(&mantissa, bytes, sizeof mantissa);
  const std::uint64_t integer = 1ull << 63, quiet = 1ull << 62;
  return exponent == 0x7fff && (mantissa & integer) && (mantissa & quiet);
}

}  // namespace

const char* QuietNanRead(const SimState& s, int& slot, int& axis) {
  slot = 0;
  axis = -1;
  if (IsQuietNan(s.DT)) return "dt";
  for (int i = 1; i <= MaxTaons; ++i) {
    if (!s.Present[i]) continue;
    slot = i;
    if (IsQuietNan(s.A[i])) return "A";
    if (IsQuietNan(s.B[i])) return "B";
    const Extended* position[] = {&s.X[i], &s.Y[i], &s.Z[i]};
    const Extended* velocity[] = {&s.Ux[i], &s.Uy[i], &s.Uz[i]};
    for (axis = 0; axis < 3; ++axis) {
      if (IsQuietNan(*position[axis])) return "position";
      if (IsQuietNan(*velocity[axis])) return "velocity";
    }
    axis = -1;
  }
  slot = 0;
  return nullptr;
}
