// The view's buttons, items, track bar and mouse: the window's handlers, forwarded to the scene.
#include <QAction>
#include <QSlider>
#include <QToolButton>

#include "app/MainForm.h"
#include "display/SceneController.h"
#include "display/SceneView.h"
#include "ui/ErrorBox.h"

// Wires the view's buttons, menu items, track bar and mouse signals to TMainForm handlers, which
// hand the work to scene_. The handlers keep no state of their own; where the scene needs a
// control's setting, the handler reads the widget and passes the value along. Connected handlers
// get their guard from ConnectGuarded, while FormPaint and TimerTimer, which are not connected
// here, call Guarded themselves. Start-up and the run loop also call some of the drawing and
// listing forwards, so scene_ has to exist before FormCreate runs.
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
  // The menu's items for the buttons, so the keyboard reaches them.
  ConnectGuarded(TurnUp1, &TMainForm::DaoTetaClick);
  ConnectGuarded(TurnDown1, &TMainForm::DaoTeta1Click);
  ConnectGuarded(TurnLeft1, &TMainForm::DaoPhiClick);
  ConnectGuarded(TurnRight1, &TMainForm::DaoPhi1Click);
  ConnectGuarded(TurnUpRight1, &TMainForm::DaoPsiClick);
  ConnectGuarded(TurnDownLeft1, &TMainForm::DaoPsi1Click);
  ConnectGuarded(StopTurning1, &TMainForm::DaoStopClick);
  ConnectGuarded(ZoomIn1, &TMainForm::DaoForvardClick);
  ConnectGuarded(ZoomOut1, &TMainForm::DaoBackClick);
  // Qt emits valueChanged for a value set by code as well as for a drag, but not when the value
  // stays the same, so the handler can run without the user touching the bar.
  ConnectGuarded(TrackBar, &QSlider::valueChanged, &TMainForm::TrackBarChange);
  ConnectGuarded(ViewArea, &SceneView::MousePressed, &TMainForm::FormMouseDown);
  ConnectGuarded(ViewArea, &SceneView::MouseReleased, &TMainForm::FormMouseUp);
}

void TMainForm::UpdateCentre() { scene_->UpdateCentre(); }
void TMainForm::ClearView() { scene_->ClearView(); }
void TMainForm::DrawTaons() { scene_->DrawTaons(); }
// The run loop calls this between display frames when the trails' log is full; at a frame it calls
// DrawTaons instead.
void TMainForm::RecordTrails() { scene_->RecordTrails(); }
void TMainForm::DrawImage() { scene_->DrawImage(); }
void TMainForm::RedrawView() { scene_->RedrawView(); }
void TMainForm::FormPaint() {
  Guarded(this, [&] { scene_->Paint(); });
}
void TMainForm::TimerTimer() {
  Guarded(this, [&] { scene_->SpinTick(); });
}
void TMainForm::FillListing() { scene_->FillListing(); }
void TMainForm::DaonsTableDblClick() { scene_->DaonsTableDblClick(); }

void TMainForm::DaoTetaClick() { scene_->DaoTetaClick(); }
void TMainForm::DaoTeta1Click() { scene_->DaoTeta1Click(); }
void TMainForm::DaoPsiClick() { scene_->DaoPsiClick(); }
void TMainForm::DaoPsi1Click() { scene_->DaoPsi1Click(); }
void TMainForm::DaoPhiClick() { scene_->DaoPhiClick(); }
void TMainForm::DaoPhi1Click() { scene_->DaoPhi1Click(); }
void TMainForm::DaoStopClick() { scene_->DaoStopClick(); }
void TMainForm::DaoBackClick() { scene_->DaoBackClick(); }
void TMainForm::DaoForvardClick() { scene_->DaoForvardClick(); }
// The position is read from the bar at the time of the call, not taken from the signal's argument.
void TMainForm::TrackBarChange() { scene_->TrackBarChange(TrackBar->value()); }
void TMainForm::ShowSpinClick() { scene_->ShowSpinClick(ShowSpin->isChecked()); }
void TMainForm::ShowNumbersOfPointsClick() {
  scene_->ShowNumbersOfPointsClick(ShowNumbersOfPoints->isChecked());
}
void TMainForm::MoveToCenterClick() { scene_->MoveToCenterClick(); }
void TMainForm::Left1Click() { scene_->Left1Click(); }
void TMainForm::Right1Click() { scene_->Right1Click(); }
void TMainForm::Up1Click() { scene_->Up1Click(); }
void TMainForm::Down1Click() { scene_->Down1Click(); }
void TMainForm::FormMouseDown(Qt::MouseButton button, QPoint pos) {
  scene_->FormMouseDown(button, pos);
}
// The ShowSpin box is read at release, so its setting at that moment counts; FormMouseDown passes
// no such setting.
void TMainForm::FormMouseUp(Qt::MouseButton button, QPoint pos) {
  scene_->FormMouseUp(button, pos, ShowSpin->isChecked());
}
