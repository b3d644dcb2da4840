#include "app/PictureExport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <stdexcept>

#include "core/SafeFile.h"
#include "ui/Shell.h"

void SavePicture(const QImage& picture, const QString& path) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  if (!writer.write(picture))
    throw std::runtime_error(QCoreApplication::translate("Errors", "Cannot make the picture: %1")
                                 .arg(writer.errorString())
                                 .toStdString());
  WriteFileAtomically(QFile::encodeName(path).toStdString(),
                      std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void AskAndSavePicture(QWidget* parent, const QImage& picture) {
  // The canvas is copied first: the dialog's paints must not change what is saved.
  const QImage shown = picture.copy();
  const QString path = AskSavePath(parent, PictureFilter, PictureExtension);
  if (path.isEmpty()) return;
  SavePicture(shown, path);
}
