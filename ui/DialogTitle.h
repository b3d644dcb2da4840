// Room for a dialog's whole title in the window manager's title bar.
#pragma once

#include <QString>

class QMessageBox;
class QWidget;

// The title as X11's and Wayland's platforms hand it to the window manager: the window's own,
// then an em dash and the application's display name, unless the title already ends with that
// name ("Go to Step — = Orrel - Quib =").
QString ShownTitle(const QString& title);

// Makes the dialog, each time it is shown, wide enough for its whole shown title in the title
// bar's font, with room for the frame's buttons, up to three quarters of the screen: a window
// manager then does not cut the dialog's own name, which comes first. A message box, which fixes
// its own size from its text, gets the room at once through its text's width: call it once the
// box has its title and text.
void KeepTitleWhole(QWidget* dialog);

// Titles the dialog with its own name and keeps the title whole.
void SetDialogTitle(QWidget* dialog, const QString& name);

// What a message box has beside its text (margins, icon, spacing), measured by its layout.
int BesideMessageText(QMessageBox& box);
