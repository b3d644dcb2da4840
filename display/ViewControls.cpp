// Turning, zooming and shifting the view: what its buttons, mouse drags, track bar and items do;
// picking taons with a click.
#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <string>
#include <utility>

#include "core/NumberText.h"
#include "core/Observables.h"
#include "display/ListingGrid.h"
#include "display/SceneController.h"
#include "display/Trails.h"
#include "ui/DecimalSeparator.h"

namespace {

// Step sizes by track bar position: angle step in radians and scale step.
constexpr struct {
  // Neither column holds the start-up pair: 0.01 stands beside 7 here, so after the first move the
  // steps come from one row.
  Extended angle, scale;
} StepTable[11] = {
    {0.0005L, 0.5L}, {0.001L, 1}, {0.002L, 2}, {0.003L, 3}, {0.005L, 5}, {0.01L, 7},
    {0.05L, 10},     {0.1L, 15},  {0.5L, 20},  {1, 30},     {2, 150000},
};

}  // namespace

// Draws at once unless thinned trails are on; then a burst of turns shares one draw, queued until
// control returns to the event loop.
void SceneController::DrawTurned() {
  if (!(trails_.On && trails_.Thinned())) {
    DrawTaons();
    return;
  }
  // Turns made while a draw is queued need no call of their own: their angles are already added to
  // the view angles.
  if (turnPending_) return;
  turnPending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The mode may have changed while the call waited, so it is tested again; in image mode
        // the request is dropped without drawing.
        if (!turnPending_) return;  // drawn since
        if (sim_.ImageMode)
          turnPending_ = false;
        else
          DrawTaons();
      },
      Qt::QueuedConnection);
}

// One rotation button: the pending angle takes the step; the taon view keeps it in its view angle.
void SceneController::TurnStep(Extended ViewState::*pending, Extended ViewState::*view,
                               Extended step) {
  view_.*pending = view_.*pending + step;
  if (sim_.ImageMode) {
    DrawImage();
  } else {
    // Adds the whole pending angle, not just the step, so a turn still pending from image mode is
    // included.
    view_.*view = view_.*view + view_.*pending;
    DrawTurned();
  }
  // Cleared only after the drawing, since image mode turns by the pending angle itself.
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

// Ends a turn that a drag left pending with spin checked; the accumulated view angles stay.
void SceneController::DaoStopClick() {
  view_.TetaDelta = view_.PsiDelta = view_.PhiDelta = 0;
  RedrawView();
}

void SceneController::DaoBackClick() {
  // Far out, a fixed subtraction could reach zero, so it is used only from nine steps up and
  // leaves at least six. With step 3, 120 becomes 111 and 27 becomes 18, but 18 is divided to 6.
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
  // Keeps the index inside the eleven rows of StepTable.
  position = std::clamp(position, 0, 10);
  TrackBarMoved = true;
  view_.AngleStep = StepTable[position].angle;
  view_.ScaleStep = StepTable[position].scale;
}

void SceneController::ShowSpinClick(bool checked) { view_.SpinOn = checked; }

void SceneController::ShowNumbersOfPointsClick(bool checked) {
  view_.ShowNumbers = checked;
  RedrawView();
}

// Resets scale and shift only; the angles stay as they are.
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

void SceneController::Up1Click() {
  view_.ShiftY = view_.ShiftY - view_.ShiftStep;
  RedrawView();
}

void SceneController::Down1Click() {
  view_.ShiftY = view_.ShiftY + view_.ShiftStep;
  RedrawView();
}

// Only the start point is stored; the whole drag is applied on release. Each button has its own
// point, and any button but the right counts as left.
void SceneController::FormMouseDown(Qt::MouseButton button, QPoint pos) {
  if (button == Qt::RightButton) {
    view_.RightDownX = pos.x();
    view_.RightDownY = pos.y();
  } else {
    view_.LeftDownX = pos.x();
    view_.LeftDownY = pos.y();
  }
}

// Right drags change Psi and the scale, left drags Phi and Teta, by one step per pixel. At step
// 0.01, a left drag 20 pixels to the right takes 0.2 from PhiDelta.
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
    if (right) {
      view_.PsiView = view_.PsiView + view_.PsiDelta;
    } else {
      view_.PhiView = view_.PhiView + view_.PhiDelta;
      view_.TetaView = view_.TetaView + view_.TetaDelta;
    }
    DrawTurned();
    // The view angles now hold this turn; left pending, it would be added again by the next one.
    view_.TetaDelta = view_.PsiDelta = view_.PhiDelta = 0;
  }
  // In image mode with spin checked the turn stays pending, and the next button step or drag adds
  // to it.
  if (!spinChecked) view_.TetaDelta = view_.PsiDelta = view_.PhiDelta = 0;
}

// The range tests must come before Present is indexed; number 0 is rejected, as it stands for no
// taon.
bool SceneController::Pickable(int taon) const {
  return !sim_.ImageMode && taon >= 1 && taon <= std::min(sim_.TaonCount, MaxTaons) &&
         sim_.Present[taon];
}

// Returns the nearest pickable taon within PickRadius, or 0. Squared distances spare a root.
int SceneController::TaonAt(QPoint pos) const {
  int best = 0;
  long long bestSquare = static_cast<long long>(PickRadius) * PickRadius;
  for (int i = 1; i <= std::min(sim_.TaonCount, MaxTaons); ++i) {
    // A point whose last projection failed still has older pixel values, which must not be
    // matched.
    if (!Pickable(i) || !view_.Projected[i]) continue;
    const long long dx = static_cast<long long>(view_.ScreenX[i]) - pos.x();
    const long long dy = static_cast<long long>(view_.ScreenY[i]) - pos.y();
    const long long square = dx * dx + dy * dy;
    // The equality case admits a taon exactly on the radius while none is found; later ties keep
    // the lower number.
    if (square < bestSquare || (square == bestSquare && best == 0)) {
      best = i;
      bestSquare = square;
    }
  }
  return best;
}

namespace {

// add's rule: a picked taon is dropped, another joins as the newer, the oldest goes past max.
std::vector<int> Toggled(std::vector<int> taons, int taon, std::size_t max) {
  // With max 2, adding 7 to {3, 5} gives {5, 7}, while picking 5 again leaves {3}.
  const auto at = std::find(taons.begin(), taons.end(), taon);
  if (at != taons.end()) {
    taons.erase(at);
    return taons;
  }
  taons.push_back(taon);
  if (taons.size() > max) taons.erase(taons.begin());
  return taons;
}

}  // namespace

void SceneController::PickAt(QPoint pos, bool add) {
  if (sim_.ImageMode) return;
  const int taon = TaonAt(pos);
  // A plain click on empty space clears the selection; with add it changes nothing.
  if (!add)
    SetSelection(taon == 0 ? std::vector<int>{} : std::vector<int>{taon});
  else if (taon != 0)
    SetSelection(Toggled(selection_, taon, MaxPicked));
}

// Unlike a click in the picture, a plain pick of the only selected taon deselects it.
void SceneController::PickTaon(int taon, bool add) {
  if (!Pickable(taon)) return;
  if (add)
    SetSelection(Toggled(selection_, taon, MaxPicked));
  else
    SetSelection(selection_ == std::vector<int>{taon} ? std::vector<int>{}
                                                      : std::vector<int>{taon});
}

void SceneController::ClearSelection() { SetSelection({}); }

// The picture, the listing's marks and whoever listens follow every change.
void SceneController::SetSelection(std::vector<int> taons) {
  // Order counts in this comparison. An unchanged selection causes no redraw and no signal.
  if (taons == selection_) return;
  selection_ = std::move(taons);
  listing_.MarkRows(selection_);
  RedrawView();
  emit SelectionChanged(selection_);
}

// Removes taons that can no longer be picked, which in image mode means all of them. It does not
// redraw, so the caller has to see to the picture.
void SceneController::DropGone() {
  std::vector<int> kept = selection_;
  std::erase_if(kept, [this](int taon) { return !Pickable(taon); });
  if (kept == selection_) return;
  selection_ = std::move(kept);
  listing_.MarkRows(selection_);
  emit SelectionChanged(selection_);
}

QString SceneController::DistanceText() const {
  // A distance needs exactly two taons; otherwise the text is empty. They are named in picking
  // order, older first.
  if (selection_.size() != 2) return {};
  const int i = selection_[0], j = selection_[1];
  const std::string distance = FloatToText(Distance(sim_, i, j), DecimalSeparator());
  return QCoreApplication::translate("TaonPick", "Distance %1–%2: %3")
      .arg(i)
      .arg(j)
      .arg(QString::fromStdString(distance));
}
