// The program in its users' own locales: one separator rule for the window and taons-cli, every
// number text of the window in that separator and read back as written, Qt's own translations.
#include <gtest/gtest.h>
#include <locale.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <clocale>
#include <map>
#include <optional>

#include "app/Program.h"
#include "core/ConfigFile.h"
#include "core/NumberText.h"
#include "editor/EditDlg.h"
#include "gui/MainFormFixture.h"

void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

const std::string Square = std::string(TAONS_BUILD_DIR) + "/examples/square.dao";

// The locale variables as a session sets them (nullptr: unset), with the locales made for the
// tests installed, and the process locale taken from them as the application object takes it
// at start. Everything is put back at the end.
class LocaleEnvironment {
 public:
  struct Vars {
    const char* lcAll;
    const char* lcNumeric;
    const char* lang;
  };
  explicit LocaleEnvironment(const Vars& v) {
    for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG", "LANGUAGE", "LOCPATH"})
      if (const char* value = std::getenv(name))
        saved_[name] = value;
      else
        saved_[name] = std::nullopt;
    processLocale_ = std::setlocale(LC_ALL, nullptr);
    Set("LC_ALL", v.lcAll);
    Set("LC_NUMERIC", v.lcNumeric);
    Set("LANG", v.lang);
    Set("LANGUAGE", nullptr);
    Set("LOCPATH", TAONS_LOCALE_DIR);
    std::setlocale(LC_ALL, "");
    SetDecimalSeparator(0);  // read again by the next number text
  }
  ~LocaleEnvironment() {
    for (const auto& [name, value] : saved_) Set(name.c_str(), value ? value->c_str() : nullptr);
    std::setlocale(LC_ALL, processLocale_.c_str());
    SetDecimalSeparator(0);
  }

 private:
  static void Set(const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  std::map<std::string, std::optional<std::string>> saved_;
  std::string processLocale_;
};

// "1,5" written with the separator in place of the comma.
QString With(char separator, const char* text) {
  QString s = QString::fromLatin1(text);
  s.replace(QLatin1Char(','), QLatin1Char(separator));
  return s;
}

class UserLocaleTest : public MainFormFixture {
 protected:
  // The main window opened on the square example through the start file.
  Form OpenSquare() {
    WriteBytes(home_.StartFile(), Square);
    return Open();
  }
  template <typename T>
  static T* Find(QWidget* parent, const char* name) {
    T* w = parent->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // The listing's value cell (column 1..5, taon row 1..20) as the grid shows it.
  static QString Cell(QWidget* window, int column, int row) {
    QAbstractItemModel* m = Find<QTableView>(window, "DaonsTable")->model();
    return m->data(m->index(row - 1, column - 1), Qt::DisplayRole).toString();
  }
  // Replaces a field's text by typing, as a user does.
  static void Type(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
  }
};

// taons-cli list FILE in the current environment: its rows of cells.
std::vector<QStringList> CliListing(const std::string& file) {
  QProcess cli;
  cli.start(QStringLiteral(TAONS_CLI), {"list", QString::fromStdString(file)});
  EXPECT_TRUE(cli.waitForFinished(30000));
  EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
  std::vector<QStringList> rows;
  for (const QString& line : QString::fromUtf8(cli.readAllStandardOutput()).split('\n'))
    if (!line.isEmpty()) rows.push_back(line.split('\t'));
  return rows;
}

// A locale whose language writes a decimal comma but which the C library cannot load here: what
// a user gets who names a locale the system does not have.
const char* CommaLocaleNotInstalled() {
  static const std::string name = [] {
    const std::optional<std::string> saved =
        std::getenv("LOCPATH") ? std::optional<std::string>(std::getenv("LOCPATH")) : std::nullopt;
    setenv("LOCPATH", TAONS_LOCALE_DIR, 1);
    std::string found;
    for (const char* candidate : {"fr_FR.UTF-8", "es_ES.UTF-8", "it_IT.UTF-8", "nl_NL.UTF-8"}) {
      const locale_t l = newlocale(LC_NUMERIC_MASK, candidate, static_cast<locale_t>(nullptr));
      if (l == static_cast<locale_t>(nullptr)) {
        found = candidate;
        break;
      }
      freelocale(l);
    }
    if (saved)
      setenv("LOCPATH", saved->c_str(), 1);
    else
      unsetenv("LOCPATH");
    return found;
  }();
  EXPECT_FALSE(name.empty()) << "every candidate locale is installed";
  return name.c_str();
}

TEST_F(UserLocaleTest, WindowAndCliTakeTheSameSeparatorInEveryEnvironment) {
  const char* missing = CommaLocaleNotInstalled();
  const struct {
    const char* name;
    LocaleEnvironment::Vars vars;
    char separator;
  } cases[] = {
      {"C", {nullptr, nullptr, "C"}, '.'},
      {"nothing set", {nullptr, nullptr, nullptr}, '.'},
      {"Polish", {nullptr, nullptr, "pl_PL.UTF-8"}, ','},
      {"Russian", {nullptr, nullptr, "ru_RU.UTF-8"}, ','},
      {"German", {nullptr, nullptr, "de_DE.UTF-8"}, ','},
      // Pashto's radix is U+066B, two bytes in UTF-8: a char cannot hold it.
      {"radix not one ASCII character", {nullptr, nullptr, "ps_AF.UTF-8"}, '.'},
      // Qt's own data has a comma for that language; the C library, without the locale, has none.
      {"not installed", {nullptr, nullptr, missing}, '.'},
      {"LC_NUMERIC over LANG", {nullptr, "C", "pl_PL.UTF-8"}, '.'},
      {"LC_NUMERIC alone", {nullptr, "ru_RU.UTF-8", "C"}, ','},
      {"LC_ALL over both", {"C", "pl_PL.UTF-8", "pl_PL.UTF-8"}, '.'},
      {"LC_ALL alone", {"de_DE.UTF-8", nullptr, "C"}, ','},
      {"LC_ALL not installed", {missing, nullptr, "pl_PL.UTF-8"}, '.'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const LocaleEnvironment environment(c.vars);
    EXPECT_EQ(SystemDecimalSeparator(), c.separator);
    ModalWatcher boxes;
    auto form = OpenSquare();
    EXPECT_EQ(Find<QLineEdit>(form.get(), "EditDT")->text(), With(c.separator, "0,001"));
    EXPECT_EQ(Cell(form.get(), 2, 1), With(c.separator, "1,5"));
    EXPECT_EQ(Cell(form.get(), 3, 1), With(c.separator, "0,212"));

    const std::vector<QStringList> cli = CliListing(Square);
    ASSERT_EQ(cli.size(), 21u);
    for (int row = 1; row <= 4; ++row)
      for (int column = 1; column <= 5; ++column)
        EXPECT_EQ(Cell(form.get(), column, row), cli[row].value(column)) << row << "," << column;
    EXPECT_EQ(boxes.texts(), QStringList{});
    windows_.Reset();
  }
}

// Every window text that holds a number, exactly, and read back as the window wrote it.
class UserLocaleWindowTest : public UserLocaleTest,
                             public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    UserLocaleTest::SetUp();
    environment_.emplace(LocaleEnvironment::Vars{nullptr, nullptr, GetParam()});
    sep_ = SystemDecimalSeparator();
  }
  void TearDown() override {
    UserLocaleTest::TearDown();
    environment_.reset();
  }
  QString T(const char* text) const { return With(sep_, text); }
  std::optional<LocaleEnvironment> environment_;
  char sep_ = 0;
};

TEST_P(UserLocaleWindowTest, ListingAndTimeStepField) {
  EXPECT_EQ(sep_, std::string(GetParam()) == "C" ? '.' : ',');
  SimState file;
  ASSERT_TRUE(LoadConfiguration(file, Square).opened);
  ModalWatcher boxes;
  auto form = OpenSquare();
  const struct {
    int column;
    const char* text;
  } cells[] = {{1, "5"}, {2, "1,5"}, {3, "0,212"}, {4, "0,212"}, {5, "-0,212"}};
  for (const auto& c : cells) EXPECT_EQ(Cell(form.get(), c.column, 1), T(c.text)) << c.column;
  EXPECT_EQ(Cell(form.get(), 3, 3), T("-0,212"));
  EXPECT_EQ(Cell(form.get(), 2, 5), "") << "an absent taon";

  // The time-step field: shown, left unchanged, and taken as the file holds it.
  auto* dt = Find<QLineEdit>(form.get(), "EditDT");
  auto* name = Find<QLineEdit>(form.get(), "FName");
  EXPECT_EQ(dt->text(), T("0,001"));
  dt->setFocus();
  name->setFocus();
  Settle();
  EXPECT_EQ(Global.DT, file.DT);
  Type(dt, T("0,0025"));
  name->setFocus();
  ASSERT_TRUE(WaitFor([] { return Global.DT == 0.0025L; }));
  EXPECT_EQ(Global.DT, 0.0025L);
  EXPECT_EQ(boxes.texts(), QStringList{});

  // A text that does not convert is quoted as typed; DT keeps its value.
  form->activateWindow();
  QApplication::setActiveWindow(form.get());
  Type(dt, T("0,002,"));
  name->setFocus();
  ASSERT_TRUE(WaitFor([&] { return !boxes.texts().isEmpty(); }));
  EXPECT_EQ(boxes.texts(), QStringList{T("'0,002,' is not a valid floating point value")});
  EXPECT_EQ(Global.DT, 0.0025L);
}

TEST_P(UserLocaleWindowTest, EditorFieldsShowAndReadBackTheirTexts) {
  SimState file;
  ASSERT_TRUE(LoadConfiguration(file, Square).opened);
  auto form = OpenSquare();
  Global.DT = file.DT;  // as the file holds it, so every field shows a number of the file
  const SimState before = Global;
  const std::string copy = home_.dir().File("copy.dao");
  SetFileDialogAnswer([&](bool) { return QString::fromStdString(copy); });

  // Error boxes are closed by the watcher; the editor's actions run inside its modal loop (a
  // watcher's handler cannot close a box that its own actions open).
  ModalWatcher boxes([](QWidget* modal) {
    if (qobject_cast<QMessageBox*>(modal)) ModalWatcher::CloseBox(modal);
  });
  bool edited = false;
  QTimer::singleShot(0, [&] {
    (void)QTest::qWaitFor(
        [] { return qobject_cast<TEditDlg*>(QApplication::activeModalWidget()); });
    auto* dlg = qobject_cast<TEditDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    edited = true;
    const struct {
      const char* field;
      const char* text;
    } fields[] = {{"EditDT", "0,001"}, {"EditAnn", "0,01"}, {"EditA", "5"},      {"EditB", "1,5"},
                  {"EditX", "0,212"},  {"EditY", "0,212"},  {"EditZ", "-0,212"}, {"EditV", "0"},
                  {"EditU", "0"},      {"EditW", "0"}};
    for (const auto& f : fields)
      EXPECT_EQ(Find<QLineEdit>(dlg, f.field)->text(), T(f.text)) << f.field;
    QAbstractItemModel* table = Find<QTableView>(dlg, "DaonsTable")->model();
    EXPECT_EQ(table->index(1, 2).data().toString(), T("1,5"));
    EXPECT_EQ(table->index(1, 5).data().toString(), T("-0,212"));

    // "Yes" and "Save As" read every field back: nothing changes, nothing fails.
    Find<QPushButton>(dlg, "Submit")->click();
    Find<QPushButton>(dlg, "Saveas")->click();
    EXPECT_EQ(boxes.texts(), QStringList{});

    // A typed text that does not convert is quoted as typed.
    Type(Find<QLineEdit>(dlg, "EditX"), T("1,5,"));
    Find<QPushButton>(dlg, "Submit")->click();
    EXPECT_EQ(boxes.texts(), QStringList{T("'1,5,' is not a valid floating point value")});
    dlg->reject();
  });
  Find<QAction>(form.get(), "New1")->trigger();
  EXPECT_TRUE(edited);
  EXPECT_EQ(TableDifference(Global, before), "");
  EXPECT_EQ(Global.DT, before.DT);
  EXPECT_EQ(Global.Ann, before.Ann);
  SimState saved;
  saved.TaonCount = MaxTaons;
  ASSERT_TRUE(LoadConfiguration(saved, copy).opened);
  EXPECT_EQ(TableDifference(saved, before), "");
  EXPECT_EQ(saved.DT, before.DT);
}

INSTANTIATE_TEST_SUITE_P(Locales, UserLocaleWindowTest,
                         ::testing::Values("C", "pl_PL.UTF-8", "ru_RU.UTF-8"),
                         [](const auto& info) {
                           std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

// A long number put into a field by the program shows its beginning, not its end.
TEST_F(UserLocaleTest, NumberFieldsShowTheStartOfTheirText) {
  const Extended dt = 0.0184269289726721L;
  const std::string path = StartWith("long.dao", [&](SimState& s) {
    s.DT = dt;
    s.Ann = dt;
    s.A[1] = dt;
    s.X[1] = -dt;
    s.Uz[1] = dt;
  });
  const auto showsStart = [](QLineEdit* field) {
    EXPECT_EQ(field->cursorPosition(), 0) << field->objectName().toStdString();
    EXPECT_LT(field->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), 10)
        << field->objectName().toStdString();
  };
  auto form = Open();
  auto* field = Find<QLineEdit>(form.get(), "EditDT");
  ASSERT_EQ(field->text(), "0.0184269289726721");
  ASSERT_GT(field->fontMetrics().horizontalAdvance(field->text()), field->width())
      << "the text is longer than the field";
  showsStart(field);

  // File > Open puts the file's step there again.
  field->setCursorPosition(field->text().size());
  SetFileDialogAnswer([&](bool) { return QString::fromStdString(path); });
  Find<QAction>(form.get(), "Open1")->trigger();
  showsStart(field);

  bool seen = false;
  ModalWatcher dialogs([&](QWidget* modal) {
    auto* dlg = qobject_cast<TEditDlg*>(modal);
    if (dlg == nullptr || seen) return;
    seen = true;
    for (const char* name : {"EditDT", "EditAnn", "EditA", "EditX", "EditW"}) {
      auto* f = Find<QLineEdit>(dlg, name);
      EXPECT_GT(f->text().size(), 15) << name;
      showsStart(f);
    }
    dlg->reject();
  });
  Find<QAction>(form.get(), "New1")->trigger();
  EXPECT_TRUE(seen);
}

// Qt's own texts (standard buttons, file dialogs) in the user's language; the program's stay.
TEST(QtTranslations, StandardTextsSpeakTheUsersLanguage) {
  const struct {
    QLocale locale;
    bool found;
    const char* yes;
  } cases[] = {
      {QLocale(QLocale::Polish, QLocale::Poland), true, "&Tak"},
      {QLocale(QLocale::Russian, QLocale::Russia), true, "&Да"},
      {QLocale::c(), false, "&Yes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale.name().toStdString());
    EXPECT_EQ(InstallQtTranslations(c.locale), c.found);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"),
                    QStringLiteral("The text was changed. Save now?"),
                    QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QString::fromUtf8(c.yes));
    EXPECT_EQ(box.text(), QStringLiteral("The text was changed. Save now?"));
    const QString lookIn = QCoreApplication::translate("QFileDialog", "Look in:");
    EXPECT_EQ(lookIn != QStringLiteral("Look in:"), c.found) << lookIn.toStdString();
  }
  InstallQtTranslations(QLocale::c());
}

}  // namespace
