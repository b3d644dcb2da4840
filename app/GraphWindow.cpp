/*
 * Draws one measured quantity of a run against its step, goes to a chosen step and saves the
 * graph. While the window is shown, LiveGraphSampler points to its sampler; Restart starts that
 * anew for the current choice, and Fill gives it a copy of the history for steps already made. A
 * timer calls Redraw, which puts a thinned series into the chart and ends in MoveCursor for the
 * cursor line and status text. Clicks and keys in GraphChartView lead to MoveCursor and GoToStep.
 * The free functions at the end report changes of the history through openGraphs.
 */
#include "app/GraphWindow.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "app/HistoryCommands.h"
#include "app/MainForm.h"
#include "app/PictureExport.h"
#include "core/Errors.h"
#include "core/Observables.h"
#include "core/SafeFile.h"
#include "display/SceneController.h"
#include "ui/DecimalSeparator.h"
#include "ui/ErrorBox.h"
#include "ui/FileDialogs.h"

// Null while no graph is shown: showEvent sets it, and hideEvent and the destructor clear it if it
// still points to their own sampler.
SeriesSampler* LiveGraphSampler = nullptr;

namespace {

GraphWindow* openGraphs = nullptr;  // the main window's graph window, once made

// The quantities in the chooser's order (GraphQuantity's).
constexpr const char* QuantityNames[GraphQuantityCount] = {
    QT_TRANSLATE_NOOP("GraphWindow", "Kinetic energy K"),
    QT_TRANSLATE_NOOP("GraphWindow", "Potential energy V"),
    QT_TRANSLATE_NOOP("GraphWindow", "Total energy E"),
    QT_TRANSLATE_NOOP("GraphWindow", "Relative change of E, (E - E0) / |E0|"),
    QT_TRANSLATE_NOOP("GraphWindow", "Momentum x"),
    QT_TRANSLATE_NOOP("GraphWindow", "Momentum y"),
    QT_TRANSLATE_NOOP("GraphWindow", "Momentum z"),
    QT_TRANSLATE_NOOP("GraphWindow", "Centre of mass x"),
    QT_TRANSLATE_NOOP("GraphWindow", "Centre of mass y"),
    QT_TRANSLATE_NOOP("GraphWindow", "Centre of mass z"),
    QT_TRANSLATE_NOOP("GraphWindow", "Taon's x"),
    QT_TRANSLATE_NOOP("GraphWindow", "Taon's y"),
    QT_TRANSLATE_NOOP("GraphWindow", "Taon's z"),
    QT_TRANSLATE_NOOP("GraphWindow", "Taon's speed"),
    QT_TRANSLATE_NOOP("GraphWindow", "Distance between two taons"),
};

// A replay measures about this many steps of a run, however long: enough for every column of
// the widest screen many times over.
constexpr long long DetailSamples = 65536;
// Snapshots measured at once when the graph starts: restoring one costs a measure.
constexpr std::size_t MostSnapshots = 4096;

QString Tr(const char* text) { return QCoreApplication::translate("GraphWindow", text); }

// Twelve significant digits with the user's decimal separator, for text that is read by people:
// with a comma as separator, 0.5 becomes 0,5.
QString Number(double v) {
  QString t = QString::number(v, 'g', 12);
  if (DecimalSeparator() != '.') t.replace('.', QChar::fromLatin1(DecimalSeparator()));
  return t;
}

// The total energy at the history's first step, E0 of the relative change.
Extended FirstTotal() {
  // Without a history the present state is the reference, so the relative change starts from zero
  // there. Otherwise the first snapshot is restored into a copy, which leaves Global and the view
  // as they are.
  if (!History.Active() || History.Snapshots().empty()) return Measure(Global).total;
  SimState s = Global;
  const RunHistory::Snapshot& first = History.Snapshots().front();
  RestoreFrame(s, History.Base(), first.record, true);
  return Measure(s).total;
}

// A copy of the history for the measurer: at most MostSnapshots of its snapshots, spread over
// it, and its last step as the last frame.
std::unique_ptr<RunHistory> HistoryCopy() {
  const std::vector<RunHistory::Snapshot>& all = History.Snapshots();
  std::vector<RunHistory::Snapshot> frames;
  const std::size_t n = all.size();
  // The caller must have made sure that there is a snapshot: with none, frames.back() below would
  // read an empty vector. Fill does this.
  const std::size_t take = std::min(n, MostSnapshots);
  frames.reserve(take + 1);
  // Integer steps spread the picks evenly and keep both ends. With 10000 snapshots and 4096 to
  // take, k = 0 gives index 0, k = 1 gives 9999 / 4095 = 2, and k = 4095 gives 9999. A single pick
  // is handled apart, as take - 1 would divide by zero.
  for (std::size_t k = 0; k < take; ++k)
    frames.push_back(all[take == 1 ? 0 : k * (n - 1) / (take - 1)]);
  if (frames.back().step < History.Last()) {
    SimState last = Global;
    // Global serves as the last frame when it stands at the last step; otherwise StateAt has to
    // produce that state in the copy. If it cannot, the empty pointer makes Fill give up, and the
    // graph keeps what the sampler measures by itself.
    if (Global.StepCount != History.Last() && !History.StateAt(last, History.Last())) return {};
    frames.push_back({History.Last(), {}});
    MakeRecord(last, frames.back().record);
  }
  auto copy = std::make_unique<RunHistory>();
  copy->Load(History.Base(), std::move(frames));
  return copy;
}

}  // namespace

// The chart: a click goes to the step under it; Left and Right move the cursor a column (with
// Ctrl a step), Page Up and Page Down ten columns, Home and End to the ends, Enter goes there.
class GraphChartView : public QChartView {
 public:
  GraphChartView(QChart* chart, GraphWindow* window) : QChartView(chart, window), window_(window) {
    setFocusPolicy(Qt::StrongFocus);
    setRenderHint(QPainter::Antialiasing, false);
  }
  // Maps from view to scene to chart to axis value and rounds to the nearest step. The result can
  // lie outside the run when the point is in the margins, so the caller clamps it.
  long long StepAt(QPoint pos) const {
    const QPointF inChart = chart()->mapFromScene(mapToScene(pos));
    return std::llround(chart()->mapToValue(inChart).x());
  }

 protected:
  // The cursor's keys are the chart's while it has the focus, before any shortcut of the
  // program (Ctrl+Left and Ctrl+Right move the view from every window).
  bool event(QEvent* event) override {
    // An accepted override makes Qt deliver the same key as an ordinary key press, which then
    // reaches keyPressEvent. Both switches must list the same keys: one missing here could be
    // taken by a shortcut first.
    if (event->type() == QEvent::ShortcutOverride) {
      switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Return:
        case Qt::Key_Enter:
          event->accept();
          return true;
        default:
          break;
      }
    }
    return QChartView::event(event);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return QChartView::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    // A click left or right of the plot counts as one on the first or last step.
    const long long step =
        std::clamp(StepAt(event->position().toPoint()), window_->From(), window_->To());
    // The cursor goes first because MoveCursor writes the status text. In the other order its
    // value would overwrite the reason GoToStep gives for refusing a step.
    Guarded(window_, [&] {
      window_->MoveCursor(step);
      window_->GoToStep(step);
    });
  }
  void keyPressEvent(QKeyEvent* event) override {
    // Steps covered by one pixel column, at least one: steps 0 to 9999 over 500 columns give 10000
    // / 500 = 20, so Left moves 20 steps and Page Up 200. MoveCursor clamps the result, so no key
    // can leave the run.
    const long long column =
        std::max(1LL, (window_->To() - window_->From() + 1) / std::max(1, window_->Columns()));
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const long long cursor = window_->cursor_;
    switch (event->key()) {
      case Qt::Key_Left:
        return window_->MoveCursor(cursor - (ctrl ? 1 : column));
      case Qt::Key_Right:
        return window_->MoveCursor(cursor + (ctrl ? 1 : column));
      case Qt::Key_PageUp:
        return window_->MoveCursor(cursor - 10 * column);
      case Qt::Key_PageDown:
        return window_->MoveCursor(cursor + 10 * column);
      case Qt::Key_Home:
        return window_->MoveCursor(window_->From());
      case Qt::Key_End:
        return window_->MoveCursor(window_->To());
      case Qt::Key_Return:
      case Qt::Key_Enter:
        Guarded(window_, [&] { window_->GoToStep(cursor); });
        return;
      default:
        QChartView::keyPressEvent(event);
    }
  }
  void resizeEvent(QResizeEvent* event) override {
    QChartView::resizeEvent(event);
    // A new width means another number of columns, so the series has to be thinned again for it.
    window_->Redraw();
  }

 private:
  GraphWindow* window_;
};

namespace {
// Position 0 is the data and 1 the cursor because the constructor adds them in that order. The
// casts here and in Axis rest on what the constructor puts into the chart.
QLineSeries* DataSeries(QChart* chart) { return static_cast<QLineSeries*>(chart->series().at(0)); }
QLineSeries* CursorSeries(QChart* chart) {
  return static_cast<QLineSeries*>(chart->series().at(1));
}
QValueAxis* Axis(QChart* chart, Qt::Orientation o) {
  return static_cast<QValueAxis*>(chart->axes(o).at(0));
}
}  // namespace

// Builds the controls but measures nothing yet: the sampler is started by showEvent. The form is
// the parent and so deletes the window.
GraphWindow::GraphWindow(TMainForm* form)
    : QWidget(form, Qt::Window), form_(form), sampler_(std::make_unique<SeriesSampler>()) {
  setObjectName("GraphWindow");
  setWindowTitle(tr("Graphs"));
  setAccessibleName(tr("Graphs"));
  setAccessibleDescription(tr("A measured quantity of the run against the step"));

  quantity_ = new QComboBox(this);
  quantity_->setObjectName("GraphQuantity");
  for (const char* name : QuantityNames) quantity_->addItem(Tr(name));
  // Set before the signals are connected further down, so that filling the chooser and presetting
  // the boxes does not call Restart.
  quantity_->setCurrentIndex(static_cast<int>(GraphQuantity::Total));
  // As wide as its longest name needs at most; narrower windows shorten the names shown.
  quantity_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  quantity_->setMinimumContentsLength(16);
  quantity_->setAccessibleName(tr("Quantity drawn"));
  quantity_->setAccessibleDescription(tr("What the graph shows against the step"));
  auto* quantityLabel = new QLabel(tr("&Quantity:"), this);
  quantityLabel->setBuddy(quantity_);

  taon_ = new QSpinBox(this);
  taon_->setObjectName("GraphTaon1");
  other_ = new QSpinBox(this);
  other_->setObjectName("GraphTaon2");
  for (QSpinBox* box : {taon_, other_}) box->setRange(1, MaxTaons);
  // The first box starts at its minimum, 1, so the distance is between two different taons from
  // the outset.
  other_->setValue(2);
  taon_->setAccessibleName(tr("First taon"));
  taon_->setAccessibleDescription(
      tr("The taon of the taon's quantities, and the distance's first"));
  other_->setAccessibleName(tr("Second taon"));
  other_->setAccessibleDescription(tr("The other taon of the distance"));
  auto* taonLabel = new QLabel(tr("&Taon:"), this);
  taonLabel->setBuddy(taon_);
  auto* otherLabel = new QLabel(tr("a&nd:"), this);
  otherLabel->setBuddy(other_);

  auto* chart = new QChart;
  chart->legend()->hide();
  chart->setMargins(QMargins(4, 4, 4, 4));
  auto* values = new QLineSeries;
  auto* mark = new QLineSeries;
  QPen cursorPen(Qt::darkGray);
  cursorPen.setStyle(Qt::DashLine);
  mark->setPen(cursorPen);
  chart->addSeries(values);
  chart->addSeries(mark);
  auto* x = new QValueAxis;
  auto* y = new QValueAxis;
  x->setLabelFormat("%.0f");
  x->setTitleText(tr("Step"));
  y->setLabelFormat("%.6g");
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  // The cursor line shares both axes with the data, so its points can be given as step and value
  // and it follows the ranges Redraw sets.
  for (QLineSeries* s : {values, mark}) {
    s->attachAxis(x);
    s->attachAxis(y);
  }
  chart_ = new GraphChartView(chart, this);
  chart_->setObjectName("GraphChart");
  chart_->setMinimumSize(320, 200);
  chart_->setAccessibleName(tr("Graph"));
  chart_->setAccessibleDescription(
      tr("The quantity against the step. Left and Right move the cursor a column, with Ctrl a "
         "step; Enter goes to the cursor's step; a click goes to the step clicked."));

  step_ = new QSpinBox(this);
  step_->setObjectName("GraphStep");
  step_->setRange(0, INT_MAX);
  step_->setAccessibleName(tr("Step to go to"));
  step_->setAccessibleDescription(tr("A step of the run's history, shown by Go"));
  auto* stepLabel = new QLabel(tr("&Step:"), this);
  stepLabel->setBuddy(step_);
  go_ = new QPushButton(tr("&Go"), this);
  go_->setObjectName("GraphGo");
  go_->setAccessibleDescription(tr("Shows the step in the main window"));
  save_ = new QPushButton(tr("Sa&ve ..."), this);
  save_->setObjectName("GraphSave");
  save_->setAccessibleDescription(tr("Saves the graph as a CSV table, a PNG or an SVG picture"));
  status_ = new QLabel(this);
  status_->setObjectName("GraphStatus");
  status_->setAccessibleName(tr("Value at the cursor"));
  // Its text wraps rather than widening the window past the screen's room.
  status_->setWordWrap(true);
  status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  auto* top = new QHBoxLayout;
  top->addWidget(quantityLabel);
  top->addWidget(quantity_, 1);
  top->addWidget(taonLabel);
  top->addWidget(taon_);
  top->addWidget(otherLabel);
  top->addWidget(other_);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(stepLabel);
  bottom->addWidget(step_);
  bottom->addWidget(go_);
  bottom->addWidget(status_, 1);
  bottom->addWidget(save_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(chart_, 1);
  layout->addLayout(bottom);
  setTabOrder(quantity_, taon_);
  setTabOrder(taon_, other_);
  setTabOrder(other_, chart_);
  setTabOrder(chart_, step_);
  setTabOrder(step_, go_);
  setTabOrder(go_, save_);
  resize(640, 420);

  // Wraps a handler so that it runs through Guarded with this window. The wrapper takes no
  // arguments, so Qt drops those of the signal and one form fits all the connections that use it.
  const auto guarded = [this](auto handler) { return [this, handler] { Guarded(this, handler); }; };
  connect(quantity_, &QComboBox::currentIndexChanged, this, guarded([this] { Restart(); }));
  for (QSpinBox* box : {taon_, other_})
    connect(box, &QSpinBox::valueChanged, this, guarded([this] {
              // For a quantity of the whole system the boxes have no effect on the curve, so the
              // measured series is kept.
              if (NamesTaon(Choice().quantity)) Restart();
            }));
  connect(go_, &QPushButton::clicked, this, guarded([this] {
            MoveCursor(step_->value());
            GoToStep(step_->value());
          }));
  connect(step_, &QSpinBox::editingFinished, this, [this] { MoveCursor(step_->value()); });
  connect(save_, &QPushButton::clicked, this, guarded([this] { SaveClick(); }));
  timer_ = new QTimer(this);
  // The sampler is polled rather than sending a signal for its points. A tick with nothing new
  // costs little, since Redraw returns early.
  timer_->setInterval(100);
  connect(timer_, &QTimer::timeout, this, [this] { Redraw(); });
  openGraphs = this;
}

GraphWindow::~GraphWindow() {
  // The global pointer is taken back before the member sampler_ is destroyed, or it would be left
  // pointing to a deleted sampler. The comparison leaves a pointer to another window's sampler
  // alone.
  if (LiveGraphSampler == sampler_.get()) LiveGraphSampler = nullptr;
  if (openGraphs == this) openGraphs = nullptr;
}

GraphChoice GraphWindow::Choice() const {
  return {static_cast<GraphQuantity>(quantity_->currentIndex()), taon_->value(), other_->value()};
}

void GraphWindow::SetChoice(const GraphChoice& choice) {
  // With the signals blocked, three changed controls lead to one Restart instead of up to three. A
  // hidden window needs none here, as showEvent restarts with whatever the controls then hold.
  const QSignalBlocker a(quantity_), b(taon_), c(other_);
  quantity_->setCurrentIndex(static_cast<int>(choice.quantity));
  taon_->setValue(choice.taon);
  other_->setValue(choice.other);
  if (isVisible()) Restart();
}

// Takes over as many taons as are picked and keeps the rest of the choice. From the pair 1 and 2,
// picking {5} gives 5 and 2, picking {3, 7} gives 3 and 7, and an empty selection changes nothing.
void GraphWindow::SetSelectedTaons(const std::vector<int>& taons) {
  GraphChoice c = Choice();
  if (!taons.empty()) c.taon = std::clamp(taons[0], 1, MaxTaons);
  if (taons.size() >= 2) c.other = std::clamp(taons[1], 1, MaxTaons);
  // An unchanged choice must not restart the measuring, which would throw away the series.
  if (c == Choice()) return;
  SetChoice(c);
}

void GraphWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!placed_) {
    // Beside the main window where the screen has room (narrowed to it if need be: right, then
    // left), else below or above it; over the main window only when none of these fits, then
    // on the side with more room.
    placed_ = true;
    const QRect main = form_->frameGeometry();
    QPoint at = main.topRight() + QPoint(8, 0);
    if (const QScreen* screen = form_->screen()) {
      const QRect room = screen->availableGeometry();
      // The room on each side after a gap of 8 pixels. With the screen's right edge at 1919 and
      // the main window's at 1500, right is 411: if the least width fits in that, a window 640
      // wide is narrowed to 411.
      const int right = room.right() - (main.right() + 8), left = main.left() - 8 - room.left();
      const int least = minimumSizeHint().width();
      if (right >= least) {
        resize(std::min(width(), right), height());
      } else if (left >= least) {
        resize(std::min(width(), left), height());
        // Computed after the resize, because the left edge depends on the width the window has
        // just been given.
        at = QPoint(main.left() - 8 - width(), main.top());
      } else if (main.bottom() + 8 + height() <= room.bottom()) {
        at = main.bottomLeft() + QPoint(0, 8);
      } else if (main.top() - 8 - height() >= room.top()) {
        at = main.topLeft() - QPoint(0, 8 + height());
      } else if (right >= left) {
        at.setX(std::max(room.left(), room.right() - width()));
      } else {
        at.setX(room.left());
      }
    }
    move(at);
  }
  // The sampler is made reachable first, then started by Restart, and the timer begins last. This
  // happens on each showing, as hideEvent cancels the sampler.
  LiveGraphSampler = sampler_.get();
  Restart();
  timer_->start();
}

void GraphWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  timer_->stop();
  if (LiveGraphSampler == sampler_.get()) LiveGraphSampler = nullptr;
  sampler_->Cancel();
}

// Begins the graph again for the current choice: a new series, a new origin and the cursor clamped
// into the new range. The part already run is filled in from the history.
void GraphWindow::Restart() {
  sampler_->Start(Choice(), Global, FirstTotal());
  // Kept so that HistoryChanged can tell a history with another first step from a continued one.
  // It is also the range's start when there is no history.
  origin_ = History.Active() ? History.First() : Global.StepCount;
  cursor_ = std::clamp(cursor_, From(), To());
  // During a run just the snapshots are asked for; the detailed replay is left to RunEnded.
  Fill(true, Global.Stopped);
  // Makes the stored generation differ from the sampler's, so that the Redraw below does not
  // return early on an unchanged range and width.
  drawnGeneration_ = ~0u;
  Redraw();
}

// Hands the sampler its own copy of the history to measure, from the snapshots, by a detailed
// replay, or both. With no history or no snapshots there is nothing to measure.
void GraphWindow::Fill(bool snapshots, bool detail) {
  if (!History.Active() || History.Snapshots().empty()) return;
  std::unique_ptr<RunHistory> copy = HistoryCopy();
  if (!copy) return;
  // The spacing of the replayed measures, rounded down: a span of 1000000 steps gives 1000000 /
  // 65536 = 15. Spans below 131072 steps give 1, so each step counts.
  const long long stride = std::max(1LL, (copy->Last() - copy->First()) / DetailSamples);
  sampler_->Fill(std::move(copy), snapshots, detail, stride);
}

// Keeps the measured points when the same history goes on, and starts over when it is new, gone or
// begins at another step, since the old points would then belong to another run. A hidden window
// ignores the call because showing it restarts anyway.
void GraphWindow::HistoryChanged(bool restart) {
  if (!isVisible()) return;
  if (restart || !History.Active() || History.First() != origin_) {
    Restart();
    return;
  }
  sampler_->Begin(Global);  // the steps after the one shown are the new run's
}

// The snapshots are not asked for again, as Restart has already done so; what is added now is the
// detail that had to wait for the end of the run.
void GraphWindow::RunEnded() {
  if (isVisible()) Fill(false, true);
}

long long GraphWindow::From() const { return History.Active() ? History.First() : origin_; }

long long GraphWindow::To() const {
  const long long last = History.Active() ? History.Last() : origin_;
  // The range is at least one step wide even when no step has been made. GraphSvg divides by this
  // width, and the horizontal axis needs a range that is not empty.
  return std::max(last, From() + 1);
}

int GraphWindow::Columns() const {
  return std::max(1, static_cast<int>(chart_->chart()->plotArea().width()));
}

void GraphWindow::Redraw() {
  if (chart_ == nullptr) return;
  const unsigned generation = sampler_->Generation();
  const long long from = From(), to = To();
  const int columns = Columns();
  // Nothing is drawn again unless the points, the end of the range or the number of columns has
  // changed. The start needs no test of its own, since a history with another start goes through
  // Restart, which resets drawnGeneration_.
  if (generation == drawnGeneration_ && to == drawnTo_ && columns == drawnColumns_) return;
  drawnGeneration_ = generation;
  drawnTo_ = to;
  drawnColumns_ = columns;
  // The generation was read before the points are taken here. A point arriving in between then
  // costs one extra redraw; read afterwards, its generation would be noted as drawn while the
  // point is absent from the chart.
  const std::vector<ObservableSeries::Point> points = sampler_->WithSeries(
      [&](const ObservableSeries& s) { return s.Decimate(from, to, columns); });
  QList<QPointF> list;
  list.reserve(static_cast<qsizetype>(points.size()));
  double low = INFINITY, high = -INFINITY;
  for (const ObservableSeries::Point& p : points) {
    list.append(QPointF(static_cast<double>(p.step), p.value));
    low = std::min(low, p.value);
    high = std::max(high, p.value);
  }
  if (list.isEmpty()) low = 0, high = 1;
  // A flat curve would give an axis without height and a division by zero in GraphSvg. The range
  // is widened by a billionth of the value: a constant 2 gets 2e-9 on either side, and a constant
  // 0 gets 1e-300.
  if (high - low <= std::fabs(high) * 1e-12) {
    const double pad = std::max(std::fabs(high) * 1e-9, 1e-300);
    low -= pad;
    high += pad;
  }
  // Four per cent above and below keep the curve off the frame: an empty series, set to 0 and 1,
  // is shown from -0.04 to 1.04.
  const double margin = (high - low) * 0.04;
  low_ = low - margin;
  high_ = high + margin;
  QChart* chart = chart_->chart();
  DataSeries(chart)->replace(list);
  Axis(chart, Qt::Horizontal)->setRange(static_cast<double>(from), static_cast<double>(to));
  Axis(chart, Qt::Vertical)->setRange(low_, high_);
  chart->setTitle(quantity_->currentText());
  step_->setRange(static_cast<int>(from), static_cast<int>(std::min<long long>(to, INT_MAX)));
  // The cursor line reaches from low_ to high_, so it has to be drawn again once these have
  // changed; the call also clamps the cursor into the new range.
  MoveCursor(cursor_);
}

// Moves the cursor line, the step box and the status text together, without changing the state
// shown in the main window. Steps outside the run are clamped to its ends.
void GraphWindow::MoveCursor(long long step) {
  cursor_ = std::clamp(step, From(), To());
  const double x = static_cast<double>(cursor_);
  CursorSeries(chart_->chart())->replace(QList<QPointF>{{x, low_}, {x, high_}});
  // While the user is typing in the box its text is left alone; otherwise the timer's redraws
  // would replace a half-typed number.
  if (!step_->hasFocus()) {
    const QSignalBlocker block(step_);
    step_->setValue(static_cast<int>(std::min<long long>(cursor_, INT_MAX)));
  }
  // The cursor may stand on a step that was not measured, so the text names both steps. With
  // measures at 15 and 30, a cursor at 20 shows the value of step 15 and says so.
  const auto near =
      sampler_->WithSeries([&](const ObservableSeries& s) { return s.Nearest(cursor_); });
  status_->setText(near ? tr("Step %1: %2 (measured at step %3)")
                              .arg(cursor_)
                              .arg(Number(near->value))
                              .arg(near->step)
                        : tr("Step %1").arg(cursor_));
}

std::vector<QPointF> GraphWindow::DrawnPoints() const {
  const QList<QPointF> points = DataSeries(chart_->chart())->points();
  return {points.begin(), points.end()};
}

// The reverse of StepAt: the point of the chart view above a step, at half the height of the value
// range.
QPoint GraphWindow::PointOfStep(long long step) const {
  QChart* chart = chart_->chart();
  const QPointF at = chart->mapToPosition(QPointF(static_cast<double>(step), (low_ + high_) / 2));
  return chart_->mapFromScene(chart->mapToScene(at));
}

// Returns whether the step was shown. A refusal is explained in the status label, where the text
// stays until MoveCursor next writes there.
bool GraphWindow::GoToStep(long long step) {
  // The state may be replaced by one from the history just while no run is changing it, and a
  // figure in image mode is not a state of the run.
  if (!Global.Stopped || Global.ImageMode) {
    status_->setText(tr("Stop the run to go to a step"));
    return false;
  }
  if (!History.Active() || step < History.First() || step > History.Last()) {
    status_->setText(History.Active() ? tr("Step %1 is not in the run's history (%2 to %3)")
                                            .arg(step)
                                            .arg(History.First())
                                            .arg(History.Last())
                                      : tr("No run has been made since the configuration was set"));
    return false;
  }
  return form_->ShowHistoryStep(step);
}

// Draws the graph as text from the sampler's points, independent of the chart widget's own
// drawing. The value range is that of the last Redraw; the size is the chart view's present one.
std::string GraphWindow::GraphSvg() const {
  const int w = chart_->width(), h = chart_->height();
  const double left = 70, right = w - 16.0, top = 30, bottom = h - 36.0;
  const long long from = From(), to = To();
  const std::vector<ObservableSeries::Point> points = sampler_->WithSeries(
      [&](const ObservableSeries& s) { return s.Decimate(from, to, Columns()); });
  // With a width of 640 the plot runs from 70 to 624, so step 50 of 0 to 100 lands at 70 + 0.5 *
  // 554 = 347.
  const auto sx = [&](double step) {
    return left +
           (step - static_cast<double>(from)) / static_cast<double>(to - from) * (right - left);
  };
  // Subtracted from the bottom because y grows downwards in SVG: low_ lands on the bottom edge and
  // high_ on the top one.
  const auto sy = [&](double v) { return bottom - (v - low_) / (high_ - low_) * (bottom - top); };
  // Coordinates need a decimal point whatever the user's separator is, so they go through this and
  // not through Number, which is for the labels.
  const auto num = [](double v) { return QString::number(v, 'g', 10).toStdString(); };
  const auto escape = [](QString t) { return t.toHtmlEscaped().toStdString(); };
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/"
      "2000/svg\" width=\"" +
      std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" viewBox=\"0 0 " +
      std::to_string(w) + " " + std::to_string(h) + "\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg += "<title>" + escape(quantity_->currentText()) + "</title>\n";
  svg += "<text x=\"" + num(w / 2.0) + "\" y=\"18\" text-anchor=\"middle\" font-size=\"13\">" +
         escape(quantity_->currentText()) + "</text>\n";
  svg += "<rect x=\"" + num(left) + "\" y=\"" + num(top) + "\" width=\"" + num(right - left) +
         "\" height=\"" + num(bottom - top) + "\" fill=\"none\" stroke=\"#888\"/>\n";
  // The text goes in as it is given, so callers escape what could hold markup characters; the step
  // numbers need no escaping.
  const auto label = [&](double x, double y, const std::string& anchor, const std::string& t) {
    svg += "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" text-anchor=\"" + anchor +
           "\" font-size=\"11\">" + t + "</text>\n";
  };
  label(left, bottom + 16, "start", std::to_string(from));
  label(right, bottom + 16, "end", std::to_string(to));
  label((left + right) / 2, bottom + 30, "middle", escape(tr("Step")));
  label(left - 4, top + 4, "end", escape(Number(high_)));
  label(left - 4, bottom, "end", escape(Number(low_)));
  svg += "<polyline fill=\"none\" stroke=\"#209fdf\" stroke-width=\"1\" points=\"";
  for (const ObservableSeries::Point& p : points)
    svg += num(sx(static_cast<double>(p.step))) + "," + num(sy(p.value)) + " ";
  svg += "\"/>\n</svg>\n";
  return svg;
}

// The suffix decides the format, in upper or lower case. A CSV table is made from the sampler's
// series itself, not from the points thinned for the screen.
void GraphWindow::SaveTo(const QString& path) {
  const std::string target = QFile::encodeName(path).toStdString();
  try {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "csv") {
      const std::string csv = sampler_->WithSeries(
          [&](const ObservableSeries& s) { return SeriesCsv(s, ChoiceColumn(Choice())); });
      WriteFileAtomically(target, csv);
      return;
    }
    if (PictureFormatOf(path) == PictureFormat::Unknown)
      throw std::runtime_error(
          tr("A graph is saved as CSV, PNG or SVG: name it .csv, .png or .svg").toStdString());
    PictureFacts facts;
    facts.name = QString::fromStdString(Global.FileName);
    facts.step = cursor_;
    facts.time = quantity_->currentText();
    // The function holds this window, so it may be called just while the window exists.
    facts.svg = [this] { return GraphSvg(); };
    SavePicture(chart_->grab().toImage(), path, facts);
  } catch (const IoError& e) {
    // A failure the save could not tie to a file is said with the one chosen.
    if (e.what() != IoError::MessageOf(e.code())) throw;
    throw IoError(e.code(), std::string(e.what()) + ": " + target);
  }
}

void GraphWindow::SaveClick() {
  // The proposed name joins the configuration's name, less its last suffix, with the quantity's
  // column name: run.v2.dao gives a name starting with run.v2-. With no file name set, taons takes
  // its place.
  QString base = QFileInfo(QString::fromStdString(Global.FileName)).completeBaseName();
  if (base.isEmpty()) base = "taons";
  const SaveQuestion question{
      tr("Save Graph"), tr("CSV tables (*.csv);;PNG pictures (*.png);;SVG pictures (*.svg)"),
      base + "-" + QString::fromStdString(ChoiceColumn(Choice())) + ".csv", "csv"};
  const QString path = AskSavePath(this, question);
  if (path.isEmpty()) return;
  SaveTo(path);
}

void TMainForm::GraphsClick() {
  // The window is made at the first click and found again afterwards, so its choice, size and
  // place last while it is hidden.
  auto* graphs = findChild<GraphWindow*>("GraphWindow", Qt::FindDirectChildrenOnly);
  if (graphs == nullptr) {
    graphs = new GraphWindow(this);
    // The taons picked in the view are the per-taon quantities' taons.
    connect(Scene(), &SceneController::SelectionChanged, graphs, &GraphWindow::SetSelectedTaons);
    // The signal reports later changes, so taons picked before the window existed are passed on
    // here. As the window is not visible yet, this sets the boxes and leaves the measuring to
    // show().
    if (!Scene()->Selection().empty()) graphs->SetSelectedTaons(Scene()->Selection());
  }
  graphs->show();
  graphs->raise();
  graphs->activateWindow();
}

// This and the functions below can be called whether or not a graph window has been made; a hidden
// one ignores them by itself.
void GraphsBeforeSteps(bool newHistory) {
  if (openGraphs != nullptr) openGraphs->HistoryChanged(newHistory);
}
void GraphsAfterSteps() {
  if (openGraphs != nullptr) openGraphs->RunEnded();
}
void GraphsHistoryEnded() {
  if (openGraphs != nullptr) openGraphs->HistoryChanged(true);
}
void GraphsHistoryLoaded() {
  if (openGraphs != nullptr) openGraphs->HistoryChanged(true);
}
