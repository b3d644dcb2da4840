// Icons while the program starts. The first look through the icon themes reads every installed
// theme's index, several milliseconds before the window could show, and the first picture read
// looks through the image plugins: both wait for the window's first paint. Until then the
// standard OK, Cancel and Apply icons are Qt's own pictures (what the themes give too when none
// of them has the icon).
#pragma once

#include <QIcon>
#include <QStyle>

class QWidget;

// The icon for `which`: the style's (themed) one, or while icons are held back Qt's own
// picture for OK, Cancel and Apply.
QIcon ButtonIcon(const QWidget* widget, QStyle::StandardPixmap which);

// Icons are not held back unless the program says so; it holds them back until its window has
// been painted, and windows then put up the icons they left out.
void HoldBackIcons(bool held);
bool IconsHeldBack();
