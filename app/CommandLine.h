// What `taons` takes on its command line: --help, --version and one configuration FILE.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

class TMainForm;

// --help and --version, answered on stdout before any window or display is needed (a failed
// write is exit 1), and a bad command line (exit 2). Returns the exit code when the program is
// to end here.
std::optional<int> AnswerWithoutWindow(int argc, char** argv);

// The platform plugin the window would use needs a display that is not there: no -platform or
// QT_QPA_PLATFORM other than X11's or Wayland's, and neither DISPLAY nor WAYLAND_DISPLAY set.
bool NoDisplay(int argc, char** argv);

// Without a display: the command line checked as the window would check it (exit 2 for a bad
// one), else one line saying there is no display (exit 1). Qt's own options are taken off by Qt
// on its offscreen platform, which needs none.
int AnswerWithoutDisplay(int argc, char** argv);

// Held while the application connects to its display: a display that is named but cannot be
// opened (no server there, no access) ends the program with one line naming it and exit 1,
// where Qt would abort after advising a reinstall. Qt's own remarks before it still show. A
// display that does not answer within DisplayTimeoutSeconds() ends it the same way.
int DisplayTimeoutSeconds();  // $TAONS_DISPLAY_TIMEOUT, else 10
class DisplayFailureExit {
 public:
  DisplayFailureExit();
  ~DisplayFailureExit();
  DisplayFailureExit(const DisplayFailureExit&) = delete;
  DisplayFailureExit& operator=(const DisplayFailureExit&) = delete;
};

// The FILE of the arguments left once Qt has taken its own (empty: none). A bad command line is
// printed to stderr and gives std::nullopt.
std::optional<QString> FileArgument(const QStringList& arguments);

// Opens path in the window as File > Open opens a chosen one, once the event loop runs: its
// errors show in the window's error box. A relative path is taken from the current folder.
void OpenWhenShown(TMainForm* form, const std::string& path);

// The bytes of the command line's FILE (as argv holds them once Qt has taken its own), so a
// name that is not UTF-8 opens the file it names.
std::string FileArgumentBytes(int argc, char** argv, const QString& file);
