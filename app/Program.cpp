/*
 * Builds the program's windows, publishes the two dialogs through global pointers, and installs
 * the translations. ProgramWindows owns the windows, while EditDlg, AboutBox and `waiting` only
 * point at them, so moving or resetting the owner has to keep those pointers in step. The dialogs
 * can be left out at creation and made later, by the first paint or by an earlier call to
 * MakeWaitingDialogs, whichever comes first.
 */
#include "app/Program.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/AboutBox.h"
#include "app/HelpWindow.h"
#include "app/MainForm.h"
#include "core/DataPaths.h"
#include "editor/EditDlg.h"
#include "ui/FirstPaint.h"

TEditDlg* EditDlg = nullptr;
TAboutBox* AboutBox = nullptr;

namespace {
// Holds the address of the owner, not of a window, so a move must redirect it and Reset must clear
// it.
ProgramWindows* waiting = nullptr;  // windows whose dialogs wait for the first paint
}

ProgramWindows::ProgramWindows() = default;
// The windows themselves stay where they are in memory, so EditDlg and AboutBox remain right
// without being touched; only the owner's address changes.
ProgramWindows::ProgramWindows(ProgramWindows&& other) noexcept
    : mainForm(std::move(other.mainForm)),
      editDlg(std::move(other.editDlg)),
      aboutBox(std::move(other.aboutBox)),
      form1(std::move(other.form1)) {
  if (waiting == &other) waiting = this;
}

ProgramWindows& ProgramWindows::operator=(ProgramWindows&& other) noexcept {
  if (this != &other) {
    // Runs before anything is taken over. It clears the global pointers only where they name this
    // object's old dialogs, so those of the incoming windows survive.
    Reset();
    mainForm = std::move(other.mainForm);
    editDlg = std::move(other.editDlg);
    aboutBox = std::move(other.aboutBox);
    form1 = std::move(other.form1);
    if (waiting == &other) waiting = this;
  }
  return *this;
}

ProgramWindows::~ProgramWindows() { Reset(); }

void ProgramWindows::Reset() {
  if (waiting == this) waiting = nullptr;
  // Another ProgramWindows may have published its own dialog since, and that pointer must stay.
  // The pointers are cleared before the windows are destroyed, so nothing can reach a dying dialog
  // through them.
  if (editDlg != nullptr && EditDlg == editDlg.get()) EditDlg = nullptr;
  if (aboutBox != nullptr && AboutBox == aboutBox.get()) AboutBox = nullptr;
  form1.reset();
  aboutBox.reset();
  editDlg.reset();
  mainForm.reset();
}

// Each dialog is checked by itself, so a repeated call makes nothing twice and keeps the existing
// pointers.
void ProgramWindows::MakeDialogs() {
  if (editDlg == nullptr) {
    editDlg = std::make_unique<TEditDlg>();
    EditDlg = editDlg.get();
  }
  if (aboutBox == nullptr) {
    aboutBox = std::make_unique<TAboutBox>();
    AboutBox = aboutBox.get();
  }
  // Nothing is left to make, so a later first paint or MakeWaitingDialogs call does nothing.
  if (waiting == this) waiting = nullptr;
}

void ProgramWindows::MakeDialogsAfterFirstPaint() {
  if (mainForm == nullptr) return;
  waiting = this;
  // The callback captures nothing and looks up `waiting` when it runs, so it finds null if the
  // dialogs were made or the windows reset in the meantime.
  AfterFirstPaint(mainForm.get(), [] { MakeWaitingDialogs(); });
}

void MakeWaitingDialogs() {
  if (waiting != nullptr) waiting->MakeDialogs();
}

ProgramWindows CreateProgramWindows(bool dialogs) {
  // The name shown in the task bar; the main window's caption has a leading blank.
  QApplication::setApplicationDisplayName(QStringLiteral("= Orrel - Quib ="));
  CurrentHelpFile() = QString::fromLatin1(StartHelpFile);
  ProgramWindows w;
  w.mainForm = std::make_unique<TMainForm>();
  if (dialogs) {
    w.editDlg = std::make_unique<TEditDlg>();
    EditDlg = w.editDlg.get();
    w.aboutBox = std::make_unique<TAboutBox>();
    AboutBox = w.aboutBox.get();
  }
  w.form1 = std::make_unique<TForm1>();
  return w;
}

bool InstallQtTranslations(const QLocale& locale) {
  static QTranslator* installed = nullptr;
  // The earlier translator goes before the new one is tried, so a failed load leaves none
  // installed instead of the previous language.
  if (installed != nullptr) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
    installed = nullptr;
  }
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  // The application does not take ownership of a translator; this pointer keeps it for the next
  // call to remove and delete.
  installed = translator.release();
  QCoreApplication::installTranslator(installed);
  return true;
}

bool InstallProgramTranslations(const QLocale& locale, const QString& folder) {
  static QTranslator* installed = nullptr;
  if (installed != nullptr) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
    installed = nullptr;
  }
  const QString dir = !folder.isEmpty()
                          ? folder
                          : QString::fromStdString(FindDataFolder(ExecutableDir(), "translations"));
  if (dir.isEmpty()) return false;
  auto translator = std::make_unique<QTranslator>();
  // The languages in the user's order; an English one ends the search, as the texts are English.
  // A name with a country falls back to the language's own file (taons_pl_PL to taons_pl).
  bool loaded = false;
  for (const QString& language : locale.uiLanguages()) {
    // The list gives names such as "pl-PL"; QLocale's own name has the underscore that the file
    // names use, "pl_PL".
    const QLocale wanted(language);
    if (wanted.language() == QLocale::English) return false;
    // A name QLocale does not know also becomes the C locale, so it is passed over and the search
    // goes on.
    if (wanted.language() == QLocale::C) continue;
    loaded = translator->load(QStringLiteral("taons_") + wanted.name(), dir);
    if (loaded) break;
  }
  if (!loaded) return false;
  installed = translator.release();
  QCoreApplication::installTranslator(installed);
  return true;
}

void InstallTranslations(const QLocale& locale) {
  // Qt asks the translator installed last first, so the program's own texts take precedence over
  // Qt's.
  InstallQtTranslations(locale);
  InstallProgramTranslations(locale, {});
}
