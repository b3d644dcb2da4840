// Odd values in a file opened by the window: listed, shown in the editor, drawn, run and saved
// without a crash; the run reports the floating-point error of the step that meets the value;
// a save after the failed run writes the file's bytes back unchanged.
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstring>
#include <string>

#include "display/ListingGrid.h"
#include "display/SceneView.h"
#include "editor/EditDlg.h"
#include "gui/Controls.h"
#include "gui/MainFormFixture.h"
#include "odd/OddValues.h"

namespace {

class OddValuesWindowTest : public MainFormFixture, public ::testing::WithParamInterface<OddValue> {
 protected:
  // Taon 1 present with the value as its x position, taon 2 present and ordinary, and taons 3
  // to 20 absent with the value in every field; the destruction switch is on.
  std::string WriteOddFile() {
    const OddValue& v = GetParam();
    SimState s;
    s.TaonCount = MaxTaons;
    s.DT = 0.01L;
    s.Ann = 0.01L;
    s.AnnOn = 1;
    for (int i : {1, 2}) {
      s.Present[i] = 1;
      s.A[i] = s.B[i] = 1;
    }
    s.X[2] = 1;
    s.Y[1] = 0.5L;
    FillConfigRecord(s);
    std::uint8_t* r = s.ConfigRecord.data();
    PutOdd(r + RecordOffset::X, v);
    for (int offset = RecordOffset::A; offset < RecordOffset::Present; offset += 200)
      for (int i = 3; i <= MaxTaons; ++i) PutOdd(r + offset + ExtendedBytes * (i - 1), v);
    const std::string path = home_.dir().File("odd.dao");
    WriteBytes(path, std::string(reinterpret_cast<const char*>(r), ConfigRecordSize));
    WriteBytes(home_.StartFile(), path);
    return path;
  }
  bool Drawable() const {
    return std::string(GetParam().name).find("Denormal") != std::string::npos;
  }
  const char* ExpectedError() const {
    if (Drawable()) return nullptr;  // denormals are numbers: the run goes on
    if (std::string(GetParam().name) == "LargestFinite") return "Floating point overflow";
    return "Invalid floating point operation";
  }
};

TEST_P(OddValuesWindowTest, OpenListEditDrawRunAndSave) {
  const OddValue& v = GetParam();
  const std::string path = WriteOddFile();
  const std::string bytes = ReadBytes(path);
  // Boxes are recorded and closed; the editor shows its x field and is cancelled.
  QString shownX;
  ModalWatcher boxes([&](QWidget* modal) {
    if (modal != ::EditDlg) return ModalWatcher::CloseBox(modal);
    shownX = ::EditDlg->findChild<QLineEdit*>("EditX")->text();
    ::EditDlg->reject();
  });
  auto form = Open();
  EXPECT_TRUE(boxes.texts().isEmpty());
  EXPECT_FALSE(Global.ImageMode);

  // Listing: the value's text; absent taons only their number.
  EXPECT_EQ(Control<ListingGrid>(form, "DaonsTable")->listing()->Cell(3, 1).toStdString(), v.text);
  EXPECT_EQ(Control<ListingGrid>(form, "DaonsTable")->listing()->Cell(3, 5), "");

  // Drawing: taon 2 always, taon 1 where its position is a number that projects.
  const int green = CountPixels(Control<SceneView>(form, "ViewArea")->canvas(), qRgb(0, 255, 0));
  EXPECT_EQ(green, Drawable() ? 2 : 1);

  // The editor shows the value in its fields; Cancel keeps the state.
  Control<QAction>(form, "New1")->trigger();  // returns when the watcher has closed it
  EXPECT_EQ(shownX.toStdString(), v.text);

  // The run: the error of the first step, or steps until stopped.
  const SimState before = Global;
  QTimer stopper;
  QObject::connect(&stopper, &QTimer::timeout, [&] {
    if (!Global.Stopped && Global.StepCount >= 3) Control<QPushButton>(form, "Go")->click();
  });
  stopper.start(0);
  QTest::mouseClick(Control<QPushButton>(form, "Go"), Qt::LeftButton);
  stopper.stop();
  if (const char* error = ExpectedError()) {
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_EQ(boxes.texts()[0], error);
    EXPECT_EQ(Global.StepCount, 0);
    EXPECT_EQ(TableDifference(Global, before), "");
    EXPECT_EQ(Control<QPushButton>(form, "Go")->text(), "Stop");
    QTest::mouseClick(Control<QPushButton>(form, "Go"), Qt::LeftButton);
  } else {
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_GE(Global.StepCount, 3);
  }
  EXPECT_EQ(Control<QPushButton>(form, "Go")->text(), "Go");

  // Save: what no step changed keeps its bytes; after the failed run, all of them.
  Control<QAction>(form, "Save1")->trigger();
  const std::string saved = ReadBytes(path);
  ASSERT_EQ(saved.size(), bytes.size());
  if (ExpectedError()) {
    EXPECT_EQ(saved, bytes);
  }
  for (int offset = RecordOffset::A; offset < RecordOffset::Present; offset += 200) {
    const int at = offset + 2 * ExtendedBytes;
    EXPECT_EQ(saved.compare(at, 18 * ExtendedBytes, bytes, at, 18 * ExtendedBytes), 0);
  }
  EXPECT_EQ(saved.compare(0, RecordOffset::A, bytes, 0, RecordOffset::A), 0);
}

INSTANTIATE_TEST_SUITE_P(Values, OddValuesWindowTest, ::testing::ValuesIn(OddValues()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
