#include "app/Program.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/AboutBox.h"
#include "app/HelpWindow.h"
#include "app/MainForm.h"
#include "editor/EditDlg.h"

TEditDlg* EditDlg = nullptr;
TAboutBox* AboutBox = nullptr;

ProgramWindows::ProgramWindows() = default;
ProgramWindows::ProgramWindows(ProgramWindows&&) noexcept = default;

ProgramWindows& ProgramWindows::operator=(ProgramWindows&& other) noexcept {
  if (this != &other) {
    Reset();
    mainForm = std::move(other.mainForm);
    editDlg = std::move(other.editDlg);
    aboutBox = std::move(other.aboutBox);
    form1 = std::move(other.form1);
  }
  return *this;
}

ProgramWindows::~ProgramWindows() { Reset(); }

void ProgramWindows::Reset() {
  if (editDlg != nullptr && EditDlg == editDlg.get()) EditDlg = nullptr;
  if (aboutBox != nullptr && AboutBox == aboutBox.get()) AboutBox = nullptr;
  form1.reset();
  aboutBox.reset();
  editDlg.reset();
  mainForm.reset();
}

ProgramWindows CreateProgramWindows() {
  // The name shown in the task bar; the main window's caption has a leading blank.
  QApplication::setApplicationDisplayName(QStringLiteral("= Orrel - Quib ="));
  CurrentHelpFile() = QString::fromLatin1(StartHelpFile);
  ProgramWindows w;
  w.mainForm = std::make_unique<TMainForm>();
  w.editDlg = std::make_unique<TEditDlg>();
  EditDlg = w.editDlg.get();
  w.aboutBox = std::make_unique<TAboutBox>();
  AboutBox = w.aboutBox.get();
  w.form1 = std::make_unique<TForm1>();
  return w;
}

bool InstallQtTranslations(const QLocale& locale) {
  static QTranslator* installed = nullptr;
  if (installed != nullptr) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
    installed = nullptr;
  }
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  installed = translator.release();
  QCoreApplication::installTranslator(installed);
  return true;
}
