// The window in the user's language: under pl_PL and ru_RU every text of the program's own is
// translated; under C (and English) every text reads as the English source.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QWindow>
#include <functional>
#include <map>

#include "app/AboutBox.h"
#include "app/HelpWindow.h"
#include "app/Program.h"
#include "core/Errors.h"
#include "editor/EditDlg.h"
#include "figures/Scenes.h"
#include "gui/MainFormFixture.h"
#include "ui/ErrorBox.h"

// GoogleTest finds this printer by argument-dependent lookup on QString, which is a global type,
// so the function has to stand in the global namespace; in the unnamed one below it would not be
// found. A failed comparison then shows the text itself in UTF-8.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// The build passes its directory in as a string literal, which is joined to the folder name at
// compile time, so the tests load the translations from the build tree.
const QString Folder = QStringLiteral(TAONS_BUILD_DIR "/translations");

enum class Language { English, Polish, Russian };

// Reads the system locale, which QLocale::setDefault does not change, so the answer stays the same
// whatever a test has installed. A language other than Polish or Russian counts as English: under
// de_DE the English column is expected.
Language UsersLanguage() {
  switch (QLocale::system().language()) {
    case QLocale::Polish:
      return Language::Polish;
    case QLocale::Russian:
      return Language::Russian;
    default:
      return Language::English;
  }
}

// What a user reads: a mnemonic's "&" only underlines its letter.
QString Shown(QString text) { return text.remove(QRegularExpression(QStringLiteral("&(?!&)"))); }

// Every text of the program's own in a window, by the window and object that show it and how.
using Texts = std::map<std::string, QString>;

// Keys have the form window/object.kind, so the text of New1 in MainForm becomes
// "MainForm/New1.text". The walk adds to the map it is given, which lets several windows share
// one. If two objects of a window share a name and a kind, the one visited later replaces the
// earlier.
void Collect(QWidget* window, Texts& texts) {
  const auto put = [&](const QObject* o, const char* kind, const QString& text) {
    // A nameless object would have no stable key, and an empty text says nothing to translate.
    // Leaving empty ones out also means that a caption which has gone blank shows up as a missing
    // key in the tests.
    if (!o->objectName().isEmpty() && !text.isEmpty())
      texts[(window->objectName() + u'/' + o->objectName()).toStdString() + "." + kind] =
          Shown(text);
  };
  put(window, "title", window->windowTitle());
  // findChildren goes down through all levels but does not return the window itself, so the window
  // is put in front to have its own tooltip and accessible texts read too.
  QList<QWidget*> widgets = window->findChildren<QWidget*>();
  widgets.prepend(window);
  for (QWidget* w : widgets) {
    put(w, "tooltip", w->toolTip());
    put(w, "accessibleName", w->accessibleName());
    put(w, "accessibleDescription", w->accessibleDescription());
    if (auto* b = qobject_cast<QAbstractButton*>(w)) put(w, "text", b->text());
    if (auto* l = qobject_cast<QLabel*>(w)) put(w, "text", l->text());
    if (auto* m = qobject_cast<QMenu*>(w)) put(w, "title", m->title());
    if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) put(w, "text", memo->toPlainText());
    // A tab's caption is held by the tab widget, not by the page, so it is filed under the page's
    // name: the first page's gives "MainForm/TabSheet1.tab".
    if (auto* tabs = qobject_cast<QTabWidget*>(w))
      for (int i = 0; i < tabs->count(); ++i) put(tabs->widget(i), "tab", tabs->tabText(i));
  }
  // Actions are not widgets, so the loop above does not reach them.
  for (const QAction* a : window->findChildren<QAction*>()) {
    put(a, "text", a->text());
    // An action with no tooltip set reports one derived from its text. Where that merely equals
    // the caption, an empty string is passed, which put drops, so the caption is not recorded
    // twice.
    put(a, "tooltip", a->toolTip() == Shown(a->text()) ? QString() : a->toolTip());
  }
}

// Translators and the default locale belong to the whole process, so this fixture sets them for a
// test and takes them back afterwards.
class Translation : public MainFormFixture {
 protected:
  // The base fixture tears down first, while the test's language is still installed; only then are
  // the translations and default locale reset, so that the next test does not inherit them.
  void TearDown() override {
    MainFormFixture::TearDown();
    InstallProgramTranslations(QLocale::c(), Folder);
    InstallQtTranslations(QLocale::c());
    QLocale::setDefault(QLocale::system());
  }

  // The program's windows as they start for the user's locale (or, untranslated, for C).
  Texts WindowTexts(bool translated) {
    const QLocale locale = translated ? QLocale::system() : QLocale::c();
    // Locale and translators are set before Open, so that the form is built in the wanted
    // language.
    QLocale::setDefault(locale);  // counts are grouped as the locale groups them
    InstallQtTranslations(locale);
    // The result is true only when a translation was installed. Under Polish or Russian this
    // therefore also fails when the translation is not found in Folder, before any caption is
    // compared.
    EXPECT_EQ(InstallProgramTranslations(locale, Folder),
              translated && UsersLanguage() != Language::English);
    Texts texts;
    Collect(Open().get(), texts);
    Collect(::EditDlg, texts);
    Collect(::AboutBox, texts);
    // Error messages have no widget to be read from, so each is made from an exception and filed
    // under a key of its own. The temporary map orders its keys by pointer, which does no harm
    // because texts sorts them again as strings. ArchiveOther has no row in Captions; only the
    // comparison of the two languages looks at it.
    for (const auto& [name, text] : std::map<const char*, QString>{
             {"ErrorText.AccessDenied", ErrorText(IoError(IoCode::AccessDenied))},
             {"ErrorText.Io28", ErrorText(IoError(IoCode::FromErrno + 28))},
             {"ErrorText.Convert", ErrorText(ConvertError("1,5x"))},
             {"ErrorText.Overflow", ErrorText(FloatError(FloatError::Kind::Overflow))},
             {"ErrorText.PartlyWritten",
              ErrorText(IoError(IoCode::DiskFull, IoError::MessageOf(IoCode::DiskFull) +
                                                      IoError::PartlyWrittenNote))},
             {"ErrorText.WithPath",
              ErrorText(IoError(IoCode::AccessDenied,
                                IoError::MessageOf(IoCode::AccessDenied) + ": /tmp/x.dao"))},
             {"ErrorText.ArchiveDamaged",
              ErrorText(ArchiveError({ArchiveError::Kind::Damaged, "/tmp/r.h5", "particles/taons",
                                      ArchiveError::Flaw::Missing}))},
             {"ErrorText.ArchiveStep",
              ErrorText(ArchiveError({ArchiveError::Kind::StepOutside, {}, {}, {}, 21, 0, 20}))},
             {"ErrorText.ArchiveOther",
              ErrorText(ArchiveError({ArchiveError::Kind::OtherProgram, "/tmp/r.h5", "VMD"}))}})
      texts[name] = text;
    // A help file that is not there: the help window's own title and text.
    ShowHelp(windows_.mainForm.get(), QStringLiteral("NoSuchHelp.hlp"));
    // Without a help window the two HelpWindow keys stay absent, and the count checks in the tests
    // report them.
    if (HelpWindow* help = TheHelpWindow()) {
      texts["HelpWindow.title"] = help->windowTitle();
      // Sections 0 to 1 are the first two lines: the heading and the sentence naming the file.
      // Anything after them is left out of the comparison.
      texts["HelpWindow.text"] = help->findChild<QTextBrowser*>(QStringLiteral("HelpText"))
                                     ->toPlainText()
                                     .section(QLatin1Char('\n'), 0, 1);
      // One test calls WindowTexts twice, so the window is closed before the next call asks for
      // help again.
      help->close();
    }
    return texts;
  }
};

// The texts a user sees first, in each language; English is also what C shows.
struct Expected {
  // The key as Collect or WindowTexts writes it. The captions beside it carry no mnemonic "&",
  // since Shown has removed it, and are read as UTF-8.
  const char* key;
  const char* english;
  const char* polish;
  const char* russian;
};

constexpr Expected Captions[] = {
    {"MainForm/File1.title", "File", "Plik", "Файл"},
    {"MainForm/New1.text", "New", "Nowy", "Создать"},
    {"MainForm/Open1.text", "Open", "Otwórz", "Открыть"},
    {"MainForm/Save1.text", "Save", "Zapisz", "Сохранить"},
    {"MainForm/Saveas1.text", "Save As ...", "Zapisz jako ...", "Сохранить как ..."},
    {"MainForm/Exit1.text", "Exit", "Zakończ", "Выход"},
    {"MainForm/View1.title", "View", "Widok", "Вид"},
    {"MainForm/Images.title", "Show Images", "Pokaż obrazy", "Показать изображения"},
    {"MainForm/Daons1.text", "Taons", "Taony", "Таоны"},
    {"MainForm/Spiral1.text", "Spiral", "Spirala", "Спираль"},
    {"MainForm/ShowNumbersOfPoints.text", "Show Numbers of Points", "Pokaż numery punktów",
     "Показать номера точек"},
    {"MainForm/MoveToCenter.text", "Move to center", "Przesuń do środka", "Переместить в центр"},
    {"MainForm/GoToStep1.text", "Go to Step ...", "Idź do kroku ...", "Перейти к шагу ..."},
    {"MainForm/Help0.title", "Help", "Pomoc", "Справка"},
    {"MainForm/Help1.text", "English Help", "Pomoc po angielsku", "Справка на английском"},
    {"MainForm/RusHelp.text", "Russian Help", "Pomoc po rosyjsku", "Справка на русском"},
    {"MainForm/PolHelp.text", "Poland Help", "Pomoc po polsku", "Справка на польском"},
    {"MainForm/About1.text", "About", "O programie", "О программе"},
    {"MainForm/TabSheet1.tab", "Listing", "Lista", "Список"},
    {"MainForm/TabSheet2.tab", "Commentary", "Komentarz", "Комментарий"},
    // Counts with the locale's grouping and the plural form for the number.
    {"MainForm/Speed10.text", "10 steps a second", "10 kroków na sekundę", "10 шагов в секунду"},
    {"MainForm/Speed1000.text", "1,000 steps a second", "1000 kroków na sekundę",
     "1\u00a0000 шагов в секунду"},
    {"MainForm/TrailLength5000.text", "5,000 points a taon", "5000 punktów na taon",
     "5\u00a0000 точек на таон"},
    {"MainForm/Go.text", "Go", "Start", "Пуск"},
    {"MainForm/Null00.text", "Make Null", "Wyzeruj", "Обнулить"},
    {"MainForm/ShowList.text", "Show Listing", "Pokaż listę", "Список"},
    // The caption "Список" is also the page tab's: the name a screen reader reads says more.
    {"MainForm/ShowList.accessibleName", "Show listing during a run",
     "Pokazuj listę podczas przebiegu", "Показывать список во время расчёта"},
    {"MainForm/Label1.text", "Time:", "Czas:", "Время:"},
    // The corner shows "=A= false"; a screen reader says what it is.
    {"MainForm/ListingCorner.accessibleName", "Destruction: off", "Niszczenie: wyłączone",
     "Разрушение: выключено"},
    {"MainForm/TrackBar.tooltip", "Amplitude", "Amplituda", "Амплитуда"},
    {"EditDlg/EditDlg.title", " Editing of nubel's values", " Edycja wartości nubeli",
     " Редактирование значений нубелей"},
    {"EditDlg/Submit.text", "Yes", "Tak", "Да"},
    {"EditDlg/Saveas.text", "Save As", "Zapisz jako", "Сохранить как"},
    {"EditDlg/CancelBtn.text", "Cancel", "Anuluj", "Отмена"},
    {"EditDlg/YesAnn.text", "Yes Destruction", "Włącz niszczenie", "Включить разрушение"},
    {"AboutBox/AboutBox.title", "About", "O programie", "О программе"},
    {"AboutBox/Version.text", "Version 1.0 beta", "Wersja 1.0 beta", "Версия 1.0 бета"},
    {"ErrorText.AccessDenied", "File access denied", "Odmowa dostępu do pliku",
     "Доступ к файлу запрещён"},
    {"ErrorText.Io28", "I/O error 28", "Błąd wejścia/wyjścia 28", "Ошибка ввода-вывода 28"},
    {"ErrorText.Convert", "'1,5x' is not a valid floating point value",
     "„1,5x” nie jest poprawną liczbą zmiennoprzecinkową",
     "«1,5x» не является допустимым числом с плавающей точкой"},
    {"ErrorText.Overflow", "Floating point overflow", "Nadmiar zmiennoprzecinkowy",
     "Переполнение в операции с плавающей точкой"},
    {"ErrorText.PartlyWritten",
     "Disk full while the file was written over in place: it is left partly new, partly old",
     "Dysk jest pełny podczas nadpisywania pliku w miejscu: plik jest teraz częściowo nowy, "
     "częściowo stary",
     "Диск заполнен при перезаписи файла на месте: файл остался частично новым, частично старым"},
    {"ErrorText.WithPath", "File access denied: /tmp/x.dao", "Odmowa dostępu do pliku: /tmp/x.dao",
     "Доступ к файлу запрещён: /tmp/x.dao"},
    {"ErrorText.ArchiveDamaged",
     "/tmp/r.h5 is a damaged taons run archive (particles/taons is missing)",
     "/tmp/r.h5 jest uszkodzonym archiwum przebiegu taonów (brak particles/taons)",
     "/tmp/r.h5 — повреждённый архив расчёта таонов (отсутствует particles/taons)"},
    {"ErrorText.ArchiveStep", "Step 21 is outside the archive (steps 0 to 20)",
     "Krok 21 leży poza archiwum (kroki od 0 do 20)", "Шаг 21 вне архива (шаги с 0 по 20)"},
    {"HelpWindow.title", "Help", "Pomoc", "Справка"},
    {"HelpWindow.text", "Help is not available\nThe help file NoSuchHelp.hlp was not found.",
     "Pomoc jest niedostępna\nNie znaleziono pliku pomocy NoSuchHelp.hlp.",
     "Справка недоступна\nФайл справки NoSuchHelp.hlp не найден."},
};

// One run checks one language, that of the system locale, so covering all three columns takes a
// run under each locale.
TEST_F(Translation, CaptionsSpeakTheUsersLanguage) {
  const Texts texts = WindowTexts(true);
  for (const Expected& e : Captions) {
    SCOPED_TRACE(e.key);
    const char* wanted = UsersLanguage() == Language::Polish    ? e.polish
                         : UsersLanguage() == Language::Russian ? e.russian
                                                                : e.english;
    // The assertion ends the test at a missing key; going on would make at() throw instead of
    // naming the key.
    ASSERT_TRUE(texts.count(e.key)) << "no text " << e.key;
    EXPECT_EQ(texts.at(e.key), QString::fromUtf8(wanted));
  }
}

// Under C, without a translation, the texts are the English sources.
TEST_F(Translation, UntranslatedTextsAreTheEnglishOnes) {
  // Asking for the C locale makes this hold in the Polish and Russian runs as well.
  const Texts texts = WindowTexts(false);
  for (const Expected& e : Captions) {
    SCOPED_TRACE(e.key);
    ASSERT_TRUE(texts.count(e.key)) << "no text " << e.key;
    EXPECT_EQ(texts.at(e.key), QString::fromUtf8(e.english));
  }
}

// Every text with words in it differs from the English under Polish and Russian, but names and
// the words the languages share.
TEST_F(Translation, NoTextIsLeftInEnglish) {
  // With English as the user's language both sets would be equal and every comparison below would
  // fail.
  if (UsersLanguage() == Language::English)
    GTEST_SKIP() << "for the Polish and Russian runs (LANG=pl_PL.UTF-8, ru_RU.UTF-8)";
  // The same windows are read twice in one process, first under C and then in the user's language,
  // so the second installation must take effect on top of the first.
  const Texts english = WindowTexts(false);
  const Texts shown = WindowTexts(true);
  // Names, symbols and the listing's own notation.
  const QStringList same = {
      QStringLiteral(" = Orrel - Quib ="),
      QStringLiteral("Skelvane of Dwerrit"),
      QStringLiteral("DozodoSpiral"),
      QStringLiteral("Form1"),
      QStringLiteral("OK"),
      QStringLiteral("dt"),
      QStringLiteral("dt ="),
      QStringLiteral("=A= false"),
      QStringLiteral("=A= true"),
  };
  // These are exempt in Polish only; under Russian they must still differ.
  const QStringList samePolish = {QStringLiteral("Stop"), QStringLiteral("Nubel")};
  // Two Latin letters in a row count as a word, so bare numbers, symbols and single-letter labels
  // are passed over.
  const QRegularExpression words(QStringLiteral("[A-Za-z]{2,}"));
  int compared = 0;
  for (const auto& [key, text] : english) {
    SCOPED_TRACE(key);
    // A text shown in English must also exist when translated; an empty translation would have
    // left no entry.
    ASSERT_TRUE(shown.count(key)) << "no text " << key << " when translated";
    // The exemption is for the whole text, so a longer caption that merely contains "dt" or "OK"
    // is still compared.
    if (!text.contains(words) || same.contains(text)) continue;
    if (UsersLanguage() == Language::Polish && samePolish.contains(text)) continue;
    EXPECT_NE(shown.at(key), text);
    ++compared;
  }
  // Guards against passing with nothing checked: if Collect found few texts, the loop would
  // succeed without having compared much. At least 51 comparisons are required.
  EXPECT_GT(compared, 50);
}

// The first of the locale's languages that is English or has a translation decides.
TEST_F(Translation, TheLanguageIsTheLocalesFirstOneWeHave) {
  const struct {
    const char* locale;
    const char* file;  // the caption of File > New, "&New" when untranslated
  } cases[] = {
      {"pl_PL", "&Nowy"}, {"pl", "&Nowy"},   {"ru_RU", "&Создать"}, {"ru_UA", "&Создать"},
      {"en_US", "&New"},  {"de_DE", "&New"}, {"C", "&New"},
  };
  // The cases run one after another with no reset between them, so each call must replace what the
  // last one installed. For en_US, right after ru_UA, a leftover translator would still give
  // "&Создать".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    const bool translated =
        InstallProgramTranslations(QLocale(QString::fromLatin1(c.locale)), Folder);
    // The result must be true exactly when the caption is not the English source: true for ru_UA,
    // false for de_DE, which has no translation here.
    EXPECT_EQ(translated, std::string(c.file) != "&New");
    // translate returns the source text when no translator knows it, which is why the untranslated
    // cases expect "&New" with its mnemonic.
    EXPECT_EQ(QCoreApplication::translate("TMainForm", "&New"), QString::fromUtf8(c.file));
  }
  // Installing none takes the last one away.
  EXPECT_FALSE(InstallProgramTranslations(QLocale::c(), Folder));
  EXPECT_EQ(QCoreApplication::translate("TMainForm", "&New"), QStringLiteral("&New"));
}

// A menu's mnemonics lead to one item each, in every language.
TEST_F(Translation, MnemonicsAreUniqueInEachMenu) {
  // The result is not checked, because false is the right answer in an English run.
  InstallProgramTranslations(QLocale::system(), Folder);
  const auto form = Open();
  int menus = 0;
  // Submenus are found too. Each menu gets a fresh map, since a letter may be used again in
  // another menu.
  for (const QMenu* menu : form->findChildren<QMenu*>()) {
    SCOPED_TRACE(menu->objectName().toStdString());
    std::map<QKeySequence, QString> seen;
    for (const QAction* a : menu->actions()) {
      const QKeySequence key = QKeySequence::mnemonic(a->text());
      // Separators and captions without "&" give an empty sequence; kept, they would all collide
      // with one another.
      if (key.isEmpty()) continue;
      // emplace leaves an existing entry alone, so on a clash "at" still points to the first
      // holder of the key and the message can name both items.
      const auto [at, fresh] = seen.emplace(key, a->text());
      EXPECT_TRUE(fresh) << a->text().toStdString() << " and " << at->second.toStdString();
    }
    // Adds one for a menu that has at least one mnemonic, so the final check fails if the
    // mnemonics vanish altogether.
    menus += !seen.empty();
  }
  EXPECT_GE(menus, 3);
}

// A dialog is titled by its own name, which X11's and Wayland's platforms follow with an em dash
// and the program's display name (they append it to a title that does not end with it); the
// dialog is wide enough for that whole title in the title bar's font, so a window manager does
// not cut its name. The Go to Step range is grouped as the locale groups counts.
TEST_F(Translation, DialogsAreTitledByTheirOwnNameFirst) {
  const QLocale locale = QLocale::system();
  QLocale::setDefault(locale);
  InstallQtTranslations(locale);
  InstallProgramTranslations(locale, Folder);
  StartWith("pair.dao", [](SimState& s) {
    s.DT = 0.001L;
    PlaceTaon(s, 1, 1, 1, 0, 0, 0);
    PlaceTaon(s, 2, 1, 1, 1, 0, 0);
  });
  const auto form = Open();
  // The run has to reach five digits: Polish does not group 1000, so a shorter run would give the
  // range check below no separator to find.
  DuringRun(*form, 10000, [&] { form->findChild<QPushButton*>("Go")->click(); });
  ASSERT_GE(Global.StepCount, 10000);

  const Language language = UsersLanguage();
  auto pick = [language](const char* english, const char* polish, const char* russian) {
    return QString::fromUtf8(language == Language::Polish    ? polish
                             : language == Language::Russian ? russian
                                                             : english);
  };
  const QString program = QGuiApplication::applicationDisplayName();
  ASSERT_FALSE(program.isEmpty());
  const QFontMetrics titleFont(QApplication::font("QMdiSubWindowTitleBar"));
  struct Seen {
    QString title, platformTitle, label;
    // A maximum of -1 marks a dialog that is not an input dialog.
    int width = 0, maximum = -1;
    QString spin;
  };
  // The returned handler keeps a reference to seen, so seen must outlive the watcher that calls
  // it.
  auto watch = [](Seen& seen) {
    return [&seen](QWidget* modal) {
      // Everything is read while the dialog is open, and closing it comes last.
      seen.title = modal->windowTitle();
      // A widget has no window handle before its native window exists; the title then stays empty
      // and the comparison below fails rather than a null pointer being followed.
      seen.platformTitle = modal->windowHandle() ? modal->windowHandle()->title() : QString();
      seen.width = modal->width();
      if (auto* input = qobject_cast<QInputDialog*>(modal)) {
        seen.label = input->labelText();
        seen.maximum = input->intMaximum();
        seen.spin = input->findChild<QSpinBox*>()->text();
      }
      // A message box is a QDialog as well, so it has to be tested for first. The other dialogs
      // are rejected, which cancels them.
      if (qobject_cast<QMessageBox*>(modal) != nullptr) return ModalWatcher::CloseBox(modal);
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    };
  };
  // The names are the dialogs' own and can differ from the menu captions: in Russian the menu says
  // "Перейти к шагу ..." and the dialog "Переход к шагу".
  const struct {
    const char* what;
    QString name;
    std::function<void()> open;
  } cases[] = {
      {"GoToStep1", pick("Go to Step", "Idź do kroku", "Переход к шагу"),
       [&] { form->findChild<QAction*>("GoToStep1")->trigger(); }},
      {"Open1", pick("Open", "Otwórz", "Открыть"),
       [&] { form->findChild<QAction*>("Open1")->trigger(); }},
      {"Saveas1", pick("Save As", "Zapisz jako", "Сохранить как"),
       [&] { form->findChild<QAction*>("Saveas1")->trigger(); }},
      {"ErrorBox", pick("Error", "Błąd", "Ошибка"),
       [&] { ShowErrorBox(form.get(), QStringLiteral("x")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Seen seen;
    {
      // The watcher has to exist before open is called, because a modal dialog can hold that call
      // until something closes it.
      ModalWatcher dialogs(watch(seen));
      c.open();
      ASSERT_TRUE(WaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
    }
    EXPECT_EQ(seen.title, c.name);
    EXPECT_EQ(seen.platformTitle, c.name);  // what the platform is given
    // If the name already ended with the program's, the platform would append nothing and the
    // title measured below would not be the one shown.
    ASSERT_FALSE(c.name.endsWith(program));
    const QString shown = c.name + QStringLiteral(" \u2014 ") + program;
    // The width must hold the name, the dash and the program's name, with two heights of the title
    // font to spare.
    EXPECT_GE(seen.width, titleFont.horizontalAdvance(shown) + 2 * titleFont.height());
    // Only the Go to Step dialog has a range to check.
    if (seen.maximum < 0) continue;
    // "Step (0 to 10,042):": the last step grouped, the field a plain number.
    const QString separator =
        language == Language::English ? QStringLiteral(",") : QStringLiteral("\u00a0");
    // Anchoring makes the pattern match the whole label, so extra text before or after the range
    // fails; the group captures the last step as shown.
    const QRegularExpression range(QRegularExpression::anchoredPattern(
        pick("Step \\(0 to (.+)\\):", "Krok \\(od 0 do (.+)\\):", "Шаг \\(от 0 до (.+)\\):")));
    const QRegularExpressionMatch m = range.match(seen.label);
    ASSERT_TRUE(m.hasMatch()) << seen.label.toStdString();
    EXPECT_TRUE(m.captured(1).contains(separator)) << m.captured(1).toStdString();
    // With the separator removed, "10,042" becomes "10042", which must equal the input's maximum.
    EXPECT_EQ(QString(m.captured(1)).remove(separator), QString::number(seen.maximum));
    // toInt does not accept group separators: a field showing "10,042" would convert to 0 and "0"
    // would not match. Only plain digits survive the round trip.
    EXPECT_EQ(seen.spin, QString::number(seen.spin.toInt()));
    EXPECT_FALSE(seen.spin.contains(separator));
  }
}

}  // namespace
