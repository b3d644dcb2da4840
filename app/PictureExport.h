// "Save Picture ...": the view as a PNG, JPEG or SVG file, the format its name's suffix says.
#pragma once

#include <QString>
#include <functional>
#include <string>

class QImage;
class QWidget;

// What a saved picture records besides its pixels.
struct PictureFacts {
  QString name;  // the configuration's name: suggested as the file's, recorded as its title
  long long step = 0;
  QString time;                      // the run's time at that step
  std::function<std::string()> svg;  // the SVG drawing of the same view, made when asked for
};

// The formats by suffix; an unknown suffix is an error, not a PNG under another name.
enum class PictureFormat { Png, Jpeg, Svg, Unknown };
PictureFormat PictureFormatOf(const QString& path);

// The suggested file name: the configuration's name without its folder and suffix, and the step.
QString SuggestedPictureName(const PictureFacts& facts);

// Writes the picture through the crash-safe save (the file is whole or as it was): PNG pixel
// for pixel with the step, the time and the title in its text chunks, JPEG at quality 95, or
// the SVG drawing. Throws IoError or std::runtime_error.
void SavePicture(const QImage& picture, const QString& path, const PictureFacts& facts);

// Asks where ("Save Picture", the suggested name, a question before replacing) and saves;
// nothing when the user cancels.
void AskAndSavePicture(QWidget* parent, const QImage& picture, const PictureFacts& facts);
