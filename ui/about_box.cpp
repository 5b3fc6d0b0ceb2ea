#include "ui/about_box.h"

#include <QGuiApplication>
#include <QScreen>

#include "ui/dialog_frame.h"
#include "ui/fonts.h"
#include "ui/skin_pictures.h"
#include "zerun_version.h"

namespace zerun {

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
  // A single border with a caption but no title-bar icons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle("  Zerun");
  setFixedSize(311, 209);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, kDialogBackground);
  setPalette(pal);
  setAutoFillBackground(true);

  auto* logo = new QLabel(this);
  logo->setPixmap(QPixmap::fromImage(AppIcon(48)));
  logo->setGeometry(22, 22, 48, 48);

  ProductName = new TDRLabel("Zerun", this);
  ProductName->SetTransparent(true);
  ProductName->setFont(LabelFont(26));
  ProductName->SetFontColor(QColor(49, 55, 111));
  ProductName->SetDeep(2);
  ProductName->SetShadowColor(QColor(190, 196, 214));
  ProductName->setGeometry(84, 20, 210, 44);

  Version = new TDRLabel(QStringLiteral("Version ") + kVersion, this);
  Version->SetTransparent(true);
  Version->setGeometry(86, 66, 200, 18);

  auto* credits = new TDRLabel(
      "A slow, narrow-band 17-tone text mode.\n"
      "Built on Qt, FFTW, PortAudio and PulseAudio.",
      this);
  credits->SetTransparent(true);
  credits->setGeometry(22, 100, 270, 48);

  AbOK = FlatButton("OK", this);
  AbOK->setGeometry(311 / 2 - 36, 209 - 40, 72, 26);
  connect(AbOK, &QPushButton::clicked, this, [this] { AbOKClick(); });

  if (QScreen* s = QGuiApplication::primaryScreen()) {
    move(s->geometry().center() - QPoint(width() / 2, height() / 2));
  }
}

}  // namespace zerun
