#include "app/AboutBox.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "ui/Palette.h"

// The resources live in a static library; without this call the linker may drop them.
static void InitResources() { Q_INIT_RESOURCE(resources); }

QIcon ProgramIcon() {
  static const bool ready = (InitResources(), true);
  (void)ready;
  return QIcon(QString::fromLatin1(ProgramIconPath));
}

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QColor colour, int pixels,
                  bool bold) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  QFont font = label->font();
  font.setPixelSize(pixels);
  font.setBold(bold);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  return label;
}

QLabel* MakePicture(QWidget* parent, const char* name, const QRect& place, bool stretch) {
  auto* picture = new QLabel(parent);
  picture->setObjectName(QString::fromLatin1(name));
  picture->setGeometry(place);
  picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  if (stretch) {
    picture->setScaledContents(true);
    picture->setPixmap(::ProgramIcon().pixmap(place.size()));
  } else {
    picture->setPixmap(::ProgramIcon().pixmap(32, 32));
  }
  return picture;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(tr("About"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  QFont dialogFont = font();
  dialogFont.setPixelSize(11);
  setFont(dialogFont);
  setFixedSize(343, 222);

  // An etched frame: lowered outer edge, raised inner edge.
  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  Panel1->setLineWidth(1);
  Panel1->setMidLineWidth(0);
  Panel1->setGeometry(8, 8, 329, 169);

  Image1 = MakePicture(Panel1, "Image1", QRect(16, 16, 33, 33), false);
  ProgramIcon = MakePicture(Panel1, "ProgramIcon", QRect(280, 16, 33, 33), true);

  ProductName = MakeLabel(Panel1, "ProductName", QStringLiteral("Skelvane of Dwerrit"),
                          Palette::Red, 24, false);
  QFont serif = ProductName->font();
  serif.setFamily(QStringLiteral("serif"));
  serif.setStyleHint(QFont::Serif);
  // The name must fit its frame at 24 px; a wide serif face is narrowed just enough.
  ProductName->setFont(serif);
  if (const int wide = ProductName->sizeHint().width(); wide > 212) {
    // The largest stretch from 99 down to 50 at which the name fits (50 when none does). The
    // width grows with the stretch, so the search starts where it should fit: every stretch
    // tried loads a font, and a walk down from 99 loaded a dozen and more at every start.
    auto fits = [&](int stretch) {
      serif.setStretch(stretch);
      ProductName->setFont(serif);
      return ProductName->sizeHint().width() <= 212;
    };
    int stretch = std::clamp(100 * 212 / wide, 50, 99);
    while (stretch > 50 && !fits(stretch)) --stretch;
    while (stretch < 99 && fits(stretch + 1)) ++stretch;
    fits(stretch);
  }
  // Where the face cannot be narrowed, a slightly smaller size keeps the whole name readable.
  for (int pixels = 23; pixels >= 14 && ProductName->sizeHint().width() > 212; --pixels) {
    serif.setPixelSize(pixels);
    ProductName->setFont(serif);
  }
  ProductName->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  ProductName->setGeometry(56, 16, 212, 27);

  const QColor text = palette().color(QPalette::WindowText);
  Version = MakeLabel(Panel1, "Version", tr("Version 1.0 beta"), text, 11, false);
  Version->move(128, 48);
  Version->adjustSize();

  Autor = MakeLabel(Panel1, "Autor", tr("Taons developers"), Palette::Maroon, 13, true);
  Autor->move(104, 72);
  Autor->adjustSize();

  MyHomePage = MakeLabel(Panel1, "MyHomePage", tr("taons \u2014 a simulator of point bodies"),
                         Palette::Blue, 11, true);
  MyHomePage->move(96, 120);
  MyHomePage->adjustSize();

  Licence = MakeLabel(Panel1, "Licence", tr("Free software under the GNU GPL, version 3 or later"),
                      text, 10, false);
  Licence->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Licence->setWordWrap(true);
  Licence->setGeometry(8, 142, 313, 24);

  OKButton = new QPushButton(tr("OK"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setGeometry(135, 188, 75, 25);
  OKButton->setDefault(true);
  OKButton->setFocus();
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::showEvent(QShowEvent* event) {
  // Centred on the screen, not on the owner.
  if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(s->availableGeometry().center());
    move(frame.topLeft());
  }
  OKButton->setFocus();
  QDialog::showEvent(event);
}
