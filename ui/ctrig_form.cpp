#include "ui/ctrig_form.h"

#include "ui/skin_pictures.h"

namespace zerun {

TCTrigForm::TCTrigForm(QWidget* mainWindow) : QDialog(mainWindow) {
  SetUpSmallDialog(this, 432, 113);
  setWindowTitle("Zerun");
  LFreqs = new TDRLabel("Please enter the text that will trigger the capture", this);
  LFreqs->SetTransparent(true);
  LFreqs->setGeometry(16, 12, 400, 18);
  CText = new QLineEdit(this);
  CText->setMaxLength(128);
  QFont bold = CText->font();
  bold.setBold(true);
  CText->setFont(bold);
  CText->setGeometry(16, 38, 400, 24);
  LVello = new ClickImage(VelloPicture(false), this);
  LVello->move(14, 78);
  CancButt = FlatButton("Cancel", this);
  CancButt->setGeometry(142, 80, 68, 24);
  OkButt = FlatButton("Ok", this);
  OkButt->setGeometry(222, 80, 68, 24);
  RVello = new ClickImage(VelloPicture(true), this);
  RVello->move(432 - 14 - RVello->width(), 78);
  RVello->onClick = [this] { OkButtClick(); };
  LVello->onClick = [this] { CancButtClick(); };
  connect(OkButt, &QPushButton::clicked, this, [this] { OkButtClick(); });
  connect(CancButt, &QPushButton::clicked, this, [this] { CancButtClick(); });
  connect(CText, &QLineEdit::returnPressed, this, [this] { OkButtClick(); });
  CentreOn(this, mainWindow);
}

void TCTrigForm::FormShow(const std::string& triggerText) {
  CText->setText(QString::fromLatin1(triggerText));
  CText->setFocus();
}

void TCTrigForm::OkButtClick() {
  text_ = CText->text().toUpper().toLatin1().toStdString();
  done(QDialog::Accepted);
}

void TCTrigForm::CancButtClick() {
  done(QDialog::Rejected);
}

bool TCTrigForm::Execute(std::string* text) {
  FormShow(*text);
  if (exec() != QDialog::Accepted) return false;
  *text = text_;
  return true;
}

}  // namespace zerun
