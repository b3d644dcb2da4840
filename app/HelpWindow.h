// The help viewer: a small window that shows one of the program's help files (HTML text).
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QTextBrowser;

// The application's help file: the name of the file that help requests show. It starts as
// StartHelpFile, which is only remembered, never opened.
inline constexpr const char* StartHelpFile = "E:\\Nubo_\\ZuveDav3.ico";
QString& CurrentHelpFile();

// The help files of the three languages.
inline constexpr const char* EnglishHelpFile = "Hlpen20n.hlp";
inline constexpr const char* RussianHelpFile = "Hlpru20n.hlp";
inline constexpr const char* PolishHelpFile = "Hlppl20n.hlp";

// Where a help file is looked for, in order: beside the program in help/, then the installed
// layout ../share/taons/help/. Relative to the program's folder, never the current folder.
// An empty exeDir means the running program's folder (or the folder set by SetHelpExeDir).
QStringList HelpFileCandidates(const QString& name, const QString& exeDir = QString());
// The first candidate that exists, or an empty string.
QString FindHelpFile(const QString& name, const QString& exeDir = QString());

// Tests point the search at another folder; an empty folder restores the program's own.
void SetHelpExeDir(const QString& exeDir);

class HelpWindow : public QWidget {
  Q_OBJECT

 public:
  explicit HelpWindow(QWidget* owner = nullptr);

  // Shows the file's contents from the top, or a message naming the file and the places it
  // was looked for when it cannot be found or read.
  void ShowFile(const QString& name);

  QTextBrowser* browser() const { return browser_; }
  // The file shown, empty when the last request found nothing.
  const QString& shownPath() const { return shownPath_; }

 private:
  // problem: one sentence of HTML naming the file.
  void ShowProblem(const QString& problem, const QStringList& places);

  QTextBrowser* browser_;
  QString shownPath_;
};

// Makes fileName the application's help file and shows the help window at its contents. The
// window is not modal; it belongs to owner (nullptr: a window of its own).
void ShowHelp(QWidget* owner, const QString& fileName);

// The one help window of the process, or nullptr before the first ShowHelp.
HelpWindow* TheHelpWindow();
