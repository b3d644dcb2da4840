/*
 * Turns failures into translated sentences and shows them in a modal box. Guarded runs a handler
 * and passes what it throws to ErrorText, which finds the exception's type by dynamic_cast and
 * words it from its kind or code; ShowErrorBox then displays the result. A damaged archive takes a
 * second step, from its kind to its flaw, and an IoError's message is split so that what a caller
 * added to it survives the translation. Before the box runs, its text label is widened for paths
 * and for the title.
 */
#include "ui/ErrorBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <algorithm>
#include <exception>

#include "core/Errors.h"
#include "ui/DialogTitle.h"

namespace {

// A message box wraps its text at half the screen, and a path wraps where a slash lets it: often
// right after its first one, "/" alone at a line's end. The box is made wide enough for the
// whole line that names a path, up to three quarters of the screen and within the width Qt's box
// keeps to (beyond it Qt would break words anywhere); a longer one wraps at the slashes that
// fill each line.
void KeepPathsWhole(QMessageBox& box) {
  // Qt's own object name for the text label. Without such a child the box keeps the width Qt gives
  // it.
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  if (label == nullptr) return;
  // A path starts with a slash at the start of a line or after white space, with a character other
  // than a slash or space behind it: "cannot open /home/a" matches, "and/or" and "1 / 2" do not.
  static const QRegularExpression path(QStringLiteral("(^|\\s)/[^\\s/]"));
  // Polishing applies the style's font first; measured earlier, the label could still have another
  // one.
  box.ensurePolished();
  const QFontMetrics metrics(label->font());
  int widest = 0;
  // Each line is measured by itself because a newline breaks the text anyway: only the longest
  // line with a path counts, however long the others are.
  for (const QString& line : box.text().split(u'\n'))
    if (line.contains(path)) widest = std::max(widest, metrics.horizontalAdvance(line));
  // Zero means that no line names a path, and the box is left to Qt's usual wrapping.
  if (widest == 0) return;
  const QScreen* screen = box.screen() != nullptr ? box.screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const int screenWidth = screen->availableGeometry().width();
  // On a screen 1200 wide this gives min(720, 1000) = 720, on one 1920 wide 1000. Above 1024 it is
  // lower than three quarters of the screen and so decides; up to 1024 the three quarters do, 768
  // for 1024.
  const int qtLimit = screenWidth <= 1024 ? screenWidth : std::min(screenWidth - 480, 1000);
  const int beside = BesideMessageText(box);
  // The limits are for the whole box while the minimum is set on the label alone, so margins, icon
  // and spacing come off: 1000 less 100 beside the text leaves 900.
  const int room = std::min(screenWidth * 3 / 4, qtLimit) - beside;
  // Four pixels to spare keep the line from wrapping at its exact width: 300 becomes 304, and 1200
  // with a room of 900 becomes 900. The inner max keeps the upper bound from falling below 0,
  // since std::clamp needs its bounds in order.
  label->setMinimumWidth(std::clamp(widest + 4, 0, std::max(room, 0)));
}

}  // namespace

void ShowErrorBox(QWidget* parent, const QString& message) {
  QMessageBox box(QMessageBox::Critical, QCoreApplication::translate("Errors", "Error"), message,
                  QMessageBox::Ok, parent);
  // Paths go before the title: this call sets the label's minimum outright, while KeepTitleWhole
  // takes the larger of that minimum and its own. The other way round, a short path could undo the
  // room made for the title.
  KeepPathsWhole(box);
  KeepTitleWhole(&box);
  box.exec();
}

// Codes with a case get their own sentence. The rest show a number: one at or above FromErrno has
// that base taken off, so FromErrno + 28 reads "I/O error 28", and a lower one is shown unchanged.
QString IoErrorText(int code) {
  switch (code) {
    case IoCode::FileNotFound:
      return QCoreApplication::translate("Errors", "File not found");
    case IoCode::PathNotFound:
      return QCoreApplication::translate("Errors", "Path not found");
    case IoCode::AccessDenied:
      return QCoreApplication::translate("Errors", "File access denied");
    case IoCode::ReadBeyondEnd:
      return QCoreApplication::translate("Errors", "Read beyond end of file");
    case IoCode::DiskFull:
      return QCoreApplication::translate("Errors", "Disk full");
    case IoCode::CommentTooLarge:
      return QCoreApplication::translate("Errors", "Comment file larger than 1 MB");
    default:
      return QCoreApplication::translate("Errors", "I/O error %1")
          .arg(code >= IoCode::FromErrno ? code - IoCode::FromErrno : code);
  }
}

namespace {

// Most kinds return their sentence at once. Damaged leaves the first switch, and the second one
// words the flaw that goes into the brackets of the last sentence; a kind added without a case of
// its own would end there too.
QString ArchiveErrorText(const ArchiveError::Facts& f) {
  using Kind = ArchiveError::Kind;
  using Flaw = ArchiveError::Flaw;
  const QString path = QString::fromStdString(f.path), part = QString::fromStdString(f.part);
  switch (f.kind) {
    case Kind::NotBuilt:
      return QCoreApplication::translate("Errors", "The archive could not be built (%1)").arg(part);
    case Kind::NoFrames:
      return QCoreApplication::translate("Errors", "The archive has no frames");
    case Kind::NotHdf5:
      return QCoreApplication::translate("Errors",
                                         "%1 is not an HDF5 file, or its HDF5 header is damaged")
          .arg(path);
    case Kind::DamagedHdf5:
      return QCoreApplication::translate("Errors", "%1 is a damaged HDF5 file").arg(path);
    case Kind::NotH5md:
      return QCoreApplication::translate("Errors", "%1 is an HDF5 file but not an H5MD archive")
          .arg(path);
    case Kind::OtherProgram:
      // An empty part means that the archive names no program, so the sentence does without the
      // second name.
      if (part.isEmpty())
        return QCoreApplication::translate(
                   "Errors",
                   "%1 is an H5MD archive made by an unnamed program, not a taons run "
                   "archive")
            .arg(path);
      // Both values go in by one arg call, which fills the places in a single pass: a "%2" inside
      // the path stays text. Chained calls would put the program's name there.
      return QCoreApplication::translate(
                 "Errors", "%1 is an H5MD archive made by %2, not a taons run archive")
          .arg(path, part);
    case Kind::Damaged:
      break;
    case Kind::StepOutside:
      return QCoreApplication::translate("Errors",
                                         "Step %1 is outside the archive (steps %2 to %3)")
          .arg(f.step)
          .arg(f.first)
          .arg(f.last);
    case Kind::OtherRun:
      return QCoreApplication::translate("Errors",
                                         "%1 is an archive in progress of another run (another "
                                         "FILE or --every); remove it to start afresh")
          .arg(path);
    case Kind::InUse:
      return QCoreApplication::translate("Errors",
                                         "%1 is an archive in progress that another run is writing")
          .arg(path);
  }
  QString flaw;
  switch (f.flaw) {
    case Flaw::None:
      break;
    case Flaw::Missing:
      flaw = QCoreApplication::translate("Errors", "%1 is missing").arg(part);
      break;
    case Flaw::Unreadable:
      flaw = QCoreApplication::translate("Errors", "%1 cannot be read").arg(part);
      break;
    case Flaw::WrongShape:
      flaw = QCoreApplication::translate("Errors", "%1 has the wrong shape").arg(part);
      break;
    case Flaw::TaonCount:
      flaw = QCoreApplication::translate("Errors", "the taon count is out of range");
      break;
    case Flaw::StepOrder:
      flaw = QCoreApplication::translate("Errors", "its steps are not in order at step %1")
                 .arg(f.step);
      break;
    case Flaw::WrongType:
      flaw =
          QCoreApplication::translate("Errors", "%1 is not stored as the archive's type").arg(part);
      break;
    case Flaw::Link:
      flaw = QCoreApplication::translate("Errors", "%1 is a link out of the archive").arg(part);
      break;
    case Flaw::Virtual:
      flaw = QCoreApplication::translate("Errors", "%1 is a virtual dataset").arg(part);
      break;
    case Flaw::External:
      flaw = QCoreApplication::translate("Errors", "%1 keeps its data in another file").arg(part);
      break;
    case Flaw::Filter:
      flaw = QCoreApplication::translate("Errors",
                                         "%1 is not stored with the filters the program writes "
                                         "(its checksum)")
                 .arg(part);
      break;
    case Flaw::TooLarge:
      flaw = QCoreApplication::translate("Errors", "%1 declares more data than the file holds")
                 .arg(part);
      break;
    // A step of 0 or more tells where the failure starts, as in "from step 40"; a negative one
    // means there is no step to name.
    case Flaw::Checksum:
      flaw = f.step >= 0
                 ? QCoreApplication::translate("Errors", "%1 fails its checksum from step %2")
                       .arg(part, QString::number(f.step))
                 : QCoreApplication::translate("Errors", "%1 fails its checksum").arg(part);
      break;
    case Flaw::StepRange:
      flaw = QCoreApplication::translate(
                 "Errors", "step %1 is beyond the largest step a run counts (2147483647)")
                 .arg(f.step);
      break;
    // Here first carries the archive's interval, not its first step as it does for StepOutside:
    // first 10 and step 250 read "more than its interval of 10 steps apart at step 250".
    case Flaw::Gap:
      flaw = QCoreApplication::translate(
                 "Errors", "frames are more than its interval of %1 steps apart at step %2")
                 .arg(QString::number(f.first), QString::number(f.step));
      break;
    case Flaw::Mismatch:
      flaw = QCoreApplication::translate("Errors", "%1 disagrees with the record at step %2")
                 .arg(part, QString::number(f.step));
      break;
    case Flaw::NotFinite:
      flaw = QCoreApplication::translate(
                 "Errors", "the record at step %1 holds a value that is not a finite number")
                 .arg(f.step);
      break;
    case Flaw::Interval:
      flaw =
          QCoreApplication::translate("Errors", "its interval is not a whole number of 1 or more");
      break;
  }
  // The flaw is already translated and filled in. It is passed together with the path, so percent
  // signs in either are not taken for places to fill.
  return QCoreApplication::translate("Errors", "%1 is a damaged taons run archive (%2)")
      .arg(path, flaw);
}

}  // namespace

// The core's messages are English (taons-cli prints them); the window says them by kind.
QString ErrorText(const std::exception& error) {
  // The casts look at the exception's real type, so callers must pass the caught object by
  // reference; a copy made as std::exception would lose its kind and reach the last line.
  if (const auto* e = dynamic_cast<const ArchiveError*>(&error))
    return ArchiveErrorText(e->facts());
  if (const auto* e = dynamic_cast<const FloatError*>(&error)) {
    // There is no default: a kind without a case goes on to the tests below and ends with the
    // exception's own message.
    switch (e->kind()) {
      case FloatError::Kind::DivisionByZero:
        return QCoreApplication::translate("Errors", "Floating point division by zero");
      case FloatError::Kind::InvalidOperation:
        return QCoreApplication::translate("Errors", "Invalid floating point operation");
      case FloatError::Kind::Overflow:
        return QCoreApplication::translate("Errors", "Floating point overflow");
    }
  }
  if (const auto* e = dynamic_cast<const IoError*>(&error)) {
    // The code's message, and what a caller added after it (a path, a note) as it stands.
    const std::string plain = IoError::MessageOf(e->code());
    const std::string what = e->what();
    // When the text does not begin with the code's message there is nothing to swap for a
    // translation, and it is shown whole. Past this test substr cannot throw, as what is at least
    // as long as plain.
    if (what.compare(0, plain.size(), plain) != 0) return QString::fromUtf8(what);
    const std::string rest = what.substr(plain.size());
    // This note is matched exactly and gets a sentence of its own around the code's message. Any
    // change to the note's text must keep both sides equal, or it is shown untranslated.
    if (rest == IoError::PartlyWrittenNote)
      return QCoreApplication::translate(
                 "Errors",
                 "%1 while the file was written over in place: it is left partly new, "
                 "partly old")
          .arg(IoErrorText(e->code()));
    // With "Disk full" as the code's message, "Disk full: /tmp/a" leaves ": /tmp/a", which follows
    // the translated words unchanged. An empty rest adds nothing.
    return IoErrorText(e->code()) + QString::fromUtf8(rest);
  }
  if (const auto* e = dynamic_cast<const ConvertError*>(&error))
    return QCoreApplication::translate("Errors", "'%1' is not a valid floating point value")
        .arg(QString::fromStdString(e->text()));
  return QString::fromUtf8(error.what());
}

bool Guarded(QWidget* parent, const std::function<void()>& handler) {
  try {
    // An empty handler throws std::bad_function_call, which is reported like other failures. What
    // a handler changed before it threw is not undone here.
    handler();
    return true;
  } catch (const std::exception& e) {
    // The box runs inside the catch block, so Guarded returns only after the user has closed it.
    ShowErrorBox(parent, ErrorText(e));
  } catch (...) {
    // Something thrown that is not a std::exception carries no message that could be read here.
    ShowErrorBox(parent, QCoreApplication::translate("Errors", "Unknown error"));
  }
  return false;
}
