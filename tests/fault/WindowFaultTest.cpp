// The window's file commands when the file system fails them: the error box says what went
// wrong, the window goes on, and nothing already on disk is lost or truncated.
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <cstdio>
#include <memory>

#include "fault/FaultSupport.h"
#include "figures/Scenes.h"
#include "gui/Controls.h"
#include "gui/MainFormFixture.h"
#include "ui/DialogFolder.h"

namespace {

class WindowFaultTest : public MainFormFixture {
 protected:
  std::string pair_;
  Form OpenPair(const std::string& name = "pair.dao") {
    pair_ = StartWith(name, [](SimState& s) {
      PlaceTaon(s, 1, 1, 1, 0, 0, 0);
      PlaceTaon(s, 2, 1, 1, 1, 0, 0);
    });
    return Open();
  }
  void AnswerDialog(std::function<std::string()> answer) {
    SetFileDialogAnswer([answer](bool) { return QString::fromStdString(answer()); });
  }
  // Makes a folder read-only: a read-only tmpfs where the test may mount, else the save's
  // seam refuses to create files (as a folder without write access does).
  std::unique_ptr<TmpfsMount> mount_;
  std::unique_ptr<SaveFault> seam_;
  void MakeReadOnly(const std::string& folder, const std::function<void()>& fill) {
    mount_ = std::make_unique<TmpfsMount>(folder, "size=64k");
    fill();
    if (mount_->RemountReadOnly()) return;
    std::printf("[   NOTE   ] cannot mount: the save's seam makes the folder read-only\n");
    seam_ = std::make_unique<SaveFault>(SaveFault::Call::MakeTemp, EACCES);
  }
  void MakeFull(const std::string& folder) {
    if (mount_ && mount_->mounted() && FillUp(folder) > 0) return;
    std::printf("[   NOTE   ] cannot mount: the save's seam makes the disk full\n");
    seam_ = std::make_unique<SaveFault>(SaveFault::Call::Write, ENOSPC, 100);
  }
  void TearDown() override {
    seam_.reset();
    MainFormFixture::TearDown();
    mount_.reset();
  }
};

TEST_F(WindowFaultTest, StartFileThatIsAFolder) {
  const std::string start = home_.StartFile();
  ASSERT_EQ(::mkdir(start.c_str(), 0755), 0);
  WriteBytes(start + "/inside", "kept");
  ModalWatcher boxes;
  auto form = Open();
  ASSERT_TRUE(WaitFor([&] { return !boxes.texts().isEmpty(); }));
  // Start-up does not replace what stands at the start file's name: it says so, naming the
  // start file, and the window is there.
  ASSERT_EQ(boxes.texts().size(), 1);
  EXPECT_EQ(boxes.texts()[0], QString::fromStdString("File access denied: " + start));
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(Control<QPushButton>(form, "Go")->isEnabled());

  // Save As writes the configuration, then fails on the start file.
  Global.ImageMode = false;
  PlaceTaon(Global, 1, 1, 1, 0, 0, 0);
  const std::string target = home_.dir().File("saved.dao");
  AnswerDialog([&] { return target; });
  Control<QAction>(form, "Saveas1")->trigger();
  ASSERT_TRUE(WaitFor([&] { return boxes.texts().size() >= 2; }));
  ASSERT_EQ(boxes.texts().size(), 2);
  EXPECT_EQ(boxes.texts()[1], "File access denied");
  EXPECT_EQ(ReadBytes(target).size(), 1648u);
  EXPECT_EQ(ReadBytes(start + "/inside"), "kept");
  struct stat st {};
  EXPECT_TRUE(::stat(start.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

TEST_F(WindowFaultTest, OpenOfAFileRemovedAfterTheDialog) {
  auto form = OpenPair();
  const std::string chosen = home_.dir().File("other.dao");
  SimState other;
  other.TaonCount = MaxTaons;
  BuildCluster(other, 4);
  SaveConfiguration(other, chosen);
  const SimState before = Global;
  const QString comment = Control<QPlainTextEdit>(form, "Comment")->toPlainText();
  // The dialog chose the file; it is gone by the time the command reads it.
  AnswerDialog([&] {
    ::unlink(chosen.c_str());
    return chosen;
  });
  ModalWatcher boxes;
  Control<QAction>(form, "Open1")->trigger();
  ASSERT_TRUE(WaitFor([&] { return !boxes.texts().isEmpty(); }));
  ASSERT_EQ(boxes.texts().size(), 1);
  EXPECT_EQ(boxes.texts()[0], "File not found");
  EXPECT_EQ(TableDifference(Global, before), "");
  EXPECT_EQ(ReadBytes(home_.StartFile()), pair_);  // the start file still names the old one
  EXPECT_EQ(ReadBytes(pair_).size(), 1648u);
  EXPECT_EQ(Control<QPlainTextEdit>(form, "Comment")->toPlainText(), comment);
}

TEST_F(WindowFaultTest, SaveAsIntoAFolderWithoutWriteAccess) {
  auto form = OpenPair();
  const std::string folder = home_.dir().File("locked");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  const std::string existing = folder + "/old.dao";
  MakeReadOnly(folder, [&] { WriteBytes(existing, "an old file"); });
  ModalWatcher boxes;
  for (const std::string& target : {existing, folder + "/new.dao"}) {
    AnswerDialog([&] { return target; });
    const auto seen = boxes.texts().size();
    Control<QAction>(form, "Saveas1")->trigger();
    ASSERT_TRUE(WaitFor([&] { return boxes.texts().size() > seen; }));
  }
  ASSERT_EQ(boxes.texts().size(), 2);
  // The box names the file and where it can be saved instead.
  const QString documents = WritableDocumentsFolder();
  EXPECT_TRUE(
      boxes.texts()[0].startsWith(QString::fromStdString("File access denied: " + existing)));
  EXPECT_TRUE(boxes.texts()[1].startsWith(
      QString::fromStdString("File access denied: " + folder + "/new.dao")));
  for (const QString& text : boxes.texts())
    EXPECT_TRUE(text.contains(documents)) << text.toStdString();
  // The field still names the file that was really written last.
  EXPECT_EQ(Control<QLineEdit>(form, "FName")->text().toStdString(), pair_);
  EXPECT_EQ(ReadBytes(existing), "an old file");
  EXPECT_FALSE(FileExists(folder + "/new.dao"));
  EXPECT_EQ(ReadBytes(home_.StartFile()), pair_);
  EXPECT_EQ(ReadBytes(pair_).size(), 1648u);
}

TEST_F(WindowFaultTest, SaveAndMakeNullOnAFullDisk) {
  const std::string disk = home_.dir().File("disk");
  ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
  mount_ = std::make_unique<TmpfsMount>(disk, "size=32k");
  auto form = OpenPair("disk/pair.dao");
  const std::string old = ReadBytes(pair_);
  ASSERT_EQ(old.size(), 1648u);
  MakeFull(disk);
  Global.X[1] = 0.25L;  // a change that cannot be saved
  ModalWatcher boxes;
  Control<QAction>(form, "Save1")->trigger();
  ASSERT_TRUE(WaitFor([&] { return !boxes.texts().isEmpty(); }));
  ASSERT_EQ(boxes.texts().size(), 1);
  EXPECT_EQ(boxes.texts()[0], "Disk full");
  EXPECT_EQ(ReadBytes(pair_), old);

  // "Make Null" saves where the dialog says; the velocities are zero all the same.
  Global.Ux[2] = 1;
  AnswerDialog([&] { return pair_; });
  Control<QToolButton>(form, "Null00")->click();
  ASSERT_TRUE(WaitFor([&] { return boxes.texts().size() >= 2; }));
  ASSERT_EQ(boxes.texts().size(), 2);
  EXPECT_EQ(boxes.texts()[1], "Disk full");
  EXPECT_EQ(Global.Ux[2], 0);
  EXPECT_EQ(ReadBytes(pair_), old);
  EXPECT_EQ(ReadBytes(home_.StartFile()), pair_);
}

TEST_F(WindowFaultTest, CommentFileThatCannotBeCreated) {
  auto form = OpenPair();
  const std::string commentPath = home_.dir().File("pair.txt");
  ASSERT_EQ(::mkdir(commentPath.c_str(), 0755), 0);  // a folder where the comment would go
  WriteBytes(commentPath + "/inside", "kept");
  Control<QTabWidget>(form, "PageControl")->setCurrentIndex(1);
  QApplication::setActiveWindow(form.get());
  Control<QPlainTextEdit>(form, "Comment")->setFocus();
  Control<QPlainTextEdit>(form, "Comment")->selectAll();
  QTest::keyClicks(Control<QPlainTextEdit>(form, "Comment"), "new notes");
  QStringList texts;
  ModalWatcher boxes([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) return;
    texts << box->text();
    if (box->text() == "The text was changed. Save now?")
      ModalWatcher::PressButton(box, "&Yes");
    else
      ModalWatcher::CloseBox(box);
  });
  Control<QLineEdit>(form, "EditDT")->setFocus();
  ASSERT_TRUE(WaitFor([&] { return texts.size() >= 2; }));
  EXPECT_EQ(texts, (QStringList{"The text was changed. Save now?", "File access denied"}));
  EXPECT_FALSE(form->CommentChanged);
  EXPECT_EQ(ReadBytes(commentPath + "/inside"), "kept");
  EXPECT_EQ(Control<QPlainTextEdit>(form, "Comment")->toPlainText(),
            "new notes");  // the text is still there to save
}

TEST_F(WindowFaultTest, CommentInAReadOnlyFolderKeepsTheOldFile) {
  const std::string folder = home_.dir().File("shipped");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  std::string config;
  MakeReadOnly(folder, [&] {
    config = StartWith("shipped/example.dao", [](SimState& s) { PlaceTaon(s, 1, 1, 1, 0, 0, 0); });
    WriteBytes(folder + "/example.txt", "shipped comment\r\n");
  });
  auto form = Open();
  ASSERT_EQ(Control<QPlainTextEdit>(form, "Comment")->toPlainText(),
            "shipped comment");  // read-only files open
  Control<QTabWidget>(form, "PageControl")->setCurrentIndex(1);
  QApplication::setActiveWindow(form.get());
  Control<QPlainTextEdit>(form, "Comment")->setFocus();
  QTest::keyClicks(Control<QPlainTextEdit>(form, "Comment"), " edited");
  QStringList texts;
  ModalWatcher boxes([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) return;
    texts << box->text();
    if (box->text() == "The text was changed. Save now?")
      ModalWatcher::PressButton(box, "&Yes");
    else
      ModalWatcher::CloseBox(box);
  });
  Control<QLineEdit>(form, "EditDT")->setFocus();
  ASSERT_TRUE(WaitFor([&] { return texts.size() >= 2; }));
  EXPECT_EQ(texts, (QStringList{"The text was changed. Save now?", "File access denied"}));
  EXPECT_EQ(ReadBytes(folder + "/example.txt"), "shipped comment\r\n");
  EXPECT_EQ(ReadBytes(config).size(), 1648u);
}

}  // namespace
