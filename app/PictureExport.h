// "Save Picture ...": the view's canvas as a PNG file.
#pragma once

#include <QString>

class QImage;
class QWidget;

inline constexpr const char* PictureFilter =
    QT_TRANSLATE_NOOP("FileDialog", "PNG pictures (*.png)");
inline constexpr const char* PictureExtension = "png";

// Writes the picture as PNG, pixel for pixel, through the crash-safe save (the file is whole or
// as it was). Throws IoError or std::runtime_error.
void SavePicture(const QImage& picture, const QString& path);

// Asks where (the save dialog with the PNG filter) and saves; nothing when the user cancels.
void AskAndSavePicture(QWidget* parent, const QImage& picture);
