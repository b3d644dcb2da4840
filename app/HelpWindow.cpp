/*
 * Finds a help file on disk and shows it as HTML in a single reused window. ShowHelp records the
 * requested name, makes or re-parents the window and calls ShowFile, which resolves the name
 * through FindHelpFile and loads the text. If the file is missing or unreadable, ShowProblem fills
 * the same browser with a message instead, so a request ends with a visible window either way.
 */
#include "app/HelpWindow.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The help window is a window to a screen reader, named by its title (not a filler).
QAccessibleInterface* HelpWindowInterface(const QString& className, QObject* object) {
  // Returning nullptr for other classes leaves them to Qt's remaining factories.
  if (className == QLatin1String("HelpWindow") && object->isWidgetType())
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
  return nullptr;
}

QString helpExeDir;
// Becomes null by itself when an owner's destruction deletes the window, so the next ShowHelp
// makes a new one.
QPointer<HelpWindow> helpWindow;

QString Bold(const QString& text) {
  return QStringLiteral("<b>") + text.toHtmlEscaped() + QStringLiteral("</b>");
}

// The caller's folder wins, then the one set by SetHelpExeDir, then the running program's.
QString ExeDir(const QString& exeDir) {
  if (!exeDir.isEmpty()) return exeDir;
  if (!helpExeDir.isEmpty()) return helpExeDir;
  return QCoreApplication::applicationDirPath();
}

}  // namespace

QString& CurrentHelpFile() {
  static QString file = QString::fromLatin1(StartHelpFile);
  return file;
}

// With the folder /opt/x/bin and the name a.hlp this gives /opt/x/bin/help/a.hlp, then
// /opt/x/share/taons/help/a.hlp; cleanPath folds the "..". Neither path is checked for existence
// here.
QStringList HelpFileCandidates(const QString& name, const QString& exeDir) {
  const QDir dir(ExeDir(exeDir));
  return {QDir::cleanPath(dir.filePath(QStringLiteral("help/") + name)),
          QDir::cleanPath(dir.filePath(QStringLiteral("../share/taons/help/") + name))};
}

QString FindHelpFile(const QString& name, const QString& exeDir) {
  // A name with a folder part could leave the help folders; such a file is not ours.
  if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
    return {};
  for (const QString& path : HelpFileCandidates(name, exeDir))
    if (QFileInfo(path).isFile()) return path;
  return {};
}

void SetHelpExeDir(const QString& exeDir) { helpExeDir = exeDir; }

HelpWindow::HelpWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
  // A static initializer runs once, so further windows do not register the factory again.
  static const bool installed = (QAccessible::installFactory(HelpWindowInterface), true);
  (void)installed;
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(tr("Help"));
  browser_ = new QTextBrowser(this);
  browser_->setObjectName(QStringLiteral("HelpText"));
  browser_->setAccessibleName(tr("Help text"));
  browser_->setOpenExternalLinks(false);
  browser_->setOpenLinks(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  resize(600, 520);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setObjectName(QStringLiteral("HelpEscape"));
  connect(escape, &QShortcut::activated, this, &QWidget::close);
}

void HelpWindow::ShowFile(const QString& name) {
  const QString path = FindHelpFile(name);
  if (path.isEmpty()) {
    ShowProblem(tr("The help file %1 was not found.").arg(Bold(name)), HelpFileCandidates(name));
    return;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    // Both values go into one arg call, so a "%2" inside the file name is not taken for a place
    // marker.
    ShowProblem(tr("The help file %1 could not be read: %2")
                    .arg(Bold(name), file.errorString().toHtmlEscaped()),
                {path});
    return;
  }
  const QString html = QString::fromUtf8(file.readAll());
  shownPath_ = path;
  // Set before the HTML, so that relative links and images resolve against the help file's own
  // folder.
  browser_->document()->setBaseUrl(QUrl::fromLocalFile(path));
  browser_->setHtml(html);
  const QString title = browser_->documentTitle();
  setWindowTitle(title.isEmpty() ? tr("Help") : title);
  browser_->moveCursor(QTextCursor::Start);
  browser_->ensureCursorVisible();
}

// The problem text is inserted as HTML, so callers must escape the names in it, as Bold does; the
// places are plain paths and are escaped here.
void HelpWindow::ShowProblem(const QString& problem, const QStringList& places) {
  shownPath_.clear();
  QString html = QStringLiteral("<h3>") + tr("Help is not available") + QStringLiteral("</h3><p>") +
                 problem + QStringLiteral("</p><p>") + tr("Looked for it here:") +
                 QStringLiteral("</p><ul>");
  for (const QString& place : places)
    html += QStringLiteral("<li>") + QDir::toNativeSeparators(place).toHtmlEscaped() +
            QStringLiteral("</li>");
  html += QStringLiteral("</ul>");
  browser_->document()->setBaseUrl(QUrl());
  browser_->setHtml(html);
  setWindowTitle(tr("Help"));
}

void ShowHelp(QWidget* owner, const QString& fileName) {
  CurrentHelpFile() = fileName;
  if (helpWindow.isNull()) helpWindow = new HelpWindow(owner);
  // The window stays over, and goes with, the window that asked for help last.
  if (helpWindow->parentWidget() != owner) helpWindow->setParent(owner, Qt::Window);
  helpWindow->ShowFile(CurrentHelpFile());
  // Needed for a window already open too, since setParent hides the widget it moves.
  helpWindow->show();
  helpWindow->raise();
  helpWindow->activateWindow();
}

HelpWindow* TheHelpWindow() { return helpWindow.data(); }
