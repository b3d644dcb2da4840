/*
 * Fills taon slots of a state: one function writes a single taon completely, and the other calls
 * it for every slot to lay out a reproducible shell of twenty.
 */
#include "figures/Scenes.h"

#include <cmath>

void PlaceTaon(SimState& s, int i, Extended a, Extended b, Extended x, Extended y, Extended z,
               Extended ux, Extended uy, Extended uz) {
  s.Present[i] = 1;
  s.A[i] = a;
  s.B[i] = b;
  s.X[i] = s.XNext[i] = s.XShown[i] = x;
  s.Y[i] = s.YNext[i] = s.YShown[i] = y;
  s.Z[i] = s.ZNext[i] = s.ZShown[i] = z;
  s.Ux[i] = s.UxNext[i] = ux;
  s.Uy[i] = s.UyNext[i] = uy;
  s.Uz[i] = s.UzNext[i] = uz;
}

void BuildCluster(SimState& s, std::uint32_t seed) {
  SceneRandom random(seed);
  s.TaonCount = MaxTaons;
  s.DT = 0.001L;
  s.Ann = 0.01L;
  s.AnnOn = 0;
  for (int i = 1; i <= MaxTaons; ++i) {
    // Points spread over a shell of radius about 1.5 (golden-angle spiral), jittered.
    const Extended t = (i - 0.5L) / MaxTaons;
    // Equal steps in the cosine give equal areas of the sphere: i = 1 has t = 0.025 and cosine
    // 0.95.
    const Extended polar = acosl(1 - 2 * t);
    const Extended azimuth = 2.399963229728653L * i;
    const Extended radius = 1.5L + random.Uniform(-0.2L, 0.2L);
    const Extended x = radius * sinl(polar) * cosl(azimuth);
    const Extended y = radius * sinl(polar) * sinl(azimuth);
    const Extended z = radius * cosl(polar);
    // Attraction mostly, a few repulsive partners; A and B distinct for every taon.
    const Extended a = (i % 7 == 0 ? -1 : 1) * (1.0L + 0.05L * i + random.Uniform(0, 0.01L));
    // The step of 0.03 exceeds the jitter of 0.01, so no two taons share a B.
    const Extended b = 0.5L + 0.03L * i + random.Uniform(0, 0.01L);
    PlaceTaon(s, i, a, b, x, y, z, -0.3L * y, 0.3L * x, random.Uniform(-0.05L, 0.05L));
  }
}
