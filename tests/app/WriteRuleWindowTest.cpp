// The window and the write rule: start files that are no files, saves onto streams, and the
// comment memo giving back every character in the encoding it was read in.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <cstdlib>

#include "core/Errors.h"
#include "figures/Scenes.h"
#include "gui/Controls.h"
#include "gui/MainFormFixture.h"
#include "ui/DialogFolder.h"

namespace {

class WriteRuleWindowTest : public MainFormFixture {
 protected:
  std::string SaveCluster(const std::string& name) {
    SimState s;
    s.TaonCount = MaxTaons;
    BuildCluster(s, 5);
    s.DT = 0.001L;
    SaveConfiguration(s, home_.dir().File(name));
    return home_.dir().File(name);
  }
  // Leaves the memo for the time-step field, answering the save question with answer.
  void LeaveMemo(TMainForm& form, const QString& answer, int& questions) {
    const int before = questions;
    ModalWatcher boxes([&](QWidget* modal) {
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        ++questions;
        ModalWatcher::PressButton(box, answer);
      }
    });
    auto* field = Control<QLineEdit>(&form, "EditDT");
    field->setFocus();
    // The focus itself is not waited for: the offscreen platform does not give the window back
    // its activation after a box.
    EXPECT_TRUE(WaitFor(
        [&] { return questions > before && QApplication::activeModalWidget() == nullptr; }));
    Settle();
  }
  void EnterMemo(TMainForm& form) {
    form.activateWindow();
    QApplication::setActiveWindow(&form);
    Control<QTabWidget>(&form, "PageControl")->setCurrentIndex(1);
    auto* memo = Control<QPlainTextEdit>(&form, "Comment");
    memo->setFocus();
    EXPECT_TRUE(WaitFor([&] { return memo->hasFocus(); }));
  }
};

// A start file that is a FIFO, a link to a device or a link to a FIFO is never replaced: the
// error box says why and the window opens as for an empty start file.
TEST_F(WriteRuleWindowTest, StartFileThatIsNoFileIsKept) {
  const std::string start = home_.StartFile();
  const std::string fifo = home_.dir().File("fifo");
  const std::string device = home_.dir().File("zero");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  const bool haveDevice = ::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 5)) == 0;
  struct Case {
    const char* what;
    std::function<void()> make;
    mode_t type;  // what the start file's name must still be
  };
  std::vector<Case> cases = {
      {"FIFO", [&] { ::mkfifo(start.c_str(), 0666); }, S_IFIFO},
      {"link to a FIFO", [&] { ::symlink(fifo.c_str(), start.c_str()); }, S_IFLNK},
  };
  if (haveDevice)
    cases.push_back(
        {"link to a device", [&] { ::symlink(device.c_str(), start.c_str()); }, S_IFLNK});
  else
    std::printf("skipped: a start file linked to a device node: mknod needs root\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(start.c_str());
    c.make();
    ModalWatcher boxes;
    auto form = Open();
    ASSERT_TRUE(WaitFor([&] { return !boxes.texts().isEmpty(); }));
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_EQ(boxes.texts()[0], QString::fromStdString("File access denied: " + start));
    EXPECT_TRUE(Global.ImageMode);
    EXPECT_EQ(Global.FileName, "DozodoSpiral");
    struct stat st {};
    ASSERT_EQ(::lstat(start.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.type);
    EXPECT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    if (haveDevice) {
      ASSERT_EQ(::stat(device.c_str(), &st), 0);
      EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
  }
}

// A dangling start-file link: start-up creates its target, the link stays.
TEST_F(WriteRuleWindowTest, DanglingStartFileLinkGetsItsTarget) {
  const std::string start = home_.StartFile();
  ASSERT_EQ(::symlink("elsewhere/start", start.c_str()), 0);
  ASSERT_EQ(::mkdir(home_.dir().File("elsewhere").c_str(), 0755), 0);
  ModalWatcher boxes;
  Open();
  EXPECT_TRUE(boxes.texts().isEmpty());
  struct stat st {};
  ASSERT_EQ(::lstat(start.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_TRUE(FileExists(home_.dir().File("elsewhere/start")));
  EXPECT_EQ(ReadBytes(home_.dir().File("elsewhere/start")), "");
}

// Save As onto a FIFO is refused; the FIFO stays, the start file is not rewritten.
TEST_F(WriteRuleWindowTest, SaveAsOntoAStreamIsRefused) {
  const std::string config = SaveCluster("c.dao");
  WriteBytes(home_.StartFile(), config);
  const std::string fifo = home_.dir().File("pipe.dao");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  SetFileDialogAnswer([&](bool) { return QString::fromStdString(fifo); });
  auto form = Open();
  ModalWatcher boxes;
  Control<QAction>(form, "Saveas1")->trigger();
  ASSERT_TRUE(WaitFor([&] { return !boxes.texts().isEmpty(); }));
  ASSERT_EQ(boxes.texts().size(), 1);
  EXPECT_EQ(boxes.texts()[0], "File access denied");
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // The field and the start file keep the last real file, so Save writes there again.
  EXPECT_EQ(Control<QLineEdit>(form, "FName")->text().toStdString(), config);
  EXPECT_EQ(Global.FileName, config);
  EXPECT_EQ(ReadBytes(home_.StartFile()), config);
}

// Through the memo and Yes: a CP1251 comment with a non-breaking space comes back byte for
// byte; typed Cyrillic letters stay CP1251.
TEST_F(WriteRuleWindowTest, CommentKeepsItsCodePageAndEveryCharacter) {
  const char* lang = std::getenv("LANG");
  const std::string savedLang = lang != nullptr ? lang : "";
  ::setenv("LANG", "ru_RU.UTF-8", 1);
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_CTYPE");
  const std::string config = SaveCluster("c.dao");
  const std::string original = "\xCF\xF0\xE8\xE2\xE5\xF2\xA0\xEC\xE8\xF0\r\n\r\nend\r\n";
  WriteBytes(home_.dir().File("c.txt"), original);
  WriteBytes(home_.StartFile(), config);
  auto form = Open();
  auto* memo = Control<QPlainTextEdit>(form, "Comment");
  EXPECT_TRUE(memo->document()->toRawText().contains(QChar(0x00A0)));

  // Into the memo and out, a character typed and taken back: no real edit, no question.
  EnterMemo(*form);
  memo->moveCursor(QTextCursor::End);
  QTest::keyClicks(memo, "x");
  QTest::keyClick(memo, Qt::Key_Backspace);
  int questions = 0;
  {
    ModalWatcher none;
    Control<QLineEdit>(form, "EditDT")->setFocus();
    EXPECT_TRUE(WaitFor([&] { return Control<QLineEdit>(form, "EditDT")->hasFocus(); }));
    Settle();
    EXPECT_TRUE(none.texts().isEmpty());
  }
  EXPECT_EQ(ReadBytes(home_.dir().File("c.txt")), original);

  // Typed Cyrillic stays in the code page.
  EnterMemo(*form);
  memo->moveCursor(QTextCursor::End);
  memo->insertPlainText(QString::fromUtf8("\xD0\x96"));  // Ж, which QTest cannot type
  LeaveMemo(*form, "&Yes", questions);
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(ReadBytes(home_.dir().File("c.txt")),
            original.substr(0, original.size() - 2) + "\xC6\r\n");
  if (lang != nullptr)
    ::setenv("LANG", savedLang.c_str(), 1);
  else
    ::unsetenv("LANG");
}

// c.txt as a configuration: its bytes never show in the memo and Yes never writes over it.
TEST_F(WriteRuleWindowTest, ConfigurationNamedLikeItsCommentIsNotOverwritten) {
  const std::string config = SaveCluster("c.txt");
  const std::string record = ReadBytes(config);
  WriteBytes(home_.StartFile(), config);
  auto form = Open();
  auto* memo = Control<QPlainTextEdit>(form, "Comment");
  EXPECT_EQ(memo->toPlainText(), "No Comment");
  EnterMemo(*form);
  QTest::keyClicks(memo, "notes");
  ModalWatcher boxes([&](QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal))
      ModalWatcher::PressButton(box, box->text().startsWith("The text") ? "&Yes" : "OK");
  });
  Control<QLineEdit>(form, "EditDT")->setFocus();
  EXPECT_TRUE(WaitFor([&] { return boxes.texts().size() == 2; }));
  Settle();
  // Yes says why nothing was written.
  EXPECT_EQ(boxes.texts(),
            (QStringList{"The text was changed. Save now?",
                         "File access denied: the comment file is the configuration itself"}));
  EXPECT_EQ(ReadBytes(config), record);
}

// Run as the ordinary user nobody (in a child when the test runs as root): the folder a save
// dialog starts in for the current file.
std::string SaveFolderAsNobody(const std::string& file) {
  Global.FileName = file;
  if (::geteuid() != 0) return SaveDialogStartFolder().toStdString();
  int fds[2];
  if (::pipe(fds) != 0) return "(no pipe)";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    int status = 1;
    if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
      const std::string folder = SaveDialogStartFolder().toStdString();
      status = ::write(fds[1], folder.data(), folder.size()) == static_cast<ssize_t>(folder.size())
                   ? 0
                   : 1;
    }
    ::_exit(status);
  }
  ::close(fds[1]);
  std::string folder;
  char buffer[512];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) folder.append(buffer, n);
  ::close(fds[0]);
  int status = -1;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? folder : "(child failed)";
}

// An installed example may only be read: Save As starts in the user's documents, not where a
// typed name would be refused; in a folder the user may write it starts there as before.
TEST_F(WriteRuleWindowTest, SaveDialogsForAReadOnlyFolderStartInTheDocuments) {
  ::chmod(home_.dir().path().c_str(), 0755);  // nobody may look in
  const std::string documents = home_.dir().File("Documents");
  ASSERT_EQ(::mkdir(documents.c_str(), 0777), 0);
  ::chmod(documents.c_str(), 0777);
  const std::string installed = home_.dir().File("installed");
  const std::string mine = home_.dir().File("mine");
  for (const std::string& folder : {installed, mine}) {
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    WriteBytes(folder + "/ex.dao", "x");
    ::chmod((folder + "/ex.dao").c_str(), 0644);
  }
  ::chmod(installed.c_str(), 0555);
  ::chmod(mine.c_str(), 0777);
  EXPECT_EQ(SaveFolderAsNobody(installed + "/ex.dao"), documents);
  EXPECT_EQ(SaveFolderAsNobody(mine + "/ex.dao"), mine);
  ::chmod(installed.c_str(), 0755);  // for the clean-up
}

// A comment that cannot be loaded (too large, unreadable) leaves the page empty and read-only:
// the previous configuration's text never stands under its name, nothing is saved over it.
TEST_F(WriteRuleWindowTest, RefusedCommentLeavesThePageEmptyAndReadOnly) {
  const std::string first = SaveCluster("a.dao");
  WriteBytes(home_.dir().File("a.txt"), "notes of a\r\n");
  const std::string large = SaveCluster("b.dao");
  const std::string big(CommentSizeLimit + 1, 'b');
  WriteBytes(home_.dir().File("b.txt"), big);
  WriteBytes(home_.StartFile(), first);
  auto form = Open();
  auto* memo = Control<QPlainTextEdit>(form, "Comment");
  EXPECT_EQ(memo->toPlainText(), "notes of a");
  // Open reports it ("Comment file larger than 1 MB") through the window's error box.
  EXPECT_THROW(form->OpenPath(QString::fromStdString(large)), IoError);
  ModalWatcher boxes;
  EXPECT_EQ(memo->toPlainText(), "");
  EXPECT_TRUE(memo->isReadOnly());
  EnterMemo(*form);
  QTest::keyClicks(memo, "typed");
  EXPECT_EQ(memo->toPlainText(), "");
  Control<QLineEdit>(form, "EditDT")->setFocus();
  Settle();
  EXPECT_TRUE(boxes.texts().isEmpty());  // no question
  EXPECT_EQ(ReadBytes(home_.dir().File("b.txt")), big);
  // The next comment that loads makes the page editable again.
  form->OpenPath(QString::fromStdString(first));
  EXPECT_FALSE(memo->isReadOnly());
  EXPECT_EQ(memo->toPlainText(), "notes of a");
}

}  // namespace
