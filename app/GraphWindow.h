// View > Graphs: a window beside the main one that draws a measured quantity against the step,
// over the run's history, live while a watched run goes on.
#pragma once

#include <QPointF>
#include <QWidget>
#include <memory>
#include <vector>

#include "core/ObservableSeries.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;
class TMainForm;
class GraphChartView;

// The sampler of the graph window while it is shown; nothing else is done for it per step.
extern SeriesSampler* LiveGraphSampler;
// The run loop's share after each step (the stepping thread): a look at a pointer and a slot.
inline void GraphStepDone(const SimState& s) {
  if (LiveGraphSampler != nullptr) LiveGraphSampler->Offer(s);
}

// What the history commands tell the graph window, if there is one.
// A run or a step begins (a fill stops); newHistory: the history starts at the state shown.
void GraphsBeforeSteps(bool newHistory);
void GraphsAfterSteps();     // it ended: the steps between the measured ones are filled in
void GraphsHistoryEnded();   // the configuration changed: the graph is cleared
void GraphsHistoryLoaded();  // a history from an archive

class GraphWindow : public QWidget {
  Q_OBJECT
 public:
  // A top-level window owned by the main window.
  explicit GraphWindow(TMainForm* form);
  ~GraphWindow() override;

  SeriesSampler& Sampler() { return *sampler_; }
  GraphChoice Choice() const;
  void SetChoice(const GraphChoice& choice);

  // The series as drawn (step, value), the cursor's step, and where a step lies on the chart
  // (the chart view's coordinates, at the drawn values' middle height).
  std::vector<QPointF> DrawnPoints() const;
  long long CursorStep() const { return cursor_; }
  QPoint PointOfStep(long long step) const;
  // Draws what the measurer has added, now (the window does it ten times a second).
  void Redraw();

  // Goes to the step in the main window (stopped, within the history): false, saying why in the
  // window's status line, when it cannot.
  bool GoToStep(long long step);
  // Saves the drawn quantity: CSV (the kept values at their steps), PNG or SVG by suffix.
  void SaveTo(const QString& path);

  void HistoryChanged(bool restart);
  void RunEnded();

 public slots:
  // The first (and second) taon chooser: the taons picked in the view.
  void SetSelectedTaons(const std::vector<int>& taons);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  friend class GraphChartView;
  void Restart();
  void Fill(bool snapshots, bool detail);
  void MoveCursor(long long step);
  void SaveClick();
  std::string GraphSvg() const;
  long long From() const;
  long long To() const;
  int Columns() const;

  TMainForm* form_;
  std::unique_ptr<SeriesSampler> sampler_;
  QComboBox* quantity_ = nullptr;
  QSpinBox* taon_ = nullptr;
  QSpinBox* other_ = nullptr;
  GraphChartView* chart_ = nullptr;
  QSpinBox* step_ = nullptr;
  QPushButton* go_ = nullptr;
  QPushButton* save_ = nullptr;
  QLabel* status_ = nullptr;
  QTimer* timer_ = nullptr;
  long long origin_ = -1;  // the history's first step the graph starts from
  long long cursor_ = 0;
  unsigned drawnGeneration_ = ~0u;
  long long drawnTo_ = -1;
  int drawnColumns_ = -1;
  double low_ = 0, high_ = 1;  // the drawn values' range
  bool placed_ = false;
};
