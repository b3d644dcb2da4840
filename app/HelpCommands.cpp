// The Help menu.
#include <QAction>

#include "app/AboutBox.h"
#include "app/HelpWindow.h"
#include "app/MainForm.h"
#include "app/Program.h"

void TMainForm::ConnectHelp() {
  connect(Help1, &QAction::triggered, this, [this] { Help1Click(); });
  connect(RusHelp, &QAction::triggered, this, [this] { RusHelpClick(); });
  connect(PolHelp, &QAction::triggered, this, [this] { PolHelpClick(); });
  connect(About1, &QAction::triggered, this, [this] { About1Click(); });
}

void TMainForm::Help1Click() { ShowHelp(this, QString::fromLatin1(EnglishHelpFile)); }

void TMainForm::RusHelpClick() { ShowHelp(this, QString::fromLatin1(RussianHelpFile)); }

void TMainForm::PolHelpClick() { ShowHelp(this, QString::fromLatin1(PolishHelpFile)); }

void TMainForm::About1Click() {
  MakeWaitingDialogs();
  if (::AboutBox != nullptr) ::AboutBox->exec();
}
