// The main window: the view area above, the listing, comment and controls below.
#pragma once

#include <QKeySequence>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <concepts>
#include <initializer_list>
#include <vector>

#include "core/ConfigFile.h"
#include "display/ViewTransform.h"
#include "ui/ErrorBox.h"

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QTabWidget;
class QTimer;
class QToolButton;
class Lamp;
class ListingGrid;
class SceneController;
class SceneView;
struct MenuRow;

// A menu item of the main window, named for its tests and acting while the window is active.
QAction* MakeAction(QWidget* owner, QMenu* menu, const char* name, const QString& caption,
                    const QKeySequence& shortcut = {});

class TMainForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // Creation handler: defaults, start file, the configuration it names or a built-in one.
  void FormCreate();

  // Scene drawing, forwarded to the scene controller (the resize lays out the lower half first).
  void ClearView();
  void DrawTaons();
  void RecordTrails();
  void DrawImage();
  void RedrawView();
  void FormPaint();
  void FormResize();
  void TimerTimer();
  void UpdateCentre();
  void FillListing();
  void DaonsTableDblClick();

  // Designed sizes.
  static constexpr int DesignedClientWidth = 596;
  static constexpr int DesignedClientHeight = 377;
  static constexpr int PanHeight = 177;
  static constexpr int Panel1Width = 243;

  // File menu, comment page, time-step field.
  void New1Click();
  void ShowEditedTaons(const TaonTable& before);
  void Open1Click();
  // What Open does with the chosen path; also for a file named on the command line or dropped.
  void OpenPath(const QString& path);
  void OpenPath(const std::string& path);  // the name as bytes
  void Save1Click();
  void Saveas1Click();
  void Exit1Click();
  void CommentChange();
  void CommentExit();
  void EditDTExit();
  bool CommentChanged = false;  // the comment text changed since the last save question
  // Loads the configuration's comment into the page. A comment that cannot be read (too large,
  // unreadable) leaves the page empty and read-only, so nothing can be saved over it.
  void LoadCommentFor(const std::string& configPath);
  LoadedComment CommentFile;                 // the comment file as read, to write it back so
  std::vector<std::string> CommentBaseline;  // the lines last loaded, saved or asked about

  // Figure commands.
  void Spiral1Click();
  void Daons1Click();

  // Help menu.
  void Help1Click();
  void RusHelpClick();
  void PolHelpClick();
  void About1Click();

  // FileName := path, shown in FName, the configuration saved there and named in the start file.
  void SaveUnderNewName(const QString& path);
  // Connects a signal to a handler run inside the error-box boundary: every handler of the
  // window is connected through one of these.
  template <typename Sender, typename Signal, typename... Args>
  void ConnectGuarded(const Sender* sender, Signal signal, void (TMainForm::*handler)(Args...)) {
    connect(sender, signal, this,
            [this, handler](Args... args) { Guarded(this, [&] { (this->*handler)(args...); }); });
  }
  template <typename Sender, typename Signal, std::invocable Handler>
  void ConnectGuarded(const Sender* sender, Signal signal, Handler handler) {
    connect(sender, signal, this, [this, handler] { Guarded(this, handler); });
  }
  // An item's trigger or a button's click.
  void ConnectGuarded(QAction* action, void (TMainForm::*handler)());
  void ConnectGuarded(QToolButton* button, void (TMainForm::*handler)());

  // Run control.
  void GoClick();
  void Null00Click();
  void SetImagesEnabled(bool enabled);  // the "Show Images" submenu with its items and keys
  bool Running() const;

  // View controls, forwarded to the scene controller.
  void DaoTetaClick();
  void DaoTeta1Click();
  void DaoPsiClick();
  void DaoPsi1Click();
  void DaoPhiClick();
  void DaoPhi1Click();
  void DaoStopClick();
  void DaoBackClick();
  void DaoForvardClick();
  void TrackBarChange();
  void ShowSpinClick();
  void ShowNumbersOfPointsClick();
  void MoveToCenterClick();
  void Left1Click();
  void Right1Click();
  void Up1Click();
  void Down1Click();
  void FormMouseDown(Qt::MouseButton button, QPoint pos);
  void FormMouseUp(Qt::MouseButton button, QPoint pos);
  // Picking a taon: a click in the view (Ctrl or Shift adds), Space on a row of the listing.
  void ViewAreaClick(QPoint pos, Qt::KeyboardModifiers modifiers);
  void DaonsTableRowPick(int taon, bool add);
  void ClearSelection();  // a new configuration: nothing is picked in it
  // The view: its picked taons (Selection, SelectionChanged) for the windows that show them.
  SceneController* Scene() const { return scene_; }

  // Run history (app/HistoryCommands.cpp): Step Back, Go to Step, Save Run, archives.
  void StepBackClick();
  void GoToStepClick();
  void SaveRunClick();
  // Shows the state at step of the history: listing, view, time label, trails up to it. A long
  // replay shows its progress and can be cancelled: false, and the window shows what it showed.
  bool ShowHistoryStep(long long step);
  // File > Open of a run archive: its first frame, with its history.
  void OpenArchive(const QString& path);
  // The configuration changed: the history no longer leads to it.
  void EndHistory();
  // Around steps run in the window: the history goes on from the state shown, or starts anew.
  void BeforeSteps();
  void AfterSteps();
  void UpdateHistoryItems();
  // View > Graphs (app/GraphWindow.cpp): the graph window, made the first time.
  void GraphsClick();

  // The kind of the Go button: OK (Enter presses it) or cancel (Escape presses it).
  enum class ButtonKind { Ok, Cancel };
  ButtonKind GoKind = ButtonKind::Ok;
  void SetGoKind(ButtonKind kind);
  // The window's icon and the Go button's themed one, once icons are no longer held back.
  void ShowIcons();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void PostFormPaint();
  // Controls, named by role.
  QWidget* Client = nullptr;  // the client area below the menu bar
  SceneView* ViewArea = nullptr;
  QFrame* Bevel = nullptr;
  QFrame* Pan = nullptr;
  QFrame* Panel1 = nullptr;
  QTabWidget* PageControl = nullptr;
  QWidget* TabSheet1 = nullptr;
  QWidget* TabSheet2 = nullptr;
  ListingGrid* DaonsTable = nullptr;
  QPlainTextEdit* Comment = nullptr;
  QLineEdit* FName = nullptr;
  QToolButton* Null00 = nullptr;
  QCheckBox* ShowList = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* LTime = nullptr;
  QLabel* DtLabel = nullptr;
  QLineEdit* EditDT = nullptr;
  QSlider* TrackBar = nullptr;
  Lamp* ShapeLime = nullptr;
  Lamp* ShapeRed = nullptr;
  QPushButton* Go = nullptr;
  QToolButton* DaoBack = nullptr;
  QToolButton* DaoForvard = nullptr;
  QToolButton* DaoTeta = nullptr;
  QToolButton* DaoTeta1 = nullptr;
  QToolButton* DaoPsi = nullptr;
  QToolButton* DaoPsi1 = nullptr;
  QToolButton* DaoPhi = nullptr;
  QToolButton* DaoPhi1 = nullptr;
  QToolButton* DaoStop = nullptr;
  QTimer* Timer = nullptr;
  std::vector<QWidget*> TabCycle;  // Tab's order

  // Menus and their items.
  QMenu* File1 = nullptr;
  QAction *New1 = nullptr, *Open1 = nullptr, *Save1 = nullptr, *Saveas1 = nullptr, *Exit1 = nullptr;
  QMenu* View1 = nullptr;
  QMenu* Images = nullptr;
  QAction *Daons1 = nullptr, *Spiral1 = nullptr, *ShowSpin = nullptr,
          *ShowNumbersOfPoints = nullptr, *MoveToCenter = nullptr, *Graphs1 = nullptr;
  QMenu* TurnZoom1 = nullptr;
  QAction *TurnUp1 = nullptr, *TurnDown1 = nullptr, *TurnLeft1 = nullptr, *TurnRight1 = nullptr,
          *TurnUpRight1 = nullptr, *TurnDownLeft1 = nullptr, *StopTurning1 = nullptr,
          *ZoomIn1 = nullptr, *ZoomOut1 = nullptr;
  QAction* MakeNull1 = nullptr;
  QMenu* Manager1 = nullptr;
  QAction *Left1 = nullptr, *Right1 = nullptr, *Up1 = nullptr, *Down1 = nullptr;
  QMenu* Help0 = nullptr;
  QAction *Help1 = nullptr, *RusHelp = nullptr, *PolHelp = nullptr, *About1 = nullptr;

  void BuildControls();
  void BuildMenus();
  void AddMenuRows(QMenu* menu, std::initializer_list<MenuRow> rows);
  void LayoutClient();
  void ConnectRunControl();
  void ConnectFileCommands();
  void ConnectFigureCommands();
  void ConnectHelp();
  void ConnectViewControls();
  // Trails, single step, run speed, picture (app/MotionCommands.cpp).
  void BuildMotionItems();
  void RestoreViewSettings();
  void ResetViewSettingsClick();
  void FollowClick(int what);
  void FollowSelectedClick();  // Follow > Selected Taon: the older picked taon
  void VelocityArrowsClick();
  void RecordMovieClick();
  void TrailsClick();
  void ClearTrailsClick();
  void StepClick();
  void SavePictureClick();
  void BuildHistoryItems();
  void BuildSaveRunItem();
  bool firstShow_ = true;
  bool formPaintPosted_ = false;
  bool closeAfterRun_ = false;  // the window was closed during a run
  bool inRunLoop_ = false;
  QMetaObject::Connection focusWatch_;  // leaving the memo or the time-step field
  SceneController* scene_ = nullptr;    // the view: drawing and view controls
};

// The program's one main window (set while it exists).
extern QPointer<TMainForm> MainForm;

// An empty window created at start-up and never shown.
class TForm1 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm1(QWidget* parent = nullptr);
};
