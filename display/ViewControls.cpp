// Turning, zooming and shifting the view: buttons, mouse drags, the track bar and menu items.
#include <QAction>
#include <QSlider>
#include <QToolButton>

#include "app/MainForm.h"
#include "app/Shell.h"
#include "display/SceneView.h"

namespace {

// Step sizes by track bar position: angle step in radians and scale step.
constexpr struct {
  Extended angle, scale;
} StepTable[11] = {
    {0.0005L, 0.5L}, {0.001L, 1}, {0.002L, 2}, {0.003L, 3}, {0.005L, 5},  {0.01L, 7},
    {0.05L, 10},     {0.1L, 15},  {0.5L, 20},  {1, 30},     {2, 150000},
};

}  // namespace

void TMainForm::ConnectViewControls() {
  ConnectGuarded(DaoTeta, &TMainForm::DaoTetaClick);
  ConnectGuarded(DaoTeta1, &TMainForm::DaoTeta1Click);
  ConnectGuarded(DaoPsi, &TMainForm::DaoPsiClick);
  ConnectGuarded(DaoPsi1, &TMainForm::DaoPsi1Click);
  ConnectGuarded(DaoPhi, &TMainForm::DaoPhiClick);
  ConnectGuarded(DaoPhi1, &TMainForm::DaoPhi1Click);
  ConnectGuarded(DaoStop, &TMainForm::DaoStopClick);
  ConnectGuarded(DaoBack, &TMainForm::DaoBackClick);
  ConnectGuarded(DaoForvard, &TMainForm::DaoForvardClick);
  ConnectGuarded(ShowSpin, &TMainForm::ShowSpinClick);
  ConnectGuarded(ShowNumbersOfPoints, &TMainForm::ShowNumbersOfPointsClick);
  ConnectGuarded(MoveToCenter, &TMainForm::MoveToCenterClick);
  ConnectGuarded(Left1, &TMainForm::Left1Click);
  ConnectGuarded(Right1, &TMainForm::Right1Click);
  ConnectGuarded(Up1, &TMainForm::Up1Click);
  ConnectGuarded(Down1, &TMainForm::Down1Click);
  connect(TrackBar, &QSlider::valueChanged, this, [this] { TrackBarChange(); });
  connect(ViewArea, &SceneView::MousePressed, this, &TMainForm::FormMouseDown);
  connect(ViewArea, &SceneView::MouseReleased, this,
          [this](Qt::MouseButton b, QPoint p) { Guarded(this, [&] { FormMouseUp(b, p); }); });
}

// One rotation button: the pending angle takes the step; the taon view keeps it in its view angle.
void TMainForm::TurnStep(Extended ViewState::*pending, Extended ViewState::*view, Extended step) {
  View.*pending = View.*pending + step;
  if (Global.ImageMode) {
    DrawImage();
  } else {
    View.*view = View.*view + View.*pending;
    DrawTaons();
  }
  View.*pending = 0;
}

void TMainForm::DaoTetaClick() { TurnStep(&ViewState::TetaDelta, &ViewState::TetaView, -View.AngleStep); }
void TMainForm::DaoTeta1Click() { TurnStep(&ViewState::TetaDelta, &ViewState::TetaView, View.AngleStep); }
void TMainForm::DaoPsiClick() { TurnStep(&ViewState::PsiDelta, &ViewState::PsiView, -View.AngleStep); }
void TMainForm::DaoPsi1Click() { TurnStep(&ViewState::PsiDelta, &ViewState::PsiView, View.AngleStep); }
void TMainForm::DaoPhiClick() { TurnStep(&ViewState::PhiDelta, &ViewState::PhiView, View.AngleStep); }
void TMainForm::DaoPhi1Click() { TurnStep(&ViewState::PhiDelta, &ViewState::PhiView, -View.AngleStep); }

void TMainForm::DaoStopClick() {
  View.TetaDelta = View.PsiDelta = View.PhiDelta = 0;
  RedrawView();
}

void TMainForm::DaoBackClick() {
  if (View.Scale >= 9 * View.ScaleStep) View.Scale = View.Scale - 3 * View.ScaleStep;
  else View.Scale = View.Scale / View.ScaleStep;
  RedrawView();
}

void TMainForm::DaoForvardClick() {
  View.Scale = View.Scale + 3 * View.ScaleStep;
  RedrawView();
}

void TMainForm::TrackBarChange() {
  const int position = std::clamp(TrackBar->value(), 0, 10);
  TrackBarMoved = true;
  View.AngleStep = StepTable[position].angle;
  View.ScaleStep = StepTable[position].scale;
}

void TMainForm::ShowSpinClick() { View.SpinOn = ShowSpin->isChecked(); }

void TMainForm::ShowNumbersOfPointsClick() {
  View.ShowNumbers = ShowNumbersOfPoints->isChecked();
  RedrawView();
}

void TMainForm::MoveToCenterClick() {
  View.Scale = 120;
  View.ShiftX = 0;
  View.ShiftY = 0;
  RedrawView();
}

void TMainForm::Left1Click() {
  View.ShiftX = View.ShiftX - View.ShiftStep;
  RedrawView();
}

void TMainForm::Right1Click() {
  View.ShiftX = View.ShiftX + View.ShiftStep;
  RedrawView();
}

void TMainForm::Up1Click() {
  View.ShiftY = View.ShiftY - View.ShiftStep;
  RedrawView();
}

void TMainForm::Down1Click() {
  View.ShiftY = View.ShiftY + View.ShiftStep;
  RedrawView();
}

void TMainForm::FormMouseDown(Qt::MouseButton button, QPoint pos) {
  if (button == Qt::RightButton) {
    View.RightDownX = pos.x();
    View.RightDownY = pos.y();
  } else {
    View.LeftDownX = pos.x();
    View.LeftDownY = pos.y();
  }
}

void TMainForm::FormMouseUp(Qt::MouseButton button, QPoint pos) {
  const bool right = button == Qt::RightButton;
  if (right) {
    if (pos.x() != View.RightDownX)
      View.PsiDelta = View.PsiDelta - static_cast<Extended>(pos.x() - View.RightDownX) * View.AngleStep;
    if (pos.y() != View.RightDownY)
      View.Scale = View.Scale - static_cast<Extended>(pos.y() - View.RightDownY) * View.ScaleStep;
  } else {
    if (pos.x() != View.LeftDownX)
      View.PhiDelta = View.PhiDelta - static_cast<Extended>(pos.x() - View.LeftDownX) * View.AngleStep;
    if (pos.y() != View.LeftDownY)
      View.TetaDelta = View.TetaDelta + static_cast<Extended>(pos.y() - View.LeftDownY) * View.AngleStep;
  }
  if (Global.ImageMode) {
    DrawImage();
  } else {
    if (right) {
      View.PsiView = View.PsiView + View.PsiDelta;
    } else {
      View.PhiView = View.PhiView + View.PhiDelta;
      View.TetaView = View.TetaView + View.TetaDelta;
    }
    DrawTaons();
    View.TetaDelta = View.PsiDelta = View.PhiDelta = 0;
  }
  if (!ShowSpin->isChecked()) View.TetaDelta = View.PsiDelta = View.PhiDelta = 0;
}
