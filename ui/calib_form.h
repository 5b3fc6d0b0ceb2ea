// TCalibForm: the amplitude and phase calibration of the audio output's Q
// channel. The two sliders change the values live (through OnCalibration, so
// a running transmission uses them from its next buffer); Cancel restores
// the values found when the dialog was shown. Window thread only.
#pragma once

#include <QDialog>
#include <QPlainTextEdit>
#include <functional>

#include "controls/dr_label.h"
#include "controls/naked_slider.h"
#include "ui/dialog_frame.h"

namespace zerun {

class TCalibForm : public QDialog {
 public:
  // onCalibration(calPhase, calAmpl) runs at every change of either value.
  explicit TCalibForm(QWidget* mainWindow = nullptr,
                      std::function<void(float, float)> onCalibration = {});

  // Shows the dialog modally; true after OK. phase and ampl hold the values
  // in force when it closed (those found, after Cancel).
  bool Execute(float& phase, float& ampl);

  void FormShow(float calPhase, float calAmpl);
  void LevEqChange();
  void PhEqChange();
  void ResetClick();
  void OkButtClick();
  void CancButtClick();
  void reject() override { CancButtClick(); }

  float CalPhase() const { return calPhase_; }
  float CalAmpl() const { return calAmpl_; }

  std::function<void(float, float)> OnCalibration;

  TDRLabel* ProductName;
  TNakedSlider* LevEq;
  TNakedSlider* PhEq;
  TDRLabel* DAmp;
  TDRLabel* DPh;
  QPushButton* OkButt;
  QPushButton* Reset;
  QPushButton* CancButt;
  QPlainTextEdit* Memo1;

 private:
  float calPhase_ = 0.0f, calAmpl_ = 1.0f;
  float savedCalPhase_ = 0.0f, savedCalAmpl_ = 1.0f;
};

}  // namespace zerun
