/*
 * Asks for the transmit shift factor and gives it back only after OK. Execute fills the form
 * through FormShow, which also works out the upper limit, then runs it modally. OkButtClick
 * normalises, parses and checks the text and closes the form only when the number passes; Enter
 * and the right-hand picture take the same path. Cancelling leaves the caller's value as it was.
 */
#include "ui/mult_ask_form.h"

#include <QApplication>

#include "ui/number_entry.h"
#include "ui/skin_pictures.h"

namespace zerun {

TMultAskForm::TMultAskForm(QWidget* mainWindow, char decimalSep)
    : QDialog(mainWindow), decimalSep_(decimalSep ? decimalSep : SystemDecimalSeparator()) {
  Beep = [] { QApplication::beep(); };
  SetUpSmallDialog(this, 330, 150);
  setWindowTitle("Zerun");
  auto label = [this](const QString& text, int y) {
    auto* l = new TDRLabel(text, this);
    l->SetTransparent(true);
    l->setGeometry(16, y, 300, 18);
    return l;
  };
  LMultFac = label("Please enter the Tx shift multipying factor.", 12);
  LMult1 = label(QString(), 34);
  LMult2 = label(QString(), 52);
  MultFac = new NumberField(this);
  MultFac->setGeometry(105, 80, 120, 22);
  LVello = new ClickImage(VelloPicture(false), this);
  LVello->move(14, 116);
  CancButt = FlatButton("Cancel", this);
  CancButt->setGeometry(96, 118, 64, 24);
  OkButt = FlatButton("Ok", this);
  OkButt->setGeometry(170, 118, 64, 24);
  RVello = new ClickImage(VelloPicture(true), this);
  RVello->move(330 - 14 - RVello->width(), 116);

  MultFac->onEnter = RVello->onClick = [this] { OkButtClick(); };
  LVello->onClick = [this] { CancButtClick(); };
  connect(OkButt, &QPushButton::clicked, this, [this] { OkButtClick(); });
  connect(CancButt, &QPushButton::clicked, this, [this] { CancButtClick(); });
  CentreOn(this, mainWindow);
}

void TMultAskForm::FormShow(float txCenterHz, float binWidthHz, float mult) {
  mult_ = mult;
  maxFactor_ = MaxShiftFactor(txCenterHz, binWidthHz);
  LMult1->setText(QString::asprintf("The current Tx center frequency of %7.2f Hz", txCenterHz));
  LMult2->setText(
      QString::asprintf("allows for values ranging from 1 to %d", static_cast<int>(maxFactor_)));
  // Written with a period whatever the locale. OkButtClick swaps in decimalSep_ before parsing, so
  // an untouched field still converts: 1.5 shows as "1.5000" after two blanks and is read as
  // "1,5000" where the comma is the separator.
  MultFac->setText(QString::fromStdString(FormatNumber("%8.4f", mult)));
  MultFac->setFocus();
}

void TMultAskForm::OkButtClick() {
  // An empty field counts as "1". The prepared text goes back into the field, so the user sees
  // exactly what was parsed, even when it is refused.
  const std::string text = PrepareNumberText(MultFac->text().toStdString(), decimalSep_, "1");
  MultFac->setText(QString::fromStdString(text));
  const auto v = ParseNumber(text, decimalSep_);
  if (!v) {
    SetFieldRed(MultFac, true);
    Beep();
    return;
  }
  if (*v == 0) {
    Beep();
    return;
  }
  if (*v > maxFactor_) {
    SetFieldRed(MultFac, true);
    Beep();
    return;
  }
  SetFieldRed(MultFac, false);
  mult_ = static_cast<float>(*v);
  done(QDialog::Accepted);
}

void TMultAskForm::CancButtClick() {
  // FormShow does not reset the colour, so the red of a refused entry is cleared here before the
  // form can be shown again.
  SetFieldRed(MultFac, false);
  done(QDialog::Rejected);
}

bool TMultAskForm::Execute(float txCenterHz, float binWidthHz, float& mult) {
  FormShow(txCenterHz, binWidthHz, mult);
  if (exec() != QDialog::Accepted) return false;
  mult = mult_;
  return true;
}

}  // namespace zerun
