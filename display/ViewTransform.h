// The view state and the orthographic projection of the three-dimensional view.
#pragma once

#include "core/Global.h"
#include "figures/Figures.h"

// The scale of start-up and of "Move to center", pixels per two length units.
inline constexpr Extended StartupScale = 120;

// Fields start zeroed; start-up's values (ApplyViewStartupDefaults) are noted where they differ.
struct ViewState {
  Extended TetaDelta = 0, PsiDelta = 0, PhiDelta = 0;  // pending rotation, radians
  Extended TetaView = 0, PsiView = 0, PhiView = 0;     // accumulated angles of the taon view
  Extended RotMatrix[4][4] = {};    // rows/columns 1..3; start-up: identity (no pending turn)
  Extended Scale = 0;               // pixels per two length units; start-up: StartupScale
  int CentreX = 0, CentreY = 0;     // pixel of the origin with no shift
  Extended ShiftX = 0, ShiftY = 0;  // pixels
  Extended XRot[MaxTaons + 1] = {}, YRot[MaxTaons + 1] = {}, ZRot[MaxTaons + 1] = {};
  int ScreenX[MaxTaons + 1] = {}, ScreenY[MaxTaons + 1] = {};
  bool Projected[MaxTaons + 1] = {};  // the last projection of point i was drawable
  // Radians, scale units, pixels; start-up: 0.01, 3 and 5 (until the track bar is moved).
  Extended AngleStep = 0, ScaleStep = 0, ShiftStep = 0;
  bool ShowNumbers = false, SpinOn = false, ListVelocities = false;
  // What the view follows (FollowNone, a taon 1..MaxTaons, FollowMean) and the point it was at
  // the last drawing; the taons are drawn relative to it.
  int Follow = 0;
  Point3 Origin{};
  bool Arrows = false;  // a velocity arrow from each present taon
  int LeftDownX = 0, LeftDownY = 0, RightDownX = 0, RightDownY = 0;  // client pixels
};

inline constexpr int FollowNone = 0;
inline constexpr int FollowMean = -1;  // the mean of the present taons' shown points

// The program's one instance.
extern ViewState View;

// The point `follow` names in s (a present taon's shown point, or the mean of the present
// taons'); false for FollowNone, an absent taon or no taon present.
bool FollowedPoint(const SimState& s, int follow, Point3& p);

// RotMatrix = Rx(Teta) * Ry(Psi) * Rz(Phi) from the pending angles or from the view angles.
void BuildDeltaMatrix(ViewState& v);
void BuildViewMatrix(ViewState& v);

// RotMatrix applied to p, each sum formed left to right.
Point3 TurnPoint(const ViewState& v, const Point3& p);

// Pixel of a turned point, rounded half to even as a 64-bit integer whose low 32 bits are kept.
// Returns false and leaves px, py alone when a coordinate is not finite or does not fit 64 bits:
// the drawing skips such a point instead of failing.
bool ProjectPoint(const ViewState& v, Extended xTurned, Extended zTurned, int& px, int& py);

// Turns shown points 1..count in place by RotMatrix and projects them.
void TurnImagePoints(ViewState& v, SimState& s, int count);

// Turns the shown points of the present taons (less Origin while the view follows something)
// into XRot.. and projects them; the shown points and the entries of absent taons stay as they
// are.
void TurnTaons(ViewState& v, const SimState& s);

// Centre of the view area: half the outer window width and half the view height, halves to even.
void UpdateCentre(ViewState& v, int outerWidth, int viewHeight);

// Start-up's view, as each field notes it.
void ApplyViewStartupDefaults(ViewState& v);
