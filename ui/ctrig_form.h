// TCTrigForm: the capture-trigger dialog. It shows the trigger text and
// returns the text entered, in upper case, at most 128 characters. Window
// thread only.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <string>

#include "controls/dr_label.h"
#include "ui/dialog_frame.h"

namespace zerun {

class TCTrigForm : public QDialog {
 public:
  explicit TCTrigForm(QWidget* mainWindow = nullptr);

  // Shows the dialog modally with the current trigger text; true and the
  // upper-case text in *text after Ok.
  bool Execute(std::string* text);

  void FormShow(const std::string& triggerText);
  void OkButtClick();
  void CancButtClick();
  void reject() override { CancButtClick(); }

  // The text of the last Ok, upper case.
  const std::string& TriggerText() const { return text_; }

  TDRLabel* LFreqs;
  QLineEdit* CText;
  QPushButton* OkButt;
  QPushButton* CancButt;
  ClickImage* RVello;
  ClickImage* LVello;

 private:
  std::string text_;
};

}  // namespace zerun
