// The folder the file dialogs start in.
#pragma once

#include <QString>

// The folder of the current configuration when that is a real file, else the folder of the
// last chosen file, else the shipped examples (empty when none is found).
QString FileDialogStartFolder();
// Where a save dialog starts: FileDialogStartFolder() when the user may write there, else the
// user's documents folder (the home folder when there is none).
QString SaveDialogStartFolder();
// The folder a file the user cannot write in its own folder could be saved in instead.
QString WritableDocumentsFolder();
// A chosen file (picked or typed as a path) moves the remembered folder to its own.
void RememberDialogFolder(const QString& chosenPath);
// Tests start from nothing remembered.
void ForgetDialogFolder();
