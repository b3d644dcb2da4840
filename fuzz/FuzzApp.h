// The window targets' Qt application: offscreen, its error boxes closed as soon as they open.
#pragma once

#include <QStringList>

// Creates the QApplication (offscreen unless QT_QPA_PLATFORM says otherwise) once, after the
// private folder became HOME.
void StartOffscreenApplication();

// Texts of the error boxes shown since the last call; each box is closed as soon as it opens,
// so a handler that reports an error returns to the target.
QStringList TakeErrorBoxTexts();
