// The help window, the help files shipped beside the program, and the about box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QTextDocument>
#include <memory>
#include <set>

#include "app/AboutBox.h"
#include "app/HelpWindow.h"
#include "gui/GuiSupport.h"

namespace {

// The build tree holds help/ with the copied help files, as the program's folder does.
const QString BuildDir = QStringLiteral(TAONS_BUILD_DIR);

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Creates the parent folders first, since opening a file for writing does not make them. The
// ASSERT leaves Touch alone on failure: the test is marked failed, but its remaining lines still
// run.
void Touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("<p>x</p>");
}

// A file that cannot be opened gives a null string and no failure here, so the caller's comparison
// has to notice the missing text.
QString ReadText(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

// Sends the HTML through QTextDocument, the class QTextBrowser also displays with, so that line
// breaks and list or table text come out alike and the result can be compared with the browser's
// toPlainText().
QString PlainTextOf(const QString& html) {
  QTextDocument doc;
  doc.setHtml(html);
  return doc.toPlainText();
}

// Set once a test of this process has asked for help.
bool helpAsked = false;

// Restores the help search folder after each test.
class HelpTest : public ::testing::Test {
 protected:
  // Marks the process as having asked for help before the test body runs, which makes the start
  // value test skip if it comes later in the same process. Pointing the search at the build tree
  // lets ShowHelp find the copied files.
  void SetUp() override {
    helpAsked = true;
    SetHelpExeDir(BuildDir);
  }
  // A null string puts the search back to the running program's own folder, so a test that chose
  // another folder does not affect the next one.
  void TearDown() override { SetHelpExeDir(QString()); }
  TempHome home_;
};

}  // namespace

// The value before any help request of this process (CTest runs each test in its own).
TEST(HelpFile, StartsAsTheStartValueAndIsOnlyRemembered) {
  // Both values below belong to the whole process, so a HelpTest that ran earlier, through
  // shuffling or repeating, would have changed them. Skipping then avoids a failure that says
  // nothing about the start values.
  if (helpAsked) GTEST_SKIP() << "help was already asked for in this process";
  EXPECT_EQ(CurrentHelpFile(), QStringLiteral("E:\\Nubo_\\ZuveDav3.ico"));
  EXPECT_EQ(TheHelpWindow(), nullptr);
}

// The lookup is repeated with the same arguments while files appear: with neither file the result
// is empty, with one it is the installed path, with both the one beside the program. For a program
// in root/bin the installed file lies in root/share/taons/help, so the two share a parent folder.
TEST(HelpFile, FoundBesideTheProgramThenInTheInstalledLayout) {
  TempDir root;
  const QString exe = Q(root.File("bin"));
  const QString beside = exe + "/help/Hlpru20n.hlp";
  const QString installed = Q(root.File("share/taons/help/Hlpru20n.hlp"));
  // The program's folder exists from the start, so the first empty result is due to the missing
  // file and not to a missing folder.
  QDir().mkpath(exe);

  EXPECT_EQ(FindHelpFile("Hlpru20n.hlp", exe), QString()) << "nothing there yet";
  Touch(installed);
  EXPECT_EQ(FindHelpFile("Hlpru20n.hlp", exe), installed);
  Touch(beside);
  EXPECT_EQ(FindHelpFile("Hlpru20n.hlp", exe), beside) << "beside the program comes first";
  EXPECT_EQ(HelpFileCandidates("Hlpru20n.hlp", exe), (QStringList{beside, installed}));

  // Names that would leave the help folders, and folders with the right name, are not help files.
  QDir().mkpath(exe + "/help/Hlppl20n.hlp");
  // The file beside the program exists by now, and "../help/Hlpru20n.hlp" taken from the help
  // folder would lead straight to it. An empty result for that name therefore shows that the name
  // itself is refused. The last name does exist in the help folder, but as a directory.
  for (const char* name : {"", "../help/Hlpru20n.hlp", "help\\Hlpru20n.hlp", "Hlppl20n.hlp"})
    EXPECT_EQ(FindHelpFile(name, exe), QString()) << name;
}

TEST(HelpFile, NeverLooksInTheCurrentFolder) {
  TempDir cwd, exe;
  // The file is put both directly in the current folder and in its help subfolder, so a relative
  // lookup of either form would find one and fail the test.
  Touch(Q(cwd.File("Hlpru20n.hlp")));
  Touch(Q(cwd.File("help/Hlpru20n.hlp")));
  // The current folder is shared by the whole process. It is put back before the result is
  // checked, and before the temporary folder it points to goes out of scope.
  const QString saved = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(Q(cwd.path())));
  const QString found = FindHelpFile("Hlpru20n.hlp", Q(exe.path()));
  QDir::setCurrent(saved);
  EXPECT_EQ(found, QString());
}

TEST(HelpFile, DefaultFolderIsTheRunningProgramsUnlessSet) {
  // This test has no fixture to set or reset the folder, so it clears the setting itself at the
  // start and again at the end.
  SetHelpExeDir(QString());
  const QString exe = QCoreApplication::applicationDirPath();
  EXPECT_EQ(HelpFileCandidates("Hlppl20n.hlp").first(),
            QDir::cleanPath(exe + "/help/Hlppl20n.hlp"));
  // This path is not created by the test: the candidates are names to try, and the first one
  // follows the folder that was set.
  SetHelpExeDir("/somewhere/else");
  EXPECT_EQ(HelpFileCandidates("Hlppl20n.hlp").first(),
            QString("/somewhere/else/help/Hlppl20n.hlp"));
  SetHelpExeDir(QString());
}

TEST_F(HelpTest, EachLanguageShowsItsFileAtTheContents) {
  // One row per language. The marker proves that the right text is displayed, and the title that
  // the window's caption follows the language of the file.
  const struct {
    const char* file;
    const char* marker;  // text only that language's contents page has
    const char* title;
  } cases[] = {
      {EnglishHelpFile, "Contents", "Help — = Orrel - Quib ="},
      {RussianHelpFile, "Содержание", "Справка — = Orrel - Quib ="},
      {PolishHelpFile, "Spis treści", "Pomoc — = Orrel - Quib ="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ShowHelp(nullptr, c.file);
    Settle();
    HelpWindow* w = TheHelpWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(CurrentHelpFile(), QString(c.file));
    EXPECT_EQ(w->shownPath(), QDir::cleanPath(BuildDir + "/help/" + c.file));
    const QString shown = w->browser()->toPlainText();
    // The whole page is compared, not just the marker, so a page cut short or mixed with the
    // previous language would fail.
    EXPECT_EQ(shown, PlainTextOf(ReadText(w->shownPath())));
    EXPECT_TRUE(shown.contains(QString::fromUtf8(c.marker)));
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8(c.title));

    // Scrolled away, a new request comes back to the contents at the top.
    QScrollBar* bar = w->browser()->verticalScrollBar();
    // Without a scroll range the bar would stay at 0 and the check after the second request would
    // pass without proving anything, so a page that fits the window stops the test here.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    ShowHelp(nullptr, c.file);
    Settle();
    EXPECT_EQ(bar->value(), 0);
  }
}

TEST_F(HelpTest, RussianThenPolishLeavesPolishCurrentInTheSameWindow) {
  ShowHelp(nullptr, RussianHelpFile);
  // The pointer is kept to compare it after the second request: equal pointers mean that the
  // window was reused and its content replaced, not that a second window was opened.
  HelpWindow* first = TheHelpWindow();
  ShowHelp(nullptr, PolishHelpFile);
  EXPECT_EQ(CurrentHelpFile(), QStringLiteral("Hlppl20n.hlp"));
  EXPECT_EQ(TheHelpWindow(), first);
  EXPECT_TRUE(TheHelpWindow()->browser()->toPlainText().contains(QString::fromUtf8("Spis treści")));
  EXPECT_FALSE(TheHelpWindow()->browser()->toPlainText().contains(QString::fromUtf8("Содержание")));
}

TEST_F(HelpTest, MissingFileIsReportedInTheWindowNamingFileAndPlaces) {
  TempDir empty;
  // Overrides the folder chosen in SetUp with an empty one, so no candidate exists. TearDown
  // resets it even if an assertion ends the test early.
  SetHelpExeDir(Q(empty.path()));
  ShowHelp(nullptr, RussianHelpFile);
  Settle();
  HelpWindow* w = TheHelpWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(CurrentHelpFile(), QString(RussianHelpFile)) << "named even though it is missing";
  EXPECT_EQ(w->shownPath(), QString());
  const QString text = w->browser()->toPlainText();
  EXPECT_TRUE(text.contains("The help file Hlpru20n.hlp was not found.")) << text.toStdString();
  // The candidates are built from the folder set above, so the message must list the same paths
  // that the search used. They are compared in native form, with the separators the user sees.
  for (const QString& place : HelpFileCandidates(RussianHelpFile))
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(place))) << place.toStdString();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no box of its own";

  // Once the file is there again, the same window shows it.
  SetHelpExeDir(BuildDir);
  ShowHelp(nullptr, RussianHelpFile);
  EXPECT_FALSE(w->browser()->toPlainText().contains("was not found"));
  EXPECT_FALSE(w->shownPath().isEmpty());
}

TEST_F(HelpTest, WindowIsNotModalAndBelongsToItsOwner) {
  auto owner = std::make_unique<QWidget>();
  owner->show();
  ShowHelp(owner.get(), PolishHelpFile);
  Settle();
  // QPointer turns null when its object is deleted, which lets the test ask about the window after
  // its owner is gone. A plain pointer would be left dangling.
  QPointer<HelpWindow> w = TheHelpWindow();
  ASSERT_FALSE(w.isNull());
  // A widget with a parent is normally drawn inside it. Here the window has its owner as parent
  // and is still a top-level window, so it is deleted with the owner but can be moved separately.
  EXPECT_TRUE(w->isWindow());
  EXPECT_EQ(w->parentWidget(), owner.get());
  EXPECT_FALSE(w->isModal());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  // Goes with its owner; the next request makes a new one.
  owner.reset();
  EXPECT_TRUE(w.isNull());
  // TheHelpWindow() must notice the deletion too: a stale pointer here would make the next
  // ShowHelp use a destroyed window.
  EXPECT_EQ(TheHelpWindow(), nullptr);
  ShowHelp(nullptr, RussianHelpFile);
  ASSERT_NE(TheHelpWindow(), nullptr);
  EXPECT_TRUE(TheHelpWindow()->isVisible());
}

TEST_F(HelpTest, InternalLinksStayInTheFile) {
  ShowHelp(nullptr, RussianHelpFile);
  Settle();
  QTextBrowser* b = TheHelpWindow()->browser();
  const QString before = b->toPlainText();
  // An address with nothing but a fragment is resolved against the page already loaded, so the
  // browser scrolls within it. Unchanged text together with a moved scroll bar shows that no other
  // page was loaded.
  b->setSource(QUrl("#menu"));
  Settle();
  EXPECT_EQ(b->toPlainText(), before);
  EXPECT_GT(b->verticalScrollBar()->value(), 0) << "scrolled to the menu section";
}

// The shipped help files: well-formed HTML text in the right language, covering the program.
TEST(HelpFiles, AreWellFormedAndCoverTheProgram) {
  // The same list is searched for in all three files, so captions, keys and file names have to
  // appear in the translations exactly as written here. A caption changed in the list needs the
  // same change in each help file.
  const QStringList captions = {
      // menus and short cuts
      "New", "Open", "Save", "Save As ...", "Exit", "Show Images", "Taons", "Spiral", "ShowSpin",
      "Show Numbers of Points", "Move to center", "English Help", "Russian Help", "Poland Help",
      "About", "F1", "F2", "F3", "F5", "F6", "F7", "F8", "Ctrl+S", "Alt+X", "Ctrl+F1", "Shift+F1",
      "F10", "Alt+F", "Alt+V", "Alt+H",
      // main window
      "Listing", "Commentary", "Make Null", "Yes Null", "Show Listing",
      "Time:", "dt =", "Amplitude", "Go", "Stop", "=A= true", "=A= false",
      "The text was changed. Save now?", "The start File not found.",
      // editing dialog
      "Global parameters", "Differential of time", "Destruction", "Yes Destruction", "Nubel",
      "Parameters", "Co-ordinates", "VeloCity", "There is Nubel", "u(x)", "u(y)", "u(z)", "OK",
      "Cancel", "FileName",
      // files
      "Taons files (*.dao)", ".dao", ".txt", "Start.-f-", "1648",
      // the law
      "exp(", "r3",
      // the examples, taons-cli and the places on Linux
      "square.dao", "bound-pair.dao", "destruction.dao", "burst.dao", "planet.dao", "chase.dao",
      "cluster.dao", "taons-cli run", "taons-cli plot", "taons-cli list", "taons-cli dump",
      "taons-cli examples", "--separator", "/usr/bin/taons", "/usr/share/taons/help/",
      "/usr/share/taons/examples/", "~/Start.-f-", "Hlpen20n.hlp", "Hlpru20n.hlp", "Hlppl20n.hlp",
      "LC_ALL", "LC_NUMERIC", "LANG", "man taons-cli"};
  const struct {
    const char* file;
    const char* lang;
    const char* letters;  // letters only that language uses
  } files[] = {{EnglishHelpFile, "en", ""},
               {RussianHelpFile, "ru", "жщыэюя"},
               {PolishHelpFile, "pl", "ąęłńśźż"}};

  for (const auto& f : files) {
    SCOPED_TRACE(f.file);
    QFile file(BuildDir + "/help/" + f.file);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_GT(bytes.size(), 10000);
    // QString::fromUtf8 would quietly put replacement characters in place of bad bytes. The
    // decoder remembers the error instead, and hasError() is asked after the conversion has been
    // done.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString html = utf8(bytes);
    ASSERT_FALSE(utf8.hasError()) << "not UTF-8";
    EXPECT_TRUE(html.startsWith("<!DOCTYPE html>"));
    EXPECT_TRUE(html.contains(QString("<html lang=\"%1\">").arg(f.lang)));
    EXPECT_TRUE(html.contains("<meta charset=\"utf-8\">"));

    // Every element is closed in order (apart from the empty ones).
    static const std::set<QString> empty = {"meta", "br", "hr", "img", "!doctype"};
    // The elements still open, innermost last. For <p><b></p> the list holds p and b when </p>
    // arrives; takeLast() gives b, which differs from p, and the test stops with the offset of the
    // tag.
    QStringList open;
    // Captures the slash, if there is one, and the element name, and skips the attributes. An HTML
    // comment matches as well, under the name "!", and would count as an element left open, so the
    // help files have to do without comments.
    QRegularExpression tag("<(/?)([A-Za-z!][A-Za-z0-9]*)[^>]*>");
    for (auto it = tag.globalMatch(html); it.hasNext();) {
      const auto m = it.next();
      const QString name = m.captured(2).toLower();
      if (empty.count(name)) continue;
      if (m.captured(1).isEmpty()) {
        open << name;
      } else {
        ASSERT_FALSE(open.isEmpty()) << "stray </" << name.toStdString() << ">";
        ASSERT_EQ(open.takeLast(), name) << "at offset " << m.capturedStart();
      }
    }
    EXPECT_TRUE(open.isEmpty()) << open.join(",").toStdString();

    // Every link leads to an anchor of the same file.
    QRegularExpression href("href=\"#([^\"]+)\"");
    int links = 0;
    for (auto it = href.globalMatch(html); it.hasNext(); ++links) {
      const QString anchor = it.next().captured(1);
      EXPECT_TRUE(html.contains(QString("name=\"%1\"").arg(anchor))) << anchor.toStdString();
    }
    // Guards the loop above: if the links were written in another form, it would find none and
    // pass without checking anything.
    EXPECT_GE(links, 11);

    // simplified() turns each run of white space into one space, so a caption broken over two
    // source lines is still found.
    const QString text = PlainTextOf(html).simplified();
    QString plain = text;
    // A power written as r, minus sign and 3 becomes r3 in this copy and matches the caption "r3".
    // Plain hyphens are another character and stay, so "Start.-f-" is not affected.
    plain.remove(QChar(0x2212));  // the law is written with real minus signs
    for (const QString& caption : captions)
      EXPECT_TRUE(text.contains(caption) || plain.contains(caption)) << caption.toStdString();
    for (QChar letter : QString::fromUtf8(f.letters))
      EXPECT_TRUE(text.contains(letter)) << QString(letter).toStdString();
    // Compares pointers, not text, which is enough because f.file was set from this same constant
    // in the table above.
    if (f.file == EnglishHelpFile) {
      static const QRegularExpression foreign(QString::fromUtf8("[а-яА-Яąęłńśźż]"));
      EXPECT_FALSE(text.contains(foreign)) << "English only";
    }
  }
}

// The three languages tell the same: the same sections, paragraphs, lists, tables and links.
TEST(HelpFiles, AllLanguagesHaveTheSameStructure) {
  // Reduces a file to the ordered list of its block tags, anchor names and link targets. <li><a
  // href="#menu"> gives li and then a href="#menu", and the text between tags is left out, so
  // translations may differ in wording but not in layout. The word boundary keeps <th from
  // matching <thead.
  const auto structure = [](const char* name) {
    QFile file(BuildDir + "/help/" + name);
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a lambda
    // that returns a list. An unreadable file gives an empty list, which fails the size checks
    // below.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    const QString html = QString::fromUtf8(file.readAll());
    static const QRegularExpression block(
        "<(/?(?:h1|h2|h3|ol|ul|li|table|tr|th|td|p)\\b|a name=\"[^\"]+\"|a href=\"[^\"]+\")");
    QStringList seen;
    for (auto it = block.globalMatch(html); it.hasNext();) seen << it.next().captured(1);
    return seen;
  };
  const QStringList english = structure(EnglishHelpFile);
  EXPECT_GT(english.size(), 500);
  for (const char* other : {RussianHelpFile, PolishHelpFile}) {
    const QStringList theirs = structure(other);
    // Must stop the test on a difference, because the loop below indexes both lists up to the
    // English length.
    ASSERT_EQ(theirs.size(), english.size()) << other;
    for (int i = 0; i < english.size(); ++i)
      ASSERT_EQ(theirs[i], english[i]) << other << " at element " << i;
  }
}

// The about box as the program shows it.
class AboutTest : public ::testing::Test {
 protected:
  // The fixture is built anew for each test, so changes to the box in one test do not reach
  // another.
  TAboutBox box_;
};

TEST_F(AboutTest, TextsColoursAndPlaces) {
  EXPECT_EQ(box_.windowTitle(), QStringLiteral("About"));
  EXPECT_EQ(box_.minimumSize(), QSize(343, 222));
  EXPECT_EQ(box_.maximumSize(), QSize(343, 222));

  // Places are relative to the parent: Image1 at 16,16 inside Panel1, itself at 8,8, appears at
  // 24,24 in the box. A control moved to another parent would need new numbers even if it looked
  // the same.
  const struct {
    QWidget* widget;
    const char* name;
    QWidget* parent;
    QPoint place;
    QSize size;  // empty: sized to its text
  } controls[] = {
      {box_.Panel1, "Panel1", &box_, {8, 8}, {329, 169}},
      {box_.Image1, "Image1", box_.Panel1, {16, 16}, {33, 33}},
      {box_.ProgramIcon, "ProgramIcon", box_.Panel1, {280, 16}, {33, 33}},
      {box_.ProductName, "ProductName", box_.Panel1, {56, 16}, {212, 27}},
      {box_.Version, "Version", box_.Panel1, {128, 48}, {}},
      {box_.Autor, "Autor", box_.Panel1, {104, 72}, {}},
      {box_.MyHomePage, "MyHomePage", box_.Panel1, {96, 120}, {}},
      {box_.Licence, "Licence", box_.Panel1, {8, 142}, {313, 24}},
      {box_.OKButton, "OKButton", &box_, {135, 188}, {75, 25}},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.widget->objectName(), QString(c.name));
    EXPECT_EQ(c.widget->parentWidget(), c.parent);
    EXPECT_EQ(c.widget->pos(), c.place);
    // A default QSize counts as empty, so the labels written with {} skip this check. Their size
    // depends on the fonts installed, and the width test further down covers them.
    if (!c.size.isEmpty()) {
      EXPECT_EQ(c.widget->size(), c.size);
    }
  }

  EXPECT_EQ(box_.Panel1->frameShape(), QFrame::Box);
  EXPECT_EQ(box_.Panel1->frameShadow(), QFrame::Sunken);

  const struct {
    QLabel* label;
    QString text;
    QColor colour;
    int pixels;
    bool bold;
  } labels[] = {
      {box_.ProductName, "Skelvane of Dwerrit", QColor(255, 0, 0), 24, false},
      {box_.Version, "Version 1.0 beta", box_.palette().color(QPalette::WindowText), 11, false},
      {box_.Autor, "Taons developers", QColor(128, 0, 0), 13, true},
      {box_.MyHomePage, QString::fromUtf8("taons — a simulator of point bodies"), QColor(0, 0, 255),
       11, true},
  };
  for (const auto& l : labels) {
    SCOPED_TRACE(l.text.toStdString());
    EXPECT_EQ(l.label->text(), l.text);
    EXPECT_EQ(l.label->palette().color(QPalette::WindowText), l.colour);
    // The name may be set a little smaller where the serif face cannot be narrowed to fit.
    if (l.label == box_.ProductName) {
      // The size may drop from 24 to 14 pixels but no further, so the name stays readable with any
      // substitute font.
      EXPECT_LE(l.label->font().pixelSize(), l.pixels);
      EXPECT_GE(l.label->font().pixelSize(), 14);
    } else {
      EXPECT_EQ(l.label->font().pixelSize(), l.pixels);
    }
    EXPECT_EQ(l.label->font().bold(), l.bold);
    EXPECT_GE(l.label->width(), l.label->sizeHint().width()) << "whole text visible";
  }
  EXPECT_EQ(box_.ProductName->font().styleHint(), QFont::Serif);
  // The licence, in the user's language: it fits its place inside the frame.
  EXPECT_EQ(box_.Licence->text(),
            QStringLiteral("Free software under the GNU GPL, version 3 or later"));
  EXPECT_LE(box_.Licence->heightForWidth(box_.Licence->width()), box_.Licence->height());
  // Both rectangles are in Panel1's coordinates. The label ends at 142 + 24 - 1 = 165, and the
  // panel's inner bottom is 168 less the frame's width, so a taller label or a thicker frame could
  // cross the border.
  EXPECT_LE(box_.Licence->geometry().bottom(), box_.Panel1->contentsRect().bottom());

  EXPECT_EQ(box_.OKButton->text(), QStringLiteral("OK"));
  EXPECT_TRUE(box_.OKButton->isDefault());
}

// The name is narrowed to the widest stretch at which it fits, no narrower.
TEST_F(AboutTest, NameNarrowedJustEnoughToFit) {
  const QFont chosen = box_.ProductName->font();
  const int stretch = chosen.stretch();
  if (stretch == QFont::AnyStretch || stretch >= 100) GTEST_SKIP() << "the name fits as it is";
  if (stretch <= 50) GTEST_SKIP() << "the face cannot be narrowed; the size is reduced instead";
  // Measuring is done on a separate label with the same text, which leaves the font of the box as
  // the program chose it.
  QLabel probe(box_.ProductName->text());
  auto width = [&](int s) {
    QFont f = chosen;
    f.setStretch(s);
    probe.setFont(f);
    return probe.sizeHint().width();
  };
  // 212 is the width of ProductName. A stretch of 80, for example, passes if the text fits at 80
  // and no longer fits at 81.
  EXPECT_LE(width(stretch), 212);
  if (stretch < 99) {
    EXPECT_GT(width(stretch + 1), 212) << "stretch " << stretch + 1 << " fits too";
  }
}

TEST_F(AboutTest, ShownCentredWithOkFocusedAndItsPicturesDrawn) {
  box_.show();
  Settle();
  EXPECT_EQ(box_.size(), QSize(343, 222)) << "client area";
  const QPoint screenCentre = box_.screen()->availableGeometry().center();
  // Integer halves can round differently for the frame and the screen, so the distances in x and y
  // may add up to 2 pixels.
  EXPECT_LE((box_.frameGeometry().center() - screenCentre).manhattanLength(), 2);
  EXPECT_EQ(box_.focusWidget(), box_.OKButton) << "first in the tab order";

  // Product name in red; both pictures are the program's icon with its green taons.
  const auto hasColour = [](const QImage& image, QColor colour) {
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y) == colour) return true;
    return false;
  };
  EXPECT_TRUE(hasColour(box_.ProductName->grab().toImage(), QColor(255, 0, 0)));
  EXPECT_TRUE(hasColour(box_.Image1->grab().toImage(), QColor(0, 255, 0)));
  EXPECT_TRUE(hasColour(box_.ProgramIcon->grab().toImage(), QColor(0, 255, 0)));
  EXPECT_TRUE(box_.ProgramIcon->hasScaledContents()) << "stretched to its frame";
  EXPECT_FALSE(ProgramIcon().isNull());
  EXPECT_EQ(ProgramIcon().pixmap(32, 32).size(), QSize(32, 32));
  box_.hide();
}

TEST_F(AboutTest, ClosesByOkByEnterAndByTheCloseBox) {
  const struct {
    const char* how;
    std::function<void(TAboutBox*)> close;
    int result;
  } ways[] = {
      {"OK click", [](TAboutBox* b) { b->OKButton->click(); }, QDialog::Accepted},
      {"Enter",
       [](TAboutBox* b) {
         // Sends the key where a user's key would go, to the widget with the focus, so the test
         // covers the way from OK to the dialog's result. The box itself is used if nothing has
         // the focus.
         QWidget* target = b->focusWidget() ? b->focusWidget() : b;
         QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
         QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
         QApplication::sendEvent(target, &press);
         QApplication::sendEvent(target, &release);
       },
       QDialog::Accepted},
      {"close box", [](TAboutBox* b) { b->close(); }, QDialog::Rejected},
  };
  // One box for all three, as the program keeps one for its whole run.
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    bool sawOkFocused = false;
    // The watcher has to exist before exec(), which does not return until the box is closed. Its
    // callback runs meanwhile and does the closing.
    ModalWatcher watcher([&](QWidget* modal) {
      ASSERT_EQ(modal, &box_);
      // Recorded while the box is still open and checked after exec(). It starts as false on each
      // round, so a callback that did not run would fail the check as well.
      sawOkFocused = box_.focusWidget() == box_.OKButton;
      way.close(&box_);
    });
    const int result = box_.exec();
    EXPECT_EQ(result, way.result);
    EXPECT_FALSE(box_.isVisible());
    EXPECT_TRUE(sawOkFocused);
  }
}

TEST_F(AboutTest, OtherKeysDoNotCloseIt) {
  box_.show();
  Settle();
  for (Qt::Key key : {Qt::Key_A, Qt::Key_Tab, Qt::Key_F1}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString());
    // The focused widget is asked for again on each round because Tab may have moved the focus.
    QApplication::sendEvent(box_.focusWidget(), &press);
  }
  Settle();
  EXPECT_TRUE(box_.isVisible());
  box_.hide();
}
