// The Help menu.
#include <QAction>

#include "app/AboutBox.h"
#include "app/HelpWindow.h"
#include "app/MainForm.h"
#include "app/Program.h"

// Needs the four actions to exist already: the constructor runs BuildMenus before BuildControls,
// which calls this.
void TMainForm::ConnectHelp() {
  ConnectGuarded(Help1, &TMainForm::Help1Click);
  ConnectGuarded(RusHelp, &TMainForm::RusHelpClick);
  ConnectGuarded(PolHelp, &TMainForm::PolHelpClick);
  ConnectGuarded(About1, &TMainForm::About1Click);
}

void TMainForm::Help1Click() { ShowHelp(this, QString::fromLatin1(EnglishHelpFile)); }

void TMainForm::RusHelpClick() { ShowHelp(this, QString::fromLatin1(RussianHelpFile)); }

void TMainForm::PolHelpClick() { ShowHelp(this, QString::fromLatin1(PolishHelpFile)); }

void TMainForm::About1Click() {
  // Must come before the null test, which reads the global box, not a member; while that is still
  // null the click shows nothing.
  MakeWaitingDialogs();
  if (::AboutBox != nullptr) ::AboutBox->exec();
}
