/*
 * Holds a table of ready-made scenes, each a name, a builder function and a comment text, and
 * writes them out as files. The builders set the time step, the destruction distance and the taons
 * they need, mostly through PlaceTaon, and leave the rest of the state alone, so they count on
 * BuildExample having reset it first. WriteExamples walks the table, builds each scene into one
 * reused state and saves the record and then its comment. The texts quote values from the builders
 * and step counts that follow from them, so a change in a builder needs its text changed too.
 */
#include "examples/ExampleScenes.h"

#include <cmath>

#include "core/ConfigFile.h"
#include "figures/Figures.h"
#include "figures/Scenes.h"

namespace {

// The default view looks along y: x runs to the right and z downwards on the screen, so the
// examples move mostly in the x-z plane.

void Square(SimState& s) {
  s.DT = 0.001L;
  s.Ann = 0.01L;
  // BuildFigure chooses by this flag, so it must be cleared before the call; with it set, the
  // result would be the spiral or bare zeroed points, and no taon would be made present.
  s.ImageMode = false;
  BuildFigure(s);  // the program's own square: the "Taons" command without a start file
}

// The velocities are equal and opposite, 0.3 and -0.3, so with equal A and B the common centre has
// no drift.
void BoundPair(SimState& s) {
  s.DT = 0.001L;
  s.Ann = 0.01L;
  PlaceTaon(s, 1, 1, 1, -0.5L, 0, 0, 0, 0, 0.3L);
  PlaceTaon(s, 2, 1, 1, 0.5L, 0, 0, 0, 0, -0.3L);
}

void Destruction(SimState& s) {
  s.DT = 0.001L;
  s.Ann = 0.01L;
  s.AnnOn = 1;
  // Two diagonals of one square: 1 and 2 (odd, even) on one, 3 and 5 (both odd) on the other.
  PlaceTaon(s, 1, 1, 1, -0.5L, 0, -0.5L);
  PlaceTaon(s, 2, 1, 1, 0.5L, 0, 0.5L);
  // Number 4 is skipped: the second pair survives because both numbers are odd, and 3 with 4 would
  // vanish like 1 with 2.
  PlaceTaon(s, 3, 3, 1, 0.5L, 0, -0.5L);
  PlaceTaon(s, 5, 3, 1, -0.5L, 0, 0.5L);
}

void Burst(SimState& s) {
  s.DT = 0.0001L;
  s.Ann = 0.01L;
  // The golden ratio, about 1.618: the points (0, +-1, +-g) and their cyclic shifts are the
  // corners of an icosahedron.
  const Extended g = (1 + sqrtl(5)) / 2;
  const Extended corners[12][3] = {{0, 1, g}, {0, -1, g}, {0, 1, -g}, {0, -1, -g},
                                   {1, g, 0}, {-1, g, 0}, {1, -g, 0}, {-1, -g, 0},
                                   {g, 0, 1}, {-g, 0, 1}, {g, 0, -1}, {-g, 0, -1}};
  // Each corner lies sqrt(1 + g * g), about 1.902, from the origin, so this factor of about 0.158
  // brings it to distance 0.3.
  const Extended radius = 0.3L / sqrtl(1 + g * g);
  // Tilted so that no two corners hide each other in the default view.
  const Extended ca = cosl(0.3L), sa = sinl(0.3L), cb = cosl(0.2L), sb = sinl(0.2L);
  for (int k = 0; k < 12; ++k) {
    const Extended x = corners[k][0] * radius, y0 = corners[k][1] * radius,
                   z0 = corners[k][2] * radius;
    // First a turn by 0.3 radians about the x axis, then one by 0.2 about the z axis. Both keep
    // lengths, so the radius stays 0.3; the second must start from y1, not y0, or the shape would
    // be distorted.
    const Extended y1 = ca * y0 - sa * z0, z1 = sa * y0 + ca * z0;
    const Extended x2 = cb * x - sb * y1, y2 = sb * x + cb * y1;
    PlaceTaon(s, k + 1, -0.05L, 0.5L, x2, y2, z1);
  }
}

void Planet(SimState& s) {
  s.DT = 0.001L;
  s.Ann = 0.01L;
  // The sun gets 1/400 of the planet's speed, the other way. Weighted by A the two motions cancel,
  // 20 * 0.00625 = 0.05 * 2.5 = 0.125, so the pair as a whole does not drift.
  PlaceTaon(s, 1, 20, 1, 0, 0, 0, 0, 0, 2.5L / 400);
  PlaceTaon(s, 2, 0.05L, 1, 1.2L, 0, 0, 0, 0, -2.5L);
}

void Chase(SimState& s) {
  s.DT = 0.001L;
  s.Ann = 0.01L;
  PlaceTaon(s, 1, 1, 1, -1.5L, 0, 0.5L);
  // Only the sign of A sets this taon's strength apart from taon 1's. As z runs downwards in the
  // default view, z = -0.5 is the upper place.
  PlaceTaon(s, 2, -1, 1, -1.5L, 0, -0.5L);
}

void Cluster(SimState& s) {
  s.DT = 0.001L;
  s.Ann = 0.01L;
  // Equal A and B everywhere make every pull mutual, so the centre of the cluster stays still.
  constexpr Extended A = 1, B = 0.5L, Radius = 0.6L, Spin = 0.5L, Jitter = 0.05L;
  // The fixed seed repeats the same draws on every run. All values come from one stream, so an
  // added or reordered draw changes everything after it.
  SceneRandom random(7);
  Extended sum[6] = {};
  for (int i = 1; i <= MaxTaons; ++i) {
    Extended p[3];  // uniform in the unit ball, by rejection
    // The ball fills about 52% of the cube the draws come from, so a point takes about two tries
    // on average.
    do {
      for (Extended& c : p) c = random.Uniform(-1, 1);
    } while (p[0] * p[0] + p[1] * p[1] + p[2] * p[2] > 1);
    for (Extended& c : p) c *= Radius;
    // Turning about the y axis, the one the default view looks along, with a little disorder.
    const Extended v[3] = {-Spin * p[2] + random.Uniform(-Jitter, Jitter),
                           random.Uniform(-Jitter, Jitter),
                           Spin * p[0] + random.Uniform(-Jitter, Jitter)};
    // A first placement only: the means are known once all taons are drawn, and the last loop then
    // shifts them.
    PlaceTaon(s, i, A, B, p[0], p[1], p[2], v[0], v[1], v[2]);
    for (int k = 0; k < 3; ++k) sum[k] += p[k], sum[3 + k] += v[k];
  }
  for (Extended& m : sum) m /= MaxTaons;
  // The old values are passed by value, so they are read before taon i is overwritten. The shift
  // can leave a taon slightly more than 0.6 from the origin.
  for (int i = 1; i <= MaxTaons; ++i)  // centre at the origin, at rest
    PlaceTaon(s, i, A, B, s.X[i] - sum[0], s.Y[i] - sum[1], s.Z[i] - sum[2], s.Ux[i] - sum[3],
              s.Uy[i] - sum[4], s.Uz[i] - sum[5]);
}

}  // namespace

// The table is built on the first call and kept until the program ends, so the returned reference
// stays valid.
const std::vector<ExampleScene>& ExampleScenes() {
  // Short lines: the commentary page is about fifty characters wide. Step counts are for the
  // file's dt, which Open takes; start-up runs with 0.01 until the dt field is left.
  static const std::vector<ExampleScene> scenes = {
      {"square",
       Square,
       {"The stable square", "", "Four taons at rest at the corners of a square",
        "of side 0.424, each with A = 5 and B = 1.5: the",
        "program's own square (View > Show Images >",
        "Taons shows it when the start file is empty).", "dt = 0.001.", "",
        "Watch the square shrink to a point, pass", "through itself after about 490 steps and open",
        "again, each taon at the opposite corner at", "step 990; then it swings back, for ever. At",
        "every size it stays a square.", "", "The step counts assume this dt, which the",
        "program takes whenever it opens the file."}},
      {"bound-pair",
       BoundPair,
       {"A bound pair", "", "Two taons with A = 1 and B = 1, one unit apart,",
        "moving sideways at 0.3 in opposite directions.", "dt = 0.001.", "",
        "Watch them circle their common centre, which",
        "stays still. Their distance swings between 1",
        "and 0.55 about every 3900 steps, and each oval",
        "is turned a little from the one before: the", "paths draw a rosette, never closing, never",
        "flying apart (taons-cli plot shows it whole).", "",
        "The step counts assume this dt, which the", "program takes whenever it opens the file."}},
      {"destruction",
       Destruction,
       {"Destruction of a close pair", "", "Taons 1 and 2 (odd and even, A = 1, B = 1) and",
        "3 and 5 (both odd, A = 3, B = 1) at rest on the",
        "two diagonals of a square. The destruction", "switch is on, distance 0.01; dt = 0.001.",
        "", "Watch all four fall to the middle. At step 840",
        "1 and 2 are closer than 0.01 on every axis and",
        "vanish. 3 and 5 come as close but stay, for",
        "both are odd: they swing out and back through", "each other for ever.",
        "With a larger dt a step can jump over the small",
        "cube, and 1 and 2 may pass through each other", "a few times before they vanish.", "",
        "The step counts assume this dt, which the", "program takes whenever it opens the file."}},
      {"burst",
       Burst,
       {"A repulsive burst", "", "Twelve taons at rest at the corners of an",
        "icosahedron of radius 0.3, each with A = -0.05",
        "and B = 0.5. A times B is negative, so every", "taon pushes the others away. dt = 0.0001.",
        "", "Watch the ball grow, fast at first, then at an",
        "ever steadier speed as the push fades with the",
        "distance. It keeps its shape and its centre;",
        "the first taons leave the view after about", "39000 steps (the heavy up arrow zooms out).",
        "", "The step counts assume this dt, which the",
        "program takes whenever it opens the file."}},
      {"planet",
       Planet,
       {"A sun and its planet", "", "Taon 1, the sun: A = 20, B = 1, at the origin.",
        "Taon 2, the planet: A = 0.05, B = 1, 1.2 away,", "moving at 2.5. dt = 0.001.", "",
        "A taon feels only its partner's A and B, so the",
        "sun pulls the planet 400 times harder than the",
        "planet pulls the sun. Watch the planet circle",
        "the nearly still sun about every 2600 steps, at", "a distance between 1.03 and 1.2.", "",
        "The step counts assume this dt, which the", "program takes whenever it opens the file."}},
      {"chase",
       Chase,
       {"The chase", "", "Taon 1 (A = 1, B = 1) pulls the others; taon 2",
        "(A = -1, B = 1) pushes them away. They start at",
        "rest one unit apart, 2 above 1. dt = 0.001.", "",
        "The pull and the push do not balance: 2 is",
        "pulled towards 1 and 1 is pushed away from 2,",
        "so both speed up the same way. Watch the pair",
        "fall down the view, ever faster, keeping its", "distance of exactly one unit."}},
      {"cluster",
       Cluster,
       {"A cluster of twenty", "", "Twenty taons with A = 1 and B = 0.5 in a ball",
        "of radius 0.6, turning slowly about the axis", "you look along, with a little disorder.",
        "dt = 0.001.", "", "Equal A and B make every pull mutual, so the",
        "centre of the cluster stays still. Watch it", "fall together, bounce out after about 320",
        "steps and then swarm: taons dive through the",
        "middle and swing out again, but the cluster", "holds together.", "",
        "The step counts assume this dt, which the", "program takes whenever it opens the file."}},
  };
  return scenes;
}

void BuildExample(const ExampleScene& example, SimState& s) {
  // Builders touch only their own taons: without this reset, a pair built after the cluster would
  // keep the cluster's taons 3 to 20.
  s = SimState{};
  // This is the size of the table, not the number of taons placed; Present tells which slots are
  // in use.
  s.TaonCount = MaxTaons;
  example.build(s);
}

// An exception from a save ends the loop and leaves the files of earlier examples in place.
void WriteExamples(const std::string& folder) {
  for (const ExampleScene& example : ExampleScenes()) {
    static SimState s;
    BuildExample(example, s);
    const std::string path = folder + "/" + example.name + ".dao";
    SaveConfiguration(s, path);
    SaveComment(path, example.comment);
  }
}
