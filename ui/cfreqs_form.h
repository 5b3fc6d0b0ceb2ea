// TCFreqsForm: the centre-frequency dialog. It shows the transmit and
// receive centre frequencies and returns new ones, each within 50..5000 Hz.
// Window thread only.
#pragma once

#include <QDialog>
#include <functional>

#include "controls/dr_label.h"
#include "ui/dialog_frame.h"

namespace zerun {

class TCFreqsForm : public QDialog {
 public:
  explicit TCFreqsForm(QWidget* mainWindow = nullptr, char decimalSep = 0);

  // Shows the dialog modally with the given values; true and the new values
  // in txHz and rxHz after OK, false (and the values untouched) after Cancel.
  bool Execute(float& txHz, float& rxHz);

  // The dialog's handlers, for Execute and for tests that drive it shown
  // without a modal loop.
  void FormShow(float txHz, float rxHz);
  void OkButtClick();
  void CancButtClick();
  void reject() override { CancButtClick(); }

  float TxCenterHz() const { return txHz_; }
  float RxCenterHz() const { return rxHz_; }
  char DecimalSep() const { return decimalSep_; }

  // The system beep; replaceable so that a test can count the beeps.
  std::function<void()> Beep;

  NumberField* TxFreq;
  NumberField* RxFreq;
  QPushButton* OkButt;
  QPushButton* CancButt;
  ClickImage* RVello;
  ClickImage* LVello;
  TDRLabel* LFreqs;

 private:
  char decimalSep_;
  float txHz_ = 800.0f, rxHz_ = 800.0f;
};

}  // namespace zerun
