#include "ui/cfreqs_form.h"

#include <QApplication>

#include "ui/number_entry.h"
#include "ui/skin_pictures.h"

namespace zerun {
namespace {

// The field's text after the separator fix, written back, with `fallback`
// for an empty field.
std::string FixField(QLineEdit* field, char sep, const char* fallback) {
  const std::string text = PrepareNumberText(field->text().toStdString(), sep, fallback);
  field->setText(QString::fromStdString(text));
  return text;
}

TDRLabel* Label(const QString& text, QWidget* parent, int x, int y) {
  auto* l = new TDRLabel(text, parent);
  l->SetTransparent(true);
  l->setWordWrap(false);
  l->adjustSize();
  l->move(x, y);
  return l;
}

}  // namespace

TCFreqsForm::TCFreqsForm(QWidget* mainWindow, char decimalSep)
    : QDialog(mainWindow), decimalSep_(decimalSep ? decimalSep : SystemDecimalSeparator()) {
  Beep = [] { QApplication::beep(); };
  SetUpSmallDialog(this, 330, 132);
  setWindowTitle("Zerun");
  LFreqs = Label("Please enter the Tx and Rx center frequencies", this, 16, 12);
  Label("Tx", this, 60, 45);
  TxFreq = new NumberField(this);
  TxFreq->setGeometry(84, 42, 120, 22);
  Label("Hz", this, 212, 45);
  Label("Rx", this, 60, 71);
  RxFreq = new NumberField(this);
  RxFreq->setGeometry(84, 68, 120, 22);
  Label("Hz", this, 212, 71);
  LVello = new ClickImage(VelloPicture(false), this);
  LVello->move(14, 98);
  CancButt = FlatButton("Cancel", this);
  CancButt->setGeometry(96, 100, 64, 24);
  OkButt = FlatButton("Ok", this);
  OkButt->setGeometry(170, 100, 64, 24);
  RVello = new ClickImage(VelloPicture(true), this);
  RVello->move(330 - 14 - RVello->width(), 98);

  TxFreq->onEnter = RxFreq->onEnter = RVello->onClick = [this] { OkButtClick(); };
  LVello->onClick = [this] { CancButtClick(); };
  connect(OkButt, &QPushButton::clicked, this, [this] { OkButtClick(); });
  connect(CancButt, &QPushButton::clicked, this, [this] { CancButtClick(); });
  CentreOn(this, mainWindow);
}

void TCFreqsForm::FormShow(float txHz, float rxHz) {
  txHz_ = txHz;
  rxHz_ = rxHz;
  TxFreq->setText(QString::fromStdString(FormatNumber("%10.5f", txHz)));
  RxFreq->setText(QString::fromStdString(FormatNumber("%10.5f", rxHz)));
  RxFreq->setFocus();
}

void TCFreqsForm::OkButtClick() {
  const std::string tx = FixField(TxFreq, decimalSep_, "800");
  const std::string rx = FixField(RxFreq, decimalSep_, "800");
  const auto txv = ParseNumber(tx, decimalSep_), rxv = ParseNumber(rx, decimalSep_);
  if (!txv || !rxv || *txv == 0 || *rxv == 0) return;
  if (*txv < 50 || *txv > 5000) {
    SetFieldRed(TxFreq, true);
    Beep();
    return;
  }
  if (*rxv < 50 || *rxv > 5000) {
    SetFieldRed(RxFreq, true);
    Beep();
    return;
  }
  SetFieldRed(TxFreq, false);
  SetFieldRed(RxFreq, false);
  txHz_ = static_cast<float>(*txv);
  rxHz_ = static_cast<float>(*rxv);
  done(QDialog::Accepted);
}

void TCFreqsForm::CancButtClick() {
  done(QDialog::Rejected);
}

bool TCFreqsForm::Execute(float& txHz, float& rxHz) {
  FormShow(txHz, rxHz);
  if (exec() != QDialog::Accepted) return false;
  txHz = txHz_;
  rxHz = rxHz_;
  return true;
}

}  // namespace zerun
