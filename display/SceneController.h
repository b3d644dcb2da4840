// The view as a layer: draws the simulation state into the canvas and turns, zooms and shifts it.
// The window that holds the canvas owns one and forwards its handlers to it.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <vector>

#include "core/Global.h"
#include "display/ViewTransform.h"

class ListingGrid;
class SceneView;
class TrailPictureHolder;
class TrailStore;
class QWidget;

class SceneController : public QObject {
  Q_OBJECT
 public:
  // window: the top-level window whose outer width centres the view; viewBottom: the top of the
  // panel below the view area, in client pixels.
  // trails: the store the taon drawing records into and draws under the taons while it is on.
  SceneController(SceneView& canvas, ListingGrid& listing, SimState& sim, ViewState& view,
                  TrailStore& trails, QWidget& window, std::function<int()> viewBottom,
                  QObject* parent = nullptr);

  SceneView& canvas() const { return canvas_; }
  ListingGrid& listing() const { return listing_; }
  SimState& sim() const { return sim_; }
  ViewState& view() const { return view_; }
  TrailStore& trails() const { return trails_; }

  // Drawing.
  void UpdateCentre();
  void ClearView();
  void DrawTaons();
  // A run's steps between two screen frames: only the trails' picture follows them (a run does
  // this when the store's log is full).
  void RecordTrails();
  void DrawArrows();  // the velocity arrows, under the taons
  void DrawImage();
  void RedrawView();
  void Paint();     // the window's paint: the figure, or the taons and the listing
  void SpinTick();  // the spin timer: redraws while the spin is on
  void FillListing();
  void DaonsTableDblClick();  // toggles coordinates and velocities in the listing

  // View controls.
  void TurnStep(Extended ViewState::*pending, Extended ViewState::*view, Extended step);
  void DaoTetaClick();
  void DaoTeta1Click();
  void DaoPsiClick();
  void DaoPsi1Click();
  void DaoPhiClick();
  void DaoPhi1Click();
  void DaoStopClick();
  void DaoBackClick();
  void DaoForvardClick();
  void TrackBarChange(int position);
  void ShowSpinClick(bool checked);
  void ShowNumbersOfPointsClick(bool checked);
  void MoveToCenterClick();
  void Left1Click();
  void Right1Click();
  void Up1Click();
  void Down1Click();
  void FormMouseDown(Qt::MouseButton button, QPoint pos);
  // spinChecked: the spin item's check; without it the pending turn is dropped after the drag.
  void FormMouseUp(Qt::MouseButton button, QPoint pos, bool spinChecked);
  bool TrackBarMoved = false;  // the steps stay start-up's until the bar is first moved

  // Picking: the taons picked in the view or the listing, by their listing numbers, the older
  // first. Only present taons of the configuration shown can be picked; one that goes (absent,
  // destroyed, beyond the count, a figure shown) leaves the selection at the next drawing.
  static constexpr int MaxPicked = 2;
  static constexpr int PickRadius = 4;  // view pixels from a taon's pixel that still pick it
  const std::vector<int>& Selection() const { return selection_; }
  // The present taon whose pixel is nearest pos, within PickRadius (the lower number of two as
  // near); 0 for none.
  int TaonAt(QPoint pos) const;
  // A click in the view: picks the taon there, or clears on empty space. add (Ctrl or Shift):
  // adds it beside the one picked, drops it when picked, and the older goes past MaxPicked.
  void PickAt(QPoint pos, bool add);
  // The listing's pick: taon alone, or the selection cleared when it is already all of it; add
  // as PickAt's. A taon that cannot be picked changes nothing.
  void PickTaon(int taon, bool add);
  void ClearSelection();
  // "Distance 1–2: 0.5" with the user's separator while two are picked, else empty.
  QString DistanceText() const;

 signals:
  void SelectionChanged(const std::vector<int>& taons);

 private:
  bool Pickable(int taon) const;
  // A turned view: drawn at once, but when the trails' redraw is a replay, once for all the
  // turns queued behind this one (the drawing waits for the events already posted).
  void DrawTurned();
  bool turnPending_ = false;
  void SetSelection(std::vector<int> taons);
  void DropGone();  // the taons no longer pickable leave the selection
  void DrawSelection();
  SceneView& canvas_;
  ListingGrid& listing_;
  SimState& sim_;
  ViewState& view_;
  TrailStore& trails_;
  QWidget& window_;
  std::function<int()> viewBottom_;
  std::vector<QPoint> arrowPixels_;           // one arrow's line at a time
  QPointer<TrailPictureHolder> trailHolder_;  // the canvas's, found once
  TrailPictureHolder& TrailHolder();
  std::vector<int> selection_;
};
