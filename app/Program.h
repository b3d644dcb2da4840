// The program's windows, created once at start-up in their order and kept to the end.
#pragma once

#include <memory>

class TMainForm;
class TEditDlg;
class TAboutBox;
class TForm1;

// The instances every command reaches by name; set while the windows exist.
extern TEditDlg* EditDlg;
extern TAboutBox* AboutBox;

struct ProgramWindows {
  std::unique_ptr<TMainForm> mainForm;  // created first: its creation runs start-up
  std::unique_ptr<TEditDlg> editDlg;
  std::unique_ptr<TAboutBox> aboutBox;
  std::unique_ptr<TForm1> form1;  // never shown
  ProgramWindows();
  ProgramWindows(ProgramWindows&&) noexcept;
  ProgramWindows& operator=(ProgramWindows&&) noexcept;  // the old windows go first
  ~ProgramWindows();
  void Reset();  // destroys the windows, last created first

  // The editing dialog and the about box, if not made yet.
  void MakeDialogs();
  // The program's start: the two dialogs are made once the main window has been painted, or
  // when a command needs one before that (MakeWaitingDialogs). Only while these windows stay
  // where they are.
  void MakeDialogsAfterFirstPaint();
};

// Sets the application's title and help file and creates the four windows in order; with
// `dialogs` false, the main window and Form1 alone (MakeDialogs makes the others).
ProgramWindows CreateProgramWindows(bool dialogs = true);

// Makes the dialogs that wait for the main window's first paint, now.
void MakeWaitingDialogs();

class QLocale;

class QString;

// Installs Qt's own translations for the locale's language (standard buttons, file dialogs),
// from Qt's translations folder, in place of any installed before. The program's own texts
// stay as they are. Returns false, installing nothing, when Qt has none for that language.
bool InstallQtTranslations(const QLocale& locale);

// Installs the program's own translation (taons_<language>.qm) for the first of the locale's
// languages that is English or has one, from `folder` (empty: the program's translations
// folder), in place of any installed before. English, the texts' own language, installs none.
// Returns false when no translation was installed.
bool InstallProgramTranslations(const QLocale& locale, const QString& folder);

// Both of the above, as the program does at start for the user's locale.
void InstallTranslations(const QLocale& locale);
