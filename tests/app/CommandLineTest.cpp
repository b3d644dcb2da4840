// taons FILE and a dropped file: opened after start-up as File > Open opens a chosen path.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QUrl>
#include <cstring>

#include "app/CommandLine.h"
#include "app/FileDrop.h"
#include "cli/CliRunner.h"
#include "display/ListingGrid.h"
#include "figures/Scenes.h"
#include "gui/Controls.h"
#include "gui/MainFormFixture.h"

namespace {

class CommandLineTest : public MainFormFixture {
 protected:
  // The start file names a pair; FILE is another configuration beside it.
  std::string pair_, other_;
  Form StartWithPair() {
    pair_ = StartWith("pair.dao", [](SimState& s) {
      s.DT = 0.002L;
      PlaceTaon(s, 1, 1, 1, 0, 0, 0);
      PlaceTaon(s, 2, 1, 1, 1, 0, 0);
    });
    SimState s;
    s.TaonCount = MaxTaons;
    s.DT = 0.25L;
    PlaceTaon(s, 7, 2, 3, 4, 0, 0);
    other_ = home_.dir().File("other.dao");
    SaveConfiguration(s, other_);
    WriteBytes(home_.dir().File("other.txt"), "the other one\r\n");
    return Open();
  }
  static QString FName(const Form& form) { return Control<QLineEdit>(form, "FName")->text(); }
  static QString Comment(const Form& form) {
    return Control<QPlainTextEdit>(form, "Comment")->toPlainText();
  }
  // True once the start file names path, as an opening writes it.
  bool StartFileNames(const std::string& path) const {
    return ReadBytes(home_.StartFile()) == path;
  }
  static void Drop(QWidget* target, const QList<QUrl>& urls, bool* accepted = nullptr) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint at(target->width() / 2, target->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    if (accepted) *accepted = enter.isAccepted() && drop.isAccepted();
    Settle();
  }
};

TEST_F(CommandLineTest, AGoodFileOpensAfterStartUp) {
  auto form = StartWithPair();
  // Start-up ran as always: the start file's pair is in the window.
  ASSERT_TRUE(Global.Present[1] && Global.Present[2]);
  ModalWatcher boxes;
  OpenWhenShown(form.get(), other_);
  EXPECT_TRUE(WaitFor([&] { return StartFileNames(other_); }));
  EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("|").toStdString();
  EXPECT_FALSE(Global.ImageMode);
  EXPECT_TRUE(Global.Present[7] && !Global.Present[1]);
  EXPECT_EQ(Global.DT, 0.25L);
  EXPECT_EQ(Control<QLineEdit>(form, "EditDT")->text(), "0.25");
  EXPECT_EQ(FName(form).toStdString(), other_);
  EXPECT_EQ(Comment(form), "the other one");
  EXPECT_EQ(Control<ListingGrid>(form, "DaonsTable")->listing()->Cell(1, 7), "2");
}

TEST_F(CommandLineTest, ARelativeFileIsTakenFromTheCurrentFolder) {
  auto form = StartWithPair();
  char* saved = ::getcwd(nullptr, 0);
  ASSERT_EQ(::chdir(home_.dir().path().c_str()), 0);
  OpenWhenShown(form.get(), "./sub/../other.dao");
  const bool opened = WaitFor([&] { return StartFileNames(other_); });
  ASSERT_EQ(::chdir(saved), 0);
  std::free(saved);
  EXPECT_TRUE(opened) << ReadBytes(home_.StartFile());
  EXPECT_TRUE(Global.Present[7]);
}

TEST_F(CommandLineTest, AMissingOrShortFileShowsOpensErrorBox) {
  const struct {
    const char* name;
    std::string bytes;  // empty: no file
    const char* message;
  } cases[] = {{"missing.dao", "", "File not found"},
               {"short.dao", std::string(100, 'x'), "Read beyond end of file"}};
  for (const auto& c : cases) {
    auto form = StartWithPair();
    const SimState before = Global;
    const QString comment = Comment(form);
    const std::string path = home_.dir().File(c.name);
    if (!c.bytes.empty()) WriteBytes(path, c.bytes);
    ModalWatcher boxes;
    OpenWhenShown(form.get(), path);
    ASSERT_TRUE(WaitFor([&] { return !boxes.texts().isEmpty(); }));
    Settle();  // a second box would show here
    ASSERT_EQ(boxes.texts().size(), 1) << c.name;
    EXPECT_EQ(boxes.texts()[0], c.message) << c.name;
    // As after Open: the start file and the taons stay, the name field shows the path.
    EXPECT_EQ(ReadBytes(home_.StartFile()), pair_) << c.name;
    EXPECT_EQ(TableDifference(Global, before), "") << c.name;
    EXPECT_EQ(FName(form).toStdString(), path) << c.name;
    EXPECT_EQ(Comment(form), comment) << c.name;
  }
}

TEST_F(CommandLineTest, ADroppedConfigurationOpens) {
  auto form = StartWithPair();
  InstallFileDrop(form.get());
  ModalWatcher boxes;
  // Anything but one local .dao or .h5 file is refused and changes nothing.
  const QList<QList<QUrl>> refused = {
      {QUrl::fromLocalFile(QString::fromStdString(home_.dir().File("other.txt")))},
      {QUrl::fromLocalFile(QString::fromStdString(other_)),
       QUrl::fromLocalFile(QString::fromStdString(pair_))},
      {QUrl(QStringLiteral("https://example.org/other.dao"))}};
  for (const auto& urls : refused) {
    bool accepted = true;
    Drop(form.get(), urls, &accepted);
    EXPECT_FALSE(accepted) << urls.size();
  }
  EXPECT_TRUE(Global.Present[1]);

  bool accepted = false;
  Drop(form.get(), {QUrl::fromLocalFile(QString::fromStdString(other_))}, &accepted);
  EXPECT_TRUE(accepted);
  EXPECT_TRUE(WaitFor([&] { return StartFileNames(other_); }));
  EXPECT_TRUE(boxes.texts().isEmpty());
  EXPECT_TRUE(Global.Present[7] && !Global.Present[1]);

  // The memo takes dropped text itself; a dropped configuration still opens the file.
  auto* memo = Control<QPlainTextEdit>(form, "Comment");
  Drop(memo->viewport(), {QUrl::fromLocalFile(QString::fromStdString(pair_))}, &accepted);
  EXPECT_TRUE(accepted);
  EXPECT_TRUE(WaitFor([&] { return StartFileNames(pair_); }));
  EXPECT_TRUE(Global.Present[1] && !Global.Present[7]);

  // A dropped file that cannot be read shows Open's error box.
  Drop(form.get(), {QUrl::fromLocalFile(QString::fromStdString(home_.dir().File("gone.dao")))},
       &accepted);
  EXPECT_TRUE(accepted);
  ASSERT_TRUE(WaitFor([&] { return !boxes.texts().isEmpty(); }));
  ASSERT_EQ(boxes.texts().size(), 1);
  EXPECT_EQ(boxes.texts()[0], "File not found");

  // A dropped run archive is opened as Open opens one: this one is not one, and says so.
  const std::string junk = home_.dir().File("run.H5");
  WriteBytes(junk, "not an archive");
  Drop(form.get(), {QUrl::fromLocalFile(QString::fromStdString(junk))}, &accepted);
  EXPECT_TRUE(accepted);
  ASSERT_TRUE(WaitFor([&] { return boxes.texts().size() == 2; }));
  EXPECT_EQ(boxes.texts()[1].toStdString(),
            junk + " is not an HDF5 file, or its HDF5 header is damaged");
}

// The program itself: --help and --version need no display; FILE reaches the window.
TEST(TaonsProgram, AnswersTheShellAndOpensItsFile) {
  TempDir dir;
  const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
  const struct {
    std::string args;
    int exit;
    std::string out, err;
  } cases[] = {
      {"--help", 0, "[FILE]", ""},
      {"-h", 0, "--version", ""},
      {"--version", 0, "taons " TAONS_VERSION "\nCopyright", ""},
      {"--version", 0, "License GPL-3.0-or-later", ""},
      {"one.dao two.dao", 2, "", "taons: more than one FILE: two.dao"},
      {"--frobnicate", 2, "", "frobnicate"},
  };
  for (const auto& c : cases) {
    const std::string prefix =
        c.exit == 0 ? noDisplay : "env QT_QPA_PLATFORM=offscreen HOME=" + Quote(dir.path()) + " ";
    const CliResult r = RunProgram(TAONS_GUI, c.args, dir, prefix);
    EXPECT_EQ(r.exit, c.exit) << c.args << ": " << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << c.args << ": " << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ": " << r.err;
  }

  // With no display: a bad command line is still exit 2, else one line saying so and exit 1;
  // never Qt's abort. Qt's own options are taken as they are with a display.
  const struct {
    std::string env, args;
    int exit;
    std::string err;
  } headless[] = {
      {"", "one.dao two.dao", 2, "taons: more than one FILE: two.dao (see taons --help)\n"},
      {"", "--frobnicate x.dao", 2, "taons: Unknown option 'frobnicate'. (see taons --help)\n"},
      {"", "", 1, "taons: no display"},
      {"", "-style fusion x.dao", 1, "taons: no display"},
      {"", "-platform xcb x.dao", 1, "taons: no display"},
      {"", "-platform xcb a.dao b.dao", 2, "taons: more than one FILE: b.dao"},
      {"QT_QPA_PLATFORM=wayland ", "x.dao", 1, "taons: no display"},
      {"QT_QPA_PLATFORM=xcb ", "a.dao b.dao", 2, "taons: more than one FILE: b.dao"},
  };
  for (const auto& c : headless) {
    const CliResult r =
        RunProgram(TAONS_GUI, c.args, dir,
                   noDisplay + "-u XDG_RUNTIME_DIR HOME=" + Quote(dir.path()) + " " + c.env);
    EXPECT_EQ(r.exit, c.exit) << c.env << c.args << ": " << r.err;
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << c.env << c.args << ": " << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }

  // A display that answers nothing (a listener that never speaks X): the command line is read
  // before it is asked, and after TAONS_DISPLAY_TIMEOUT seconds the program gives up on it.
  {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int display = -1;
    for (int n = 40; n < 100 && display < 0; ++n) {
      at.sin_port = htons(static_cast<std::uint16_t>(6000 + n));
      if (::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0) display = n;
    }
    ASSERT_GE(display, 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    const std::string silent =
        noDisplay + "HOME=" + Quote(dir.path()) +
        " TAONS_DISPLAY_TIMEOUT=1 DISPLAY=127.0.0.1:" + std::to_string(display) + " ";
    const CliResult bogus = RunProgram(TAONS_GUI, "--bogus", dir, silent);
    EXPECT_EQ(bogus.exit, 2) << bogus.err;
    EXPECT_EQ(bogus.err, "taons: Unknown option 'bogus'. (see taons --help)\n");
    const CliResult two = RunProgram(TAONS_GUI, "-style fusion a.dao b.dao", dir, silent);
    EXPECT_EQ(two.exit, 2) << two.err;
    const CliResult waited = RunProgram(TAONS_GUI, "x.dao", dir, silent);
    EXPECT_EQ(waited.exit, 1) << waited.err;
    EXPECT_NE(
        waited.err.find("taons: the display does not answer (DISPLAY=127.0.0.1:" +
                        std::to_string(display) + ", after 1 s); taons-cli runs without one\n"),
        std::string::npos)
        << waited.err;
    ::close(listener);
  }

  // --help and --version into an output that fails: one line and exit 1, never a silent 0.
  for (const char* option : {"--help", "--version"}) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    ::fcntl(p[1], F_SETFL, O_NONBLOCK);
    const std::string block(4096, 'x');
    while (::write(p[1], block.data(), block.size()) > 0) {
    }
    const std::string errFile = dir.File("stderr.txt");
    const pid_t child = ::fork();
    if (child == 0) {
      ::dup2(p[1], STDOUT_FILENO);
      const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(err, STDERR_FILENO);
      ::unsetenv("DISPLAY");
      ::unsetenv("WAYLAND_DISPLAY");
      ::execl(TAONS_GUI, TAONS_GUI, option, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(p[0]);
    ::close(p[1]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << option;
    EXPECT_EQ(ReadBytes(errFile), "taons: standard output: I/O error " + std::to_string(EAGAIN) +
                                      " (" + std::strerror(EAGAIN) + ")\n")
        << option;
  }

  // A display that is named but not there: Qt's remarks, then one line of ours and exit 1.
  const CliResult gone = RunProgram(TAONS_GUI, "x.dao", dir,
                                    noDisplay + "HOME=" + Quote(dir.path()) + " DISPLAY=:987 ");
  EXPECT_EQ(gone.exit, 1) << gone.err;
  EXPECT_NE(gone.err.find("\ntaons: the display cannot be opened (DISPLAY=:987, "
                          "WAYLAND_DISPLAY=(not set)); taons-cli runs without one\n"),
            std::string::npos)
      << gone.err;

  // A relative FILE opens from the caller's folder; the start file names it whole.
  SimState s;
  s.TaonCount = MaxTaons;
  s.DT = 0.01L;
  PlaceTaon(s, 1, 1, 1, 0, 0, 0);
  SaveConfiguration(s, dir.File("good.dao"));
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), QString::fromStdString(dir.path()));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  program.setProcessEnvironment(env);
  program.setWorkingDirectory(QString::fromStdString(dir.path()));
  program.start(QStringLiteral(TAONS_GUI), {QStringLiteral("good.dao")});
  ASSERT_TRUE(program.waitForStarted());
  EXPECT_TRUE(
      WaitFor([&] { return ReadBytes(dir.File("Start.-f-")) == dir.File("good.dao"); }, 30000))
      << ReadBytes(dir.File("Start.-f-"));
  // The window stays open with the file in it.
  EXPECT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
  program.kill();
  program.waitForFinished();
}

// A start that opens a configuration runs with its own step: the window's steps are the CLI's,
// and a save before any change writes the file back as it was.
TEST_F(CommandLineTest, AStartRunsWithTheConfigurationsOwnStep) {
  const std::string start = StartWith("slow.dao", [](SimState& s) {
    s.DT = 0.001L;
    s.Ann = 0.002L;
    PlaceTaon(s, 1, 1, 1, 0, 0, 0, 0, 0.3L, 0);
    PlaceTaon(s, 2, 1, 1, 1, 0, 0, 0, -0.3L, 0);
  });
  const std::string before = ReadBytes(start);
  auto form = Open();
  EXPECT_EQ(Global.DT, 0.001L);
  EXPECT_EQ(Control<QLineEdit>(form, "EditDT")->text(), "0.001");
  QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(ReadBytes(start), before);

  constexpr int Steps = 40;
  for (int i = 0; i < Steps; ++i) Control<QAction>(form, "Step1")->trigger();
  ASSERT_EQ(Global.StepCount, Steps);
  const std::string windowResult = home_.dir().File("window.dao");
  SaveConfiguration(Global, windowResult);

  const std::string cliResult = home_.dir().File("cli.dao");
  QProcess cli;
  cli.start(QStringLiteral(TAONS_CLI),
            {"run", QString::fromStdString(start), "--steps", QString::number(Steps), "--out",
             QString::fromStdString(cliResult)});
  ASSERT_TRUE(cli.waitForFinished(30000));
  ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
  EXPECT_EQ(ReadBytes(windowResult), ReadBytes(cliResult));
  EXPECT_NE(ReadBytes(cliResult), before);  // the taons did move
}

}  // namespace
