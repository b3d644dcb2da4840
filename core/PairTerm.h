// The pair term of the law, written once: the serial fast step, the parallel rows and the
// checked replay of a failing term all evaluate it here. The literal reference step
// (Law.cpp's LiteralTerm) keeps its own copy on purpose: it is the definition the others are
// tested against bit for bit, so it must not share their code.
#pragma once

#include <cmath>

#include "core/Extended.h"
#include "core/X87Math.h"

// The library's exp, ln and square root, called.
struct LibraryMath {
  static Extended Exp(Extended v) { return expl(v); }
  static Extended Log(Extended v) { return logl(v); }
  static Extended Sqrt(Extended v) { return sqrtl(v); }
};

// Each operation as it stands; the compiler may schedule them as it likes (the x87 results
// do not depend on the order, only on the operands and the control word).
struct PlainOps : LibraryMath {
  static Extended Result(Extended v) { return v; }
  static Extended Operand(Extended v) { return v; }
};

// The same with the library's functions inlined (core/X87Math.h): the same bits, while
// InlineMathHolds.
struct InlineOps : PlainOps {
  static Extended Exp(Extended v) { return x87::Exp(v); }
  static Extended Log(Extended v) { return x87::Log(v); }
  static Extended Sqrt(Extended v) { return x87::Sqrt(v); }
};

// The geometry of the pair (i, j): the differences, r^2, r^-3 = 1 / exp(1.5 ln r^2), and r.
// With checked operations the order below is the literal order of a term's operations.
struct PairGeometry {
  Extended dx, dy, dz, r2, q;
};

template <class Ops>
inline PairGeometry PairShape(Extended xi, Extended yi, Extended zi, Extended xj, Extended yj,
                              Extended zj) {
  PairGeometry g;
  g.dx = Ops::Result(Ops::Operand(xi) - Ops::Operand(xj));
  g.dy = Ops::Result(Ops::Operand(yi) - Ops::Operand(yj));
  g.dz = Ops::Result(Ops::Operand(zi) - Ops::Operand(zj));
  const Extended dx2 = Ops::Result(g.dx * g.dx);
  const Extended dy2 = Ops::Result(g.dy * g.dy);
  g.r2 = Ops::Result(Ops::Result(dx2 + dy2) + Ops::Result(g.dz * g.dz));
  const Extended p = Ops::Result(Ops::Exp(Ops::Result(1.5L * Ops::Result(Ops::Log(g.r2)))));
  g.q = Ops::Result(1.0L / p);
  return g;
}

// The unsigned product of a term, ((d q) a) b, for the difference d on one axis and the
// partner's parameters a and b.
template <class Ops>
inline Extended PairProduct(Extended d, Extended q, Extended a, Extended b) {
  Extended t = Ops::Result(d * q);
  t = Ops::Result(t * Ops::Operand(a));
  return Ops::Result(t * Ops::Operand(b));
}

// The factor exp(-b / r) of a term from a partner of parameter b at distance r.
template <class Ops>
inline Extended PairFactor(Extended b, Extended r) {
  return Ops::Result(Ops::Exp(Ops::Result(-Ops::Operand(b) / r)));
}

// One taon of a pair, as its terms need it.
struct PairEnd {
  Extended x, y, z, a, b;
};

// Both terms of the pair (i, j), i before j, evaluated once: onI is subtracted from i's sums,
// onJ added to j's. On j the differences are negated exactly (rounding to nearest or toward
// zero), so its terms are the products with i's parameters; with equal B the factor is the same
// value and is computed once.
template <class Ops>
inline void PairTermsWith(const PairEnd& i, const PairEnd& j, Extended (&onI)[3],
                          Extended (&onJ)[3]) {
  const PairGeometry g = PairShape<Ops>(i.x, i.y, i.z, j.x, j.y, j.z);
  const Extended r = Ops::Sqrt(g.r2);
  const Extended ej = PairFactor<Ops>(j.b, r);
  const Extended ei = i.b == j.b ? ej : PairFactor<Ops>(i.b, r);
  // Written out axis by axis: a loop over an array of the three costs a tenth of a pair more.
  onI[0] = ej * PairProduct<Ops>(g.dx, g.q, j.a, j.b);
  onI[1] = ej * PairProduct<Ops>(g.dy, g.q, j.a, j.b);
  onI[2] = ej * PairProduct<Ops>(g.dz, g.q, j.a, j.b);
  onJ[0] = ei * PairProduct<Ops>(g.dx, g.q, i.a, i.b);
  onJ[1] = ei * PairProduct<Ops>(g.dy, g.q, i.a, i.b);
  onJ[2] = ei * PairProduct<Ops>(g.dz, g.q, i.a, i.b);
}

// The same terms with each end's own geometry, as the literal step takes them: j's differences
// are x_j - x_i, not i's negated. Rounding down or up does not round -v to -(v rounded), so there
// j's differences, r^2, r and products may differ from i's in their last bits. onJ is j's literal
// term negated: adding it is the literal subtraction, bit for bit.
template <class Ops>
inline void PairTermsEachEnd(const PairEnd& i, const PairEnd& j, Extended (&onI)[3],
                             Extended (&onJ)[3]) {
  const PairGeometry gi = PairShape<Ops>(i.x, i.y, i.z, j.x, j.y, j.z);
  const Extended ej = PairFactor<Ops>(j.b, Ops::Sqrt(gi.r2));
  onI[0] = ej * PairProduct<Ops>(gi.dx, gi.q, j.a, j.b);
  onI[1] = ej * PairProduct<Ops>(gi.dy, gi.q, j.a, j.b);
  onI[2] = ej * PairProduct<Ops>(gi.dz, gi.q, j.a, j.b);
  const PairGeometry gj = PairShape<Ops>(j.x, j.y, j.z, i.x, i.y, i.z);
  const Extended ei = PairFactor<Ops>(i.b, Ops::Sqrt(gj.r2));
  onJ[0] = -(ei * PairProduct<Ops>(gj.dx, gj.q, i.a, i.b));
  onJ[1] = -(ei * PairProduct<Ops>(gj.dy, gj.q, i.a, i.b));
  onJ[2] = -(ei * PairProduct<Ops>(gj.dz, gj.q, i.a, i.b));
}

// The ways of evaluating a pair: the library's functions inlined where they give its bits
// (InlineMathHolds: the program always rounds to nearest), else called; under a caller's
// rounding down or up with each end's own geometry, which keeps the literal step's bits.
struct InlinePair {
  static void Terms(const PairEnd& i, const PairEnd& j, Extended (&onI)[3], Extended (&onJ)[3]) {
    PairTermsWith<InlineOps>(i, j, onI, onJ);
  }
};
struct CalledPair {
  static void Terms(const PairEnd& i, const PairEnd& j, Extended (&onI)[3], Extended (&onJ)[3]) {
    PairTermsWith<PlainOps>(i, j, onI, onJ);
  }
};
struct EachEndPair {
  static void Terms(const PairEnd& i, const PairEnd& j, Extended (&onI)[3], Extended (&onJ)[3]) {
    PairTermsEachEnd<PlainOps>(i, j, onI, onJ);
  }
};

// Calls body with the way that holds now. Chosen once for a loop of pairs (the serial step's, a
// worker's row: the control word and the library do not change within a step), so the loop
// holds one way alone; a choice per pair cost the inlined loop 3 % of the step.
template <class Body>
inline void WithPairWay(Body&& body) {
  if (InlineMathHolds())
    body(InlinePair{});
  else if (x87::RoundsSymmetrically())
    body(CalledPair{});
  else
    body(EachEndPair{});
}

// One pair the way that holds now.
inline void PairTerms(const PairEnd& i, const PairEnd& j, Extended (&onI)[3], Extended (&onJ)[3]) {
  WithPairWay([&](auto way) { decltype(way)::Terms(i, j, onI, onJ); });
}
