/*
 * Saves a picture of the view under a name the user picks, with the name's suffix alone deciding
 * the format. Asking comes first, then the format is read from the path, the bytes are built in
 * memory, and the file is written last. PNG and JPEG encode the image passed in, while SVG text
 * comes from the callback in the facts. Failures are thrown as exceptions to the caller.
 */
#include "app/PictureExport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <stdexcept>

#include "core/SafeFile.h"
#include "ui/FileDialogs.h"

PictureFormat PictureFormatOf(const QString& path) {
  // Only the part after the last dot counts, in either case: "run.v2.PNG" gives "png".
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == "png") return PictureFormat::Png;
  if (suffix == "jpg" || suffix == "jpeg") return PictureFormat::Jpeg;
  if (suffix == "svg") return PictureFormat::Svg;
  return PictureFormat::Unknown;
}

QString SuggestedPictureName(const PictureFacts& facts) {
  // Drops the folder and the last suffix only: "/a/run.v2.txt" at step 40 suggests
  // "run.v2-step40.png".
  QString base = QFileInfo(facts.name).completeBaseName();
  if (base.isEmpty()) base = "taons";
  return base + "-step" + QString::number(facts.step) + ".png";
}

void SavePicture(const QImage& picture, const QString& path, const PictureFacts& facts) {
  const PictureFormat format = PictureFormatOf(path);
  std::string bytes;
  if (format == PictureFormat::Svg) {
    // The image is not used here; the callback draws the paths now, after the name was chosen.
    bytes = facts.svg ? facts.svg() : std::string();
  } else if (format == PictureFormat::Png || format == PictureFormat::Jpeg) {
    // Encoding into memory means a failed encode throws before the target is touched.
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format == PictureFormat::Png ? "png" : "jpeg");
    if (format == PictureFormat::Png) {
      writer.setText("Title", facts.name);
      writer.setText("Step", QString::number(facts.step));
      writer.setText("Time", facts.time);
      writer.setText("Software", "taons");
    } else {
      writer.setQuality(95);
    }
    if (!writer.write(picture))
      throw std::runtime_error(QCoreApplication::translate("Errors", "Cannot make the picture: %1")
                                   .arg(writer.errorString())
                                   .toStdString());
    // The size is passed because encoded images hold zero bytes, which would end a plain C string.
    bytes.assign(data.constData(), static_cast<std::size_t>(data.size()));
  } else {
    throw std::runtime_error(
        QCoreApplication::translate("PictureExport",
                                    "A picture is saved as PNG, JPEG or SVG: name it .png, .jpg "
                                    "or .svg")
            .toStdString());
  }
  WriteFileAtomically(QFile::encodeName(path).toStdString(), bytes);
}

void AskAndSavePicture(QWidget* parent, const QImage& picture, const PictureFacts& facts) {
  // The canvas is copied first: the dialog's paints must not change what is saved.
  const QImage shown = picture.copy();
  const SaveQuestion question{
      QCoreApplication::translate("PictureExport", "Save Picture"),
      QCoreApplication::translate("PictureExport",
                                  "PNG pictures (*.png);;JPEG pictures (*.jpg *.jpeg);;SVG "
                                  "pictures (*.svg)"),
      SuggestedPictureName(facts), "png"};
  const QString path = AskSavePath(parent, question);
  // An empty path ends the command with nothing encoded or written.
  if (path.isEmpty()) return;
  SavePicture(shown, path, facts);
}
