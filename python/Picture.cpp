/*
 * Draws a state into a frame of its own, or turns a flat array of points by a matrix built once
 * from three angles; both hold a DefaultFpEnvironment until they return.
 */
#include "python/Picture.h"

#include "display/MovieFrame.h"
#include "python/FpEnvironment.h"

std::string DrawPicture(const SimState& s, const PictureOptions& o) {
  DefaultFpEnvironment fp;
  ViewState v = MovieView(o.view, o.numbers, o.follow, o.shiftX, o.shiftY);
  // A state alone has no trails.
  MovieFrame frame(o.view.width, o.view.height);
  frame.Draw(v, s, nullptr, o.numbers, o.arrows);
  return frame.Rgb24();
}

void TurnPoints(Extended teta, Extended psi, Extended phi, const Extended* in, Extended* out,
                std::size_t count) {
  DefaultFpEnvironment fp;
  ViewState v;
  v.TetaView = teta;
  v.PsiView = psi;
  v.PhiView = phi;
  BuildViewMatrix(v);
  for (std::size_t k = 0; k < count; ++k) {
    // Point k = 2 reads in[6] to in[8]; all three are read before out is written, so out may be
    // the same array as in.
    const Point3 t = TurnPoint(v, {in[3 * k], in[3 * k + 1], in[3 * k + 2]});
    out[3 * k] = t.x;
    out[3 * k + 1] = t.y;
    out[3 * k + 2] = t.z;
  }
}
