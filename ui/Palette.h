// The program's named colours (red, green, blue), one definition each for every window and the
// scene. Green is the dark one of the idle run lamp; the taons and the point numbers are Lime.
#pragma once

#include <QColor>

namespace Palette {

inline const QColor Black(0, 0, 0);
inline const QColor White(255, 255, 255);
inline const QColor Red(255, 0, 0);
inline const QColor Maroon(128, 0, 0);
inline const QColor Green(0, 128, 0);
inline const QColor Lime(0, 255, 0);
inline const QColor Navy(0, 0, 128);
inline const QColor Blue(0, 0, 255);
inline const QColor Silver(192, 192, 192);

}  // namespace Palette
