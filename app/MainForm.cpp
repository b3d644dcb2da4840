#include "app/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>

#include "app/Accessibility.h"
#include "app/Lamp.h"
#include "core/Listing.h"
#include "display/ListingGrid.h"
#include "display/SceneController.h"
#include "display/SceneView.h"
#include "display/Trails.h"
#include "ui/ErrorBox.h"
#include "ui/Palette.h"
#include "ui/StandardIcons.h"

QPointer<TMainForm> MainForm;

namespace {

using namespace Palette;

QFont PixelFont(int pixels, bool bold = false, const QString& family = {}) {
  QFont f = QApplication::font();
  if (!family.isEmpty()) f.setFamily(family);
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

// A casual hand-written face for "Make Null" where one is installed.
QString CasualFamily() {
  const QStringList families = QFontDatabase::families();
  for (const char* name :
       {"Comic Sans MS", "Comic Neue", "Comic Relief", "Purisa", "URW Chancery L"})
    if (families.contains(QString::fromLatin1(name))) return QString::fromLatin1(name);
  return {};
}

// The slider with a focus ring the style does not draw, so the first focus is seen.
class FocusSlider : public QSlider {
 public:
  using QSlider::QSlider;

 protected:
  void paintEvent(QPaintEvent* event) override {
    QSlider::paintEvent(event);
    if (!hasFocus()) return;
    QStylePainter p(this);
    QStyleOptionFocusRect ring;
    ring.initFrom(this);
    ring.state |= QStyle::State_KeyboardFocusChange;  // also for the focus given at start ring.rect
                                                      // = rect().adjusted(1, 1, -1, -1);
    p.drawPrimitive(QStyle::PE_FrameFocusRect, ring);
  }
  void focusInEvent(QFocusEvent* event) override {
    QSlider::focusInEvent(event);
    update();
  }
  void focusOutEvent(QFocusEvent* event) override {
    QSlider::focusOutEvent(event);
    update();
  }
};

// The step counter: a count too long for its room is drawn in a smaller size, never cut.
class StepLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QFont f = font();
    const QRect room = contentsRect();
    for (int pixels = f.pixelSize() > 0 ? f.pixelSize() : 13; pixels > 6; --pixels) {
      f.setPixelSize(pixels);
      if (QFontMetrics(f).horizontalAdvance(text()) <= room.width()) break;
    }
    p.setFont(f);
    p.setPen(palette().color(foregroundRole()));
    p.drawText(room, Qt::AlignLeft | Qt::AlignTop, text());
  }
};

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int left, int top) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->move(left, top);
  label->adjustSize();
  return label;
}

QToolButton* MakeSpeedButton(QWidget* parent, const char* name, const QString& caption, QRect place,
                             int fontPixels) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(caption);
  b->setGeometry(place);
  b->setFocusPolicy(Qt::NoFocus);
  b->setAutoRaise(false);
  if (fontPixels > 0) b->setFont(PixelFont(fontPixels));
  return b;
}

// Ctrl+Tab shows the next page, Ctrl+Shift+Tab the one before, wherever the focus is: the tab
// widget takes them only from the pages' own controls.
bool TurnPage(QTabWidget* pages, const QKeyEvent& key) {
  const Qt::KeyboardModifiers mods = key.modifiers();
  if ((key.key() != Qt::Key_Tab && key.key() != Qt::Key_Backtab) ||
      !mods.testFlag(Qt::ControlModifier) || (mods & (Qt::AltModifier | Qt::MetaModifier)) != 0)
    return false;
  const int n = pages->count();
  const int step = key.key() == Qt::Key_Backtab || mods.testFlag(Qt::ShiftModifier) ? -1 : 1;
  for (int k = 1; k < n; ++k) {
    const int page = ((pages->currentIndex() + step * k) % n + n) % n;
    if (pages->isTabEnabled(page)) {
      pages->setCurrentIndex(page);  // a focus on the page left goes to the page shown
      break;
    }
  }
  return true;
}

}  // namespace

QAction* MakeAction(QWidget* owner, QMenu* menu, const char* name, const QString& caption,
                    const QKeySequence& shortcut) {
  auto* a = new QAction(caption, owner);
  a->setObjectName(name);
  if (!shortcut.isEmpty()) a->setShortcut(shortcut);
  a->setShortcutContext(Qt::WindowShortcut);
  menu->addAction(a);
  return a;
}

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
  setObjectName("Form1");
  setWindowTitle("Form1");
}

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName("MainForm");
  MainForm = this;
  setWindowTitle(" = Orrel - Quib =");
  if (!IconsHeldBack()) setWindowIcon(QIcon(":/icons/taons.png"));
  setFont(PixelFont(11));
  BuildMenus();
  BuildControls();
  resize(DesignedClientWidth, DesignedClientHeight + menuBar()->sizeHint().height());
  LayoutClient();
  SetAccessibleTexts(this);
  AddMenuKeys(this);
  qApp->installEventFilter(this);
  FormCreate();
}

TMainForm::~TMainForm() {
  // The controls go after this destructor; the focus moves they cause must not reach handlers.
  disconnect(focusWatch_);
  qApp->removeEventFilter(this);
}

// One row of a menu: the item's member, object name, caption (with its mnemonic) and key.
struct MenuRow {
  QAction* TMainForm::*member;
  const char* name;
  const char* caption;
  QKeySequence key;
  bool checkable = false;
};

void TMainForm::AddMenuRows(QMenu* menu, std::initializer_list<MenuRow> rows) {
  for (const MenuRow& r : rows) {
    QAction* a = MakeAction(this, menu, r.name, tr(r.caption), r.key);
    a->setCheckable(r.checkable);
    if (r.member != nullptr) this->*r.member = a;
  }
}

void TMainForm::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("MainMenu");
  File1 = bar->addMenu(tr("&File"));
  File1->setObjectName("File1");
  AddMenuRows(File1, {
                         {&TMainForm::New1, "New1", QT_TR_NOOP("&New"), Qt::Key_F2},
                         {&TMainForm::Open1, "Open1", QT_TR_NOOP("&Open"), Qt::Key_F3},
                         {&TMainForm::Save1, "Save1", QT_TR_NOOP("&Save"), Qt::CTRL | Qt::Key_S},
                         {&TMainForm::Saveas1, "Saveas1", QT_TR_NOOP("Save &As ..."), {}},
                         {&TMainForm::MakeNull1, "MakeNull1", QT_TR_NOOP("Make N&ull"),
                          Qt::CTRL | Qt::SHIFT | Qt::Key_N},
                     });
  File1->addSeparator()->setObjectName("N1");
  AddMenuRows(File1, {{&TMainForm::Exit1, "Exit1", QT_TR_NOOP("E&xit"), Qt::ALT | Qt::Key_X}});

  View1 = bar->addMenu(tr("&View"));
  View1->setObjectName("View1");
  Images = View1->addMenu(tr("Show &Images"));
  Images->setObjectName("Images");
  AddMenuRows(Images, {
                          {&TMainForm::Daons1, "Daons1", QT_TR_NOOP("&Taons"), Qt::Key_F5},
                          {&TMainForm::Spiral1, "Spiral1", QT_TR_NOOP("S&piral"), {}},
                      });
  AddMenuRows(
      View1,
      {
          {&TMainForm::ShowSpin, "ShowSpin", QT_TR_NOOP("Show&Spin"), Qt::Key_F6, true},
          {&TMainForm::ShowNumbersOfPoints, "ShowNumbersOfPoints",
           QT_TR_NOOP("Show &Numbers of Points"), Qt::Key_F7, true},
          {&TMainForm::MoveToCenter, "MoveToCenter", QT_TR_NOOP("&Move to center"), Qt::Key_F8},
          {&TMainForm::Graphs1, "Graphs1", QT_TR_NOOP("Grap&hs"), {}},
      });
  ConnectGuarded(Graphs1, &TMainForm::GraphsClick);
  // The view's turn and zoom buttons, for the keyboard.
  TurnZoom1 = View1->addMenu(tr("T&urn and Zoom"));
  TurnZoom1->setObjectName("TurnZoom1");
  AddMenuRows(
      TurnZoom1,
      {
          {&TMainForm::TurnUp1, "TurnUp1", QT_TR_NOOP("Turn &Up"), Qt::SHIFT | Qt::Key_Up},
          {&TMainForm::TurnDown1, "TurnDown1", QT_TR_NOOP("Turn &Down"), Qt::SHIFT | Qt::Key_Down},
          {&TMainForm::TurnLeft1, "TurnLeft1", QT_TR_NOOP("Turn &Left"), Qt::SHIFT | Qt::Key_Left},
          {&TMainForm::TurnRight1, "TurnRight1", QT_TR_NOOP("Turn &Right"),
           Qt::SHIFT | Qt::Key_Right},
          {&TMainForm::TurnUpRight1, "TurnUpRight1", QT_TR_NOOP("Turn Up and Ri&ght"),
           Qt::SHIFT | Qt::Key_PageUp},
          {&TMainForm::TurnDownLeft1, "TurnDownLeft1", QT_TR_NOOP("Turn Do&wn and Left"),
           Qt::SHIFT | Qt::Key_PageDown},
          {&TMainForm::StopTurning1, "StopTurning1", QT_TR_NOOP("&Stop Turning"),
           Qt::SHIFT | Qt::Key_Space},
          {&TMainForm::ZoomIn1, "ZoomIn1", QT_TR_NOOP("Zoom &In"), Qt::Key_Plus},
          {&TMainForm::ZoomOut1, "ZoomOut1", QT_TR_NOOP("Zoom &Out"), Qt::Key_Minus},
      });
  BuildMotionItems();  // trails, step, run speed, picture

  // Never shown in the bar; its items are added to the window so their shortcuts still work.
  Manager1 = new QMenu(tr("Manager"), this);
  Manager1->setObjectName("Manager1");
  AddMenuRows(Manager1,
              {
                  {&TMainForm::Left1, "Left1", QT_TR_NOOP("Left"), Qt::CTRL | Qt::Key_Left},
                  {&TMainForm::Right1, "Right1", QT_TR_NOOP("Right"), Qt::CTRL | Qt::Key_Right},
                  {&TMainForm::Up1, "Up1", QT_TR_NOOP("Up"), Qt::CTRL | Qt::Key_Up},
                  {&TMainForm::Down1, "Down1", QT_TR_NOOP("Down"), Qt::CTRL | Qt::Key_Down},
              });
  for (QAction* a : {Left1, Right1, Up1, Down1}) {
    a->setShortcutContext(Qt::ApplicationShortcut);
    addAction(a);
  }

  Help0 = bar->addMenu(tr("&Help"));
  Help0->setObjectName("Help0");
  AddMenuRows(
      Help0,
      {
          {&TMainForm::Help1, "Help1", QT_TR_NOOP("&English Help"), Qt::Key_F1},
          {&TMainForm::RusHelp, "RusHelp", QT_TR_NOOP("&Russian Help"), Qt::CTRL | Qt::Key_F1},
          {&TMainForm::PolHelp, "PolHelp", QT_TR_NOOP("&Poland Help"), Qt::SHIFT | Qt::Key_F1},
          {&TMainForm::About1, "About1", QT_TR_NOOP("&About"), {}},
      });
}

void TMainForm::BuildControls() {
  Client = new QWidget(this);
  Client->setObjectName("Client");
  setCentralWidget(Client);

  ViewArea = new SceneView(Client);
  ViewArea->setObjectName("ViewArea");
  ViewArea->setFont(PixelFont(11));
  Bevel = new QFrame(Client);
  Bevel->setObjectName("Bevel");
  Bevel->hide();

  Pan = new QFrame(Client);
  Pan->setObjectName("Pan");
  Pan->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Pan->setLineWidth(1);

  PageControl = new QTabWidget(Pan);
  PageControl->setObjectName("PageControl");
  TabSheet1 = new QWidget;
  TabSheet1->setObjectName("TabSheet1");
  TabSheet2 = new QWidget;
  TabSheet2->setObjectName("TabSheet2");
  PageControl->addTab(TabSheet1, tr("Listing"));
  PageControl->addTab(TabSheet2, tr("Commentary"));
  DaonsTable = new ListingGrid(TabSheet1);
  DaonsTable->setObjectName("DaonsTable");
  DaonsTable->setTabKeyNavigation(false);  // Tab goes on to the next control
  Comment = new QPlainTextEdit(TabSheet2);
  Comment->setObjectName("Comment");
  Comment->setPlainText(tr("No Comment"));
  Comment->setTabChangesFocus(true);  // Tab leaves the memo, as it leaves a field

  FName = new QLineEdit(tr("File Name"), Pan);
  FName->setObjectName("FName");
  FName->setFont(PixelFont(11, true));
  QPalette fp = FName->palette();
  fp.setColor(QPalette::Base, Silver);
  fp.setColor(QPalette::Text, Blue);
  FName->setPalette(fp);

  Panel1 = new QFrame(Pan);
  Panel1->setObjectName("Panel1");
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setLineWidth(1);

  Null00 = new QToolButton(Panel1);
  Null00->setObjectName("Null00");
  Null00->setText(tr("Make Null"));
  Null00->setToolTip(tr("Make null of velocity"));
  Null00->setFocusPolicy(Qt::NoFocus);
  Null00->setFont(PixelFont(13, false, CasualFamily()));

  ShowList = new QCheckBox(tr("Show Listing"), Panel1);
  ShowList->setObjectName("ShowList");
  ShowList->setChecked(true);

  Label1 = MakeLabel(Panel1, "Label1", tr("Time:"), 120, 8);
  Label1->setFont(PixelFont(13, true));
  Label1->adjustSize();
  QPalette lp = Label1->palette();
  lp.setColor(QPalette::WindowText, Navy);
  Label1->setPalette(lp);
  LTime = new StepLabel("0", Panel1);
  LTime->setObjectName("LTime");
  LTime->setFont(PixelFont(13, true));
  DtLabel = MakeLabel(Panel1, "DtLabel", "dt =", 120, 36);

  EditDT = new QLineEdit("0", Panel1);
  EditDT->setObjectName("EditDT");

  TrackBar = new FocusSlider(Qt::Horizontal, Panel1);
  TrackBar->setObjectName("TrackBar");
  TrackBar->setRange(0, 10);
  TrackBar->setValue(5);
  TrackBar->setPageStep(1);
  TrackBar->setTickPosition(QSlider::TicksBelow);
  TrackBar->setTickInterval(1);
  TrackBar->setToolTip(tr("Amplitude"));

  ShapeLime = new Lamp(Lime, Lime, Panel1);
  ShapeLime->setObjectName("ShapeLime");
  ShapeRed = new Lamp(Maroon, Red, Panel1);
  ShapeRed->setObjectName("ShapeRed");

  Go = new QPushButton(tr("Go"), Panel1);
  Go->setObjectName("Go");
  Go->setEnabled(false);
  SetGoKind(ButtonKind::Ok);

  // The view's buttons: arrows in place of the symbol font's glyphs.
  const struct {
    QToolButton* TMainForm::*member;
    const char* name;
    const char* caption;
    QRect place;
    int fontPixels;
  } speedButtons[] = {
      {&TMainForm::DaoTeta, "DaoTeta", "\u2191", {60, 99, 23, 22}, 19},
      {&TMainForm::DaoTeta1, "DaoTeta1", "\u2193", {60, 147, 23, 22}, 19},
      {&TMainForm::DaoPhi, "DaoPhi", "\u2190", {36, 123, 23, 22}, 16},
      {&TMainForm::DaoPhi1, "DaoPhi1", "\u2192", {84, 123, 23, 22}, 16},
      {&TMainForm::DaoPsi, "DaoPsi", "\u2197", {84, 99, 23, 22}, 19},
      {&TMainForm::DaoPsi1, "DaoPsi1", "\u2199", {84, 147, 23, 22}, 19},
      {&TMainForm::DaoStop, "DaoStop", "", {60, 123, 23, 22}, 0},
      {&TMainForm::DaoBack, "DaoBack", "\u2B08", {12, 99, 37, 22}, 19},
      {&TMainForm::DaoForvard, "DaoForvard", "\u2B0B", {12, 147, 37, 22}, 19},
  };
  for (const auto& b : speedButtons)
    this->*b.member =
        MakeSpeedButton(Panel1, b.name, QString::fromUtf8(b.caption), b.place, b.fontPixels);

  // The designed places of the other controls (Pan and Panel1 follow the window's size). The
  // step number follows its caption, however long that is in the user's language.
  const int timeLeft = std::max(168, Label1->geometry().right() + 5);
  const struct {
    QWidget* control;
    QRect place;
  } places[] = {
      {Bevel, {0, 0, 4, 4}},
      {PageControl, {2, 0, 349, 152}},
      {DaonsTable, {-1, -2, 342, 125}},
      {Comment, {0, 0, 341, 123}},
      {FName, {0, 153, 353, 21}},
      {Null00, {16, 16, 89, 29}},
      {ShowList, {16, 72, 89, 17}},
      // To Panel1's border: nine digits and more fit in a smaller size.
      {LTime, {timeLeft, 8, Panel1Width - 2 - timeLeft, QFontMetrics(LTime->font()).height()}},
      {EditDT, {144, 32, 81, 21}},
      {TrackBar, {114, 67, 119, 33}},
      {ShapeLime, {142, 108, 25, 25}},
      {ShapeRed, {182, 108, 25, 25}},
      {Go, {131, 140, 86, 29}},
  };
  for (const auto& p : places) p.control->setGeometry(p.place);

  scene_ = new SceneController(
      *ViewArea, *DaonsTable, Global, View, Trails, *this, [this] { return Pan->y(); }, this);

  Timer = new QTimer(this);
  Timer->setObjectName("Timer");
  Timer->setInterval(300);
  ConnectGuarded(Timer, &QTimer::timeout, &TMainForm::TimerTimer);
  Timer->start();

  ConnectGuarded(DaonsTable, &ListingGrid::DoubleClicked, &TMainForm::DaonsTableDblClick);
  ConnectGuarded(ViewArea, &SceneView::Clicked, &TMainForm::ViewAreaClick);
  ConnectGuarded(DaonsTable, &ListingGrid::RowPicked, &TMainForm::DaonsTableRowPick);
  connect(scene_, &SceneController::SelectionChanged, this,
          [this](const std::vector<int>& taons) { DescribeSelection(this, taons); });
  ConnectRunControl();
  ConnectViewControls();
  ConnectFileCommands();
  ConnectFigureCommands();
  ConnectHelp();

  // Tab order (focusNextPrevChild): inside Panel1 the track bar, Go, Show Listing, the time step;
  // then the file name, the pages' tab bar and the control of the page shown.
  TabCycle = {TrackBar,   Go,     ShowList, EditDT, FName, PageControl->findChild<QTabBar*>(),
              DaonsTable, Comment};
  for (std::size_t i = 1; i < TabCycle.size(); ++i) setTabOrder(TabCycle[i - 1], TabCycle[i]);
}

void TMainForm::ViewAreaClick(QPoint pos, Qt::KeyboardModifiers modifiers) {
  scene_->PickAt(pos, (modifiers & (Qt::ControlModifier | Qt::ShiftModifier)) != 0);
}

void TMainForm::DaonsTableRowPick(int taon, bool add) { scene_->PickTaon(taon, add); }

void TMainForm::ClearSelection() { scene_->ClearSelection(); }

// The designed cycle, whatever Qt's chain holds between its ends (the pages' controls would
// otherwise lead back to the tab bar); a hidden page or a disabled control is passed over.
bool TMainForm::focusNextPrevChild(bool next) {
  const auto at = std::find(TabCycle.begin(), TabCycle.end(), focusWidget());
  if (at == TabCycle.end()) return QMainWindow::focusNextPrevChild(next);
  const auto n = static_cast<std::ptrdiff_t>(TabCycle.size());
  std::ptrdiff_t i = at - TabCycle.begin();
  for (std::ptrdiff_t k = 1; k < n; ++k) {
    QWidget* w = TabCycle[static_cast<std::size_t>(((i + (next ? k : -k)) % n + n) % n)];
    if (w->isVisible() && w->isEnabled()) {
      w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
  return false;
}

void TMainForm::ConnectGuarded(QAction* action, void (TMainForm::*handler)()) {
  ConnectGuarded(action, &QAction::triggered, handler);
}

void TMainForm::ConnectGuarded(QToolButton* button, void (TMainForm::*handler)()) {
  ConnectGuarded(button, &QToolButton::clicked, handler);
}

void TMainForm::ShowIcons() {
  setWindowIcon(QIcon(":/icons/taons.png"));
  SetGoKind(GoKind);
}

void TMainForm::SetGoKind(ButtonKind kind) {
  GoKind = kind;
  Go->setIcon(ButtonIcon(
      this, kind == ButtonKind::Ok ? QStyle::SP_DialogOkButton : QStyle::SP_DialogCancelButton));
}

// The client area: Pan aligned to the bottom, Panel1 to Pan's right, the view area above.
void TMainForm::LayoutClient() {
  const int w = Client->width(), h = Client->height();
  Pan->setGeometry(0, h - PanHeight, w, PanHeight);
  // Aligned to the right inside Pan's border.
  const int border = Pan->frameWidth();
  Panel1->setGeometry(std::max(0, w - border - Panel1Width), border, Panel1Width,
                      PanHeight - 2 * border);
  ViewArea->setGeometry(0, 0, w, std::max(0, h - PanHeight));
}

void TMainForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  LayoutClient();
  FormResize();
}

// What the listing's columns leave of Panel1's left edge: the page's and the grid's frames.
constexpr int ListingSlack = 35;

void TMainForm::FormResize() {
  if (Pan == nullptr) return;
  Guarded(this, [&] {
    UpdateCentre();
    const int L = Panel1->x();
    FName->resize(L - 2, FName->height());
    Comment->resize(L - 2, PageControl->height() - 29);
    PageControl->resize(L - 5, PageControl->height());
    DaonsTable->resize(L - 7, DaonsTable->height());
    DaonsTable->SetDefaultColumnWidth((L - ListingSlack) / ListingColumns);
    // Hidden, nothing shows the view; the paint that comes with the show draws it.
    if (isVisible()) RedrawView();
  });
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (firstShow_) {
    firstShow_ = false;
    if (const QScreen* s = screen()) {
      const QRect area = s->availableGeometry();
      QRect frame = frameGeometry();
      frame.moveCenter(area.center());
      move(frame.topLeft());
    }
    if (windowHandle() != nullptr) windowHandle()->installEventFilter(this);
    activateWindow();  // the keys work at once, also without a window manager
    // The first control of the tab order, not the first one made (the pages' tab bar).
    TrackBar->setFocus(Qt::OtherFocusReason);
  }
  PostFormPaint();
}

// One paint for the requests of one pass of the event loop (a show brings its expose too).
void TMainForm::PostFormPaint() {
  if (formPaintPosted_) return;
  formPaintPosted_ = true;
  QTimer::singleShot(0, this, [this] {
    formPaintPosted_ = false;
    FormPaint();
  });
}

// The window's paint: when it is exposed or restored, and when a menu or dialog that covered it
// closes; other paints only copy the canvas.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride: {
      // The hidden Manager menu's keys act wherever the focus is, before a field uses them.
      auto* key = static_cast<QKeyEvent*>(event);
      const QKeySequence pressed(key->keyCombination());
      for (QAction* a : {Left1, Right1, Up1, Down1})
        if (a->shortcut() == pressed && isActiveWindow()) return true;
      break;
    }
    case QEvent::Expose:
      if (watched == windowHandle() && windowHandle()->isExposed()) PostFormPaint();
      break;
    case QEvent::Hide: {
      auto* w = qobject_cast<QWidget*>(watched);
      if (w != nullptr && w != this && w->isWindow() &&
          (qobject_cast<QMenu*>(w) != nullptr || qobject_cast<QDialog*>(w) != nullptr))
        PostFormPaint();
      // Without a window manager nobody gives the keys back when a dialog, box or the help
      // window closes.
      if (w != nullptr && w != this && w->isWindow() && qobject_cast<QMenu*>(w) == nullptr &&
          (qobject_cast<QDialog*>(w) != nullptr || w->objectName() == "HelpWindow"))
        QTimer::singleShot(0, this, [this] {
          if (isVisible() && QApplication::activeModalWidget() == nullptr &&
              QApplication::activePopupWidget() == nullptr &&
              (QApplication::activeWindow() == nullptr ||
               !QApplication::activeWindow()->isVisible()))
            activateWindow();
        });
      break;
    }
    case QEvent::KeyPress:
      if (auto* w = qobject_cast<QWidget*>(watched);
          w != nullptr && w->window() == this && QApplication::activePopupWidget() == nullptr &&
          TurnPage(PageControl, *static_cast<QKeyEvent*>(event)))
        return true;
      // During a run, the Escape that leaves the menu bar (after a menu closed) also stops it.
      if (watched == menuBar() && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
          QApplication::activePopupWidget() == nullptr && GoKind == ButtonKind::Cancel &&
          Go->isEnabled())
        QTimer::singleShot(0, Go, [this] {
          if (GoKind == ButtonKind::Cancel) Go->click();
        });
      break;
    case QEvent::WindowStateChange:
      if (watched == this && !isMinimized()) PostFormPaint();
      break;
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}
