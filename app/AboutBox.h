// The about box: product name, version, author, home-page and licence lines, and the program's
// icon.
#pragma once

#include <QDialog>
#include <QIcon>

class QFrame;
class QLabel;
class QPushButton;

// The program's icon, from the compiled-in resources (also the main window's icon).
QIcon ProgramIcon();
inline constexpr const char* ProgramIconPath = ":/icons/taons.png";

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget* parent = nullptr);

  QFrame* Panel1;
  QLabel* Image1;
  QLabel* ProgramIcon;
  QLabel* ProductName;
  QLabel* Version;
  QLabel* Autor;
  QLabel* MyHomePage;
  QLabel* Licence;
  QPushButton* OKButton;

 protected:
  void showEvent(QShowEvent* event) override;
};
