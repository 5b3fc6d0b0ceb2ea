// TMultAskForm: the transmit shift-factor dialog. The largest factor it
// accepts keeps every tone between 10 Hz and 5500 Hz at the current speed.
// Window thread only.
#pragma once

#include <QDialog>
#include <functional>

#include "controls/dr_label.h"
#include "tx/tone_freq.h"  // MaxShiftFactor
#include "ui/dialog_frame.h"

namespace zerun {

class TMultAskForm : public QDialog {
 public:
  explicit TMultAskForm(QWidget* mainWindow = nullptr, char decimalSep = 0);

  // Shows the dialog modally; true and the new factor in mult after OK.
  bool Execute(float txCenterHz, float binWidthHz, float& mult);

  void FormShow(float txCenterHz, float binWidthHz, float mult);
  void OkButtClick();
  void CancButtClick();
  void reject() override { CancButtClick(); }

  float TxShiftMult() const { return mult_; }
  float MaxFactor() const { return maxFactor_; }

  std::function<void()> Beep;

  TDRLabel* LMultFac;
  TDRLabel* LMult1;
  TDRLabel* LMult2;
  NumberField* MultFac;
  QPushButton* OkButt;
  QPushButton* CancButt;
  ClickImage* RVello;
  ClickImage* LVello;

 private:
  char decimalSep_;
  float maxFactor_ = 0.0f;
  float mult_ = 1.0f;
};

}  // namespace zerun
