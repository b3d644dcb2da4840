// Turning, zooming and shifting the view: what its buttons, mouse drags, track bar and items do.
#include <algorithm>

#include "display/SceneController.h"

namespace {

// Step sizes by track bar position: angle step in radians and scale step.
constexpr struct {
  Extended angle, scale;
} StepTable[11] = {
    {0.0005L, 0.5L}, {0.001L, 1}, {0.002L, 2}, {0.003L, 3}, {0.005L, 5}, {0.01L, 7},
    {0.05L, 10},     {0.1L, 15},  {0.5L, 20},  {1, 30},     {2, 150000},
};

}  // namespace

// One rotation button: the pending angle takes the step; the taon view keeps it in its view angle.
void SceneController::TurnStep(Extended ViewState::*pending, Extended ViewState::*view,
                               Extended step) {
  // Adding rather than assigning keeps a turn that a mouse drag left pending, so the click draws
  // both together.
  view_.*pending = view_.*pending + step;
  if (sim_.ImageMode) {
    DrawImage();
  } else {
    view_.*view = view_.*view + view_.*pending;
    DrawTaons();
  }
  // Cleared after the drawing, or the next click would add its step on top of this one. The other
  // two pending angles are left alone.
  view_.*pending = 0;
}

void SceneController::DaoTetaClick() {
  TurnStep(&ViewState::TetaDelta, &ViewState::TetaView, -view_.AngleStep);
}
void SceneController::DaoTeta1Click() {
  TurnStep(&ViewState::TetaDelta, &ViewState::TetaView, view_.AngleStep);
}
void SceneController::DaoPsiClick() {
  TurnStep(&ViewState::PsiDelta, &ViewState::PsiView, -view_.AngleStep);
}
void SceneController::DaoPsi1Click() {
  TurnStep(&ViewState::PsiDelta, &ViewState::PsiView, view_.AngleStep);
}
void SceneController::DaoPhiClick() {
  TurnStep(&ViewState::PhiDelta, &ViewState::PhiView, view_.AngleStep);
}
void SceneController::DaoPhi1Click() {
  TurnStep(&ViewState::PhiDelta, &ViewState::PhiView, -view_.AngleStep);
}

// Ends a rotation that FormMouseUp left pending; the accumulated view angles and the scale stay.
void SceneController::DaoStopClick() {
  view_.TetaDelta = view_.PsiDelta = view_.PhiDelta = 0;
  RedrawView();
}

void SceneController::DaoBackClick() {
  // Subtracting is limited to scales of at least nine steps, so at least six steps remain: with
  // step 3, 27 becomes 18, while 26 is divided to about 8.67.
  if (view_.Scale >= 9 * view_.ScaleStep)
    view_.Scale = view_.Scale - 3 * view_.ScaleStep;
  else
    view_.Scale = view_.Scale / view_.ScaleStep;
  RedrawView();
}

void SceneController::DaoForvardClick() {
  view_.Scale = view_.Scale + 3 * view_.ScaleStep;
  RedrawView();
}

void SceneController::TrackBarChange(int position) {
  // The table has eleven rows, so clamping keeps the index inside it.
  position = std::clamp(position, 0, 10);
  TrackBarMoved = true;
  // Nothing is redrawn; the new steps count from the next click or drag. No row holds the start-up
  // pair 0.01 and 3: position 5 gives 0.01 and 7.
  view_.AngleStep = StepTable[position].angle;
  view_.ScaleStep = StepTable[position].scale;
}

void SceneController::ShowSpinClick(bool checked) { view_.SpinOn = checked; }

void SceneController::ShowNumbersOfPointsClick(bool checked) {
  view_.ShowNumbers = checked;
  RedrawView();
}

// Restores scale and shift only; the rotation stays as it is.
void SceneController::MoveToCenterClick() {
  view_.Scale = StartupScale;
  view_.ShiftX = 0;
  view_.ShiftY = 0;
  RedrawView();
}

void SceneController::Left1Click() {
  view_.ShiftX = view_.ShiftX - view_.ShiftStep;
  RedrawView();
}

void SceneController::Right1Click() {
  view_.ShiftX = view_.ShiftX + view_.ShiftStep;
  RedrawView();
}

// Screen y grows downwards, so moving up subtracts. The shift is in pixels and does not depend on
// the scale.
void SceneController::Up1Click() {
  view_.ShiftY = view_.ShiftY - view_.ShiftStep;
  RedrawView();
}

void SceneController::Down1Click() {
  view_.ShiftY = view_.ShiftY + view_.ShiftStep;
  RedrawView();
}

// Each button group has its own start point, so pressing one does not overwrite the other's drag.
// Any button but the right one counts as left.
void SceneController::FormMouseDown(Qt::MouseButton button, QPoint pos) {
  if (button == Qt::RightButton) {
    view_.RightDownX = pos.x();
    view_.RightDownY = pos.y();
  } else {
    view_.LeftDownX = pos.x();
    view_.LeftDownY = pos.y();
  }
}

// The whole drag is applied on release, as pixels moved times the current step. At step 0.01, a
// left drag of 50 pixels to the right takes 0.5 radians from PhiDelta.
void SceneController::FormMouseUp(Qt::MouseButton button, QPoint pos, bool spinChecked) {
  const bool right = button == Qt::RightButton;
  if (right) {
    if (pos.x() != view_.RightDownX)
      view_.PsiDelta =
          view_.PsiDelta - static_cast<Extended>(pos.x() - view_.RightDownX) * view_.AngleStep;
    if (pos.y() != view_.RightDownY)
      view_.Scale =
          view_.Scale - static_cast<Extended>(pos.y() - view_.RightDownY) * view_.ScaleStep;
  } else {
    if (pos.x() != view_.LeftDownX)
      view_.PhiDelta =
          view_.PhiDelta - static_cast<Extended>(pos.x() - view_.LeftDownX) * view_.AngleStep;
    if (pos.y() != view_.LeftDownY)
      view_.TetaDelta =
          view_.TetaDelta + static_cast<Extended>(pos.y() - view_.LeftDownY) * view_.AngleStep;
  }
  if (sim_.ImageMode) {
    DrawImage();
  } else {
    // Only the angles this button can change enter the view angles; the clearing below drops any
    // other pending turn.
    if (right) {
      view_.PsiView = view_.PsiView + view_.PsiDelta;
    } else {
      view_.PhiView = view_.PhiView + view_.PhiDelta;
      view_.TetaView = view_.TetaView + view_.TetaDelta;
    }
    DrawTaons();
    view_.TetaDelta = view_.PsiDelta = view_.PhiDelta = 0;
  }
  // In image mode the pending turn survives only while spin is checked; the taon branch has
  // already cleared it.
  if (!spinChecked) view_.TetaDelta = view_.PsiDelta = view_.PhiDelta = 0;
}
